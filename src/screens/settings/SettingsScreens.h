#pragma once
// The settings page of the tab bar (SettingScreen) and the support form (SupportCanvas).
//
// The settings page changes the language in place: the server is told first (PUT users/current/language);
// only when it accepts does the chosen locale change, the dictionary of the new language load, every
// LocalizedLabel refresh itself, the two pages re-fill their own texts and `languageReloaded` run, so the
// screens above this layer put their code-set texts in the new language. A refused or unanswered change
// keeps the old language and flag; a refusal says so in the message box.
//
// The support form sends one message at a time; its fields are cleared only once the server has accepted
// the message, so nothing typed is lost when it fails.
//
// Main thread only.

#include <functional>
#include <string>

namespace Orvanta::Screens {

struct SettingsHooks {
    // Opens the account screen over the settings page. Empty: the account entry is hidden.
    std::function<void()> openAccount;
    // Runs once the dictionary of a newly chosen language is loaded: re-fills the texts that screens above
    // this layer set by code (the home page, the tab bar). May be empty.
    std::function<void()> languageReloaded;
    // The notifications switch: its stored state and its store. Either empty: the switch is hidden.
    std::function<bool()> notificationsEnabled;
    std::function<void(bool enabled)> setNotificationsEnabled;
    // The application's version text ("1.4.2"), shown on the settings page and sent with support messages.
    std::function<std::string()> versionText;
};
SettingsHooks& SettingsConnections();

// The support page's layout, relative to the assets folder; its root object.
inline constexpr const char* SUPPORT_LAYOUT = "layouts/screens/settings/support.json";
inline constexpr const char* SUPPORT_ROOT = "Support-Canvas";

// Loads the support page unless it is placed already. False with `error` set when the layout cannot be
// loaded.
bool LoadSupportScreen(std::string& error);

// Makes the settings and support components known to layout files.
void RegisterSettingsComponents();

}  // namespace Orvanta::Screens
