#pragma once
// What the settings page and the support form share: re-filling on every dictionary load, buttons bound
// to handlers, and reading the server's answers.

#include <optional>
#include <string>

#include "content/LocalizationManager.h"
#include "engine/ui/Button.h"

namespace Orvanta::Screens::SettingsShared {

// Calls `screen->Fill()` whenever a dictionary load ends, while the screen exists; returns the listener's
// id for StopRefilling.
template <class T>
int RefillOnDictionaryLoad(T* screen) {
    Engine::Handle<T> self(screen);
    return Localization::LocalizationManager::Instance().AddInitializedListener([self] {
        if (T* live = self.Get()) {
            live->Fill();
        }
    });
}
// Removes the listener `id` (0: none) without creating the manager, and clears `id`.
void StopRefilling(int& id);

// Runs `handler` on `screen` at every click of `button` (nullptr: nothing), while the screen exists.
template <class T>
void BindClick(T* screen, Engine::Button* button, void (T::*handler)()) {
    if (button == nullptr) {
        return;
    }
    Engine::Handle<T> self(screen);
    button->onClick.AddListener([self, handler] {
        if (T* live = self.Get()) {
            (live->*handler)();
        }
    });
}

// Why the server did not accept an answer read as text (a status outside 2xx, or "errors" in the
// envelope): the first error code, else the status; nullopt when it accepted.
std::optional<std::string> Refusal(const std::string& body, int statusCode);

}  // namespace Orvanta::Screens::SettingsShared
