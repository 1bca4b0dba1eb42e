/*
 * Loads the two stored values at start-up and at once writes the start count back raised by one;
 * with no stored count, the first start gives 1.
 */
#include "app/GameDataPersist.h"

#include "platform/Settings.h"

namespace Orvanta {

void GameDataPersist::Init() {
    defaultUserFirstname_ = settings_->GetText(KEY_DEFAULT_FIRSTNAME, "");
    int count = settings_->GetInt(KEY_APP_START_COUNT, 0);
    SetAppStartCount(count + 1);
}

void GameDataPersist::SetDefaultUserFirstname(std::string name) {
    defaultUserFirstname_ = std::move(name);
    settings_->SetText(KEY_DEFAULT_FIRSTNAME, defaultUserFirstname_);
}

void GameDataPersist::SetAppStartCount(int count) {
    appStartCount_ = count;
    settings_->SetInt(KEY_APP_START_COUNT, count);
}

}  // namespace Orvanta
