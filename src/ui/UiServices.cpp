#include "ui/UiServices.h"

#include "content/AudioManager.h"
#include "content/LocalizationManager.h"
#include "json/Log.h"

namespace Orvanta::UI {

UiServices& Services() {
    static UiServices services;
    return services;
}

std::string Localize(std::string_view key, bool capitalize) {
    if (auto& localize = Services().localize) {
        return localize(key, capitalize);
    }
    return Localization::LocalizationManager::Instance().GetValueForKey(key, capitalize);
}

void PlayButtonSound() {
    if (auto& sound = Services().buttonSound) {
        sound();
        return;
    }
    Helpers::AudioManager::Instance().PlayButtonClickedSound();
}

void QuitApplication() {
    if (auto& quit = Services().quitApplication) {
        quit();
        return;
    }
    Log::Warning("Quit requested, but no application is listening");
}

}  // namespace Orvanta::UI
