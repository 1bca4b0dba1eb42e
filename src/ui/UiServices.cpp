/*
 * Gives the UI framework its calls for texts, sounds, quitting, addresses and player data by way
 * of one shared set of hooks. Each call looks its hook up anew, so a hook plugged in or replaced
 * later counts from the next call on.
 */
#include "ui/UiServices.h"

#include "app/AppData.h"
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

const AppData::Payload* CurrentAppData() {
    auto& appData = Services().appData;
    return appData ? appData() : nullptr;
}

const AppData::ScreenWidgetItem* HomeStory() {
    const AppData::Payload* data = CurrentAppData();
    if (data == nullptr || !data->screens || !data->screens->default_ || !data->screens->default_->story) {
        return nullptr;
    }
    // Leads into the current application data, so fetch it again after a refresh instead of
    // keeping it.
    return &*data->screens->default_->story;
}

void OpenUrl(const std::string& url) {
    if (auto& open = Services().openUrl) {
        open(url);
        return;
    }
    // Logs only what precedes the '?', which keeps query parameters out of the log; an address
    // without one is logged whole.
    Log::Warning("No way to open addresses here: {}", url.substr(0, url.find('?')));
}

}  // namespace Orvanta::UI
