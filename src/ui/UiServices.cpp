#include "ui/UiServices.h"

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
    return std::string(key);
}

void PlayButtonSound() {
    if (auto& sound = Services().buttonSound) {
        sound();
    }
}

void QuitApplication() {
    if (auto& quit = Services().quitApplication) {
        quit();
        return;
    }
    Log::Warning("Quit requested, but no application is listening");
}

}  // namespace Orvanta::UI
