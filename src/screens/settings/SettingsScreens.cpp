/*
 * Holds what the settings and support pages need around them: the hooks that connect them to the
 * rest of the application, the helpers they share, and their link to layout files. The hooks are
 * one shared object that callers fill in and the pages read when they need it.
 * RegisterSettingsComponents ties the component and field names used in layouts to the classes, so
 * it has to run before a layout that uses them is loaded, including the one LoadSupportScreen
 * reads.
 */
#include "screens/settings/SettingsScreens.h"

#include "app/Envelope.h"
#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Json.h"
#include "screens/settings/SettingScreen.h"
#include "screens/settings/SettingsShared.h"
#include "screens/settings/SupportCanvas.h"

namespace Orvanta::Screens {

using Engine::ComponentRegistry;

// The one instance is made at the first call and lives until the program ends, so references to
// its members stay valid, though their contents can be replaced.
SettingsHooks& SettingsConnections() {
    static SettingsHooks hooks;
    return hooks;
}

namespace SettingsShared {

void StopRefilling(int& id) {
    if (Localization::LocalizationManager* manager = Localization::LocalizationManager::Existing();
        manager != nullptr && id != 0) {
        manager->RemoveInitializedListener(id);
    }
    // Cleared even if the manager is already gone, so a second call does nothing.
    id = 0;
}

// An error code in the body wins over the status, and errors count even under a 2xx status. An
// error without a code under status 200 gives "200"; a plain-text body gives "503" under status
// 503 and nullopt under 204.
std::optional<std::string> Refusal(const std::string& body, int statusCode) {
    std::optional<Json::Value> parsed = Json::Parse<Json::Value>(body);
    // Text that is not a JSON object is read as an envelope without errors, which leaves the
    // decision to the status.
    const Api::BaseRootObject answer =
        parsed && parsed->is_object() ? Json::Read<Api::BaseRootObject>(*parsed) : Api::BaseRootObject{};
    if (answer.HasErrors()) {
        const std::string code = answer.errors->messages.front().code.value_or("");
        return code.empty() ? std::to_string(statusCode) : code;
    }
    if (statusCode < 200 || statusCode >= 300) {
        return std::to_string(statusCode);
    }
    return std::nullopt;
}

}  // namespace SettingsShared

bool LoadSupportScreen(std::string& error) {
    // Either sign is enough: a registered instance, or the root object found by name. This keeps a
    // repeated call from placing a second copy.
    if (SupportCanvas::Instance() != nullptr || Engine::World::Find(SUPPORT_ROOT) != nullptr) {
        return true;
    }
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(SUPPORT_LAYOUT);
    if (!loaded) {
        error = std::string("cannot load ") + SUPPORT_LAYOUT + ": " + loaded.error;
        return false;
    }
    return true;
}

// The strings are the names layout files use, so renaming a member must leave its string alone or
// change the layouts too. A new handle of SettingScreen belongs both here and in its
// VisitReferences. languageLocales is not listed, so the locales come from the class's default.
void RegisterSettingsComponents() {
    ComponentRegistry::Define<SettingScreen>("SettingScreen")
        .Ref("canvasGroup", &SettingScreen::canvasGroup)
        .Ref("animatingTransform", &SettingScreen::animatingTransform)
        .Ref("languageFlag", &SettingScreen::languageFlag)
        .Ref("loginSection", &SettingScreen::loginSection)
        .Ref("txtTitle", &SettingScreen::txtTitle)
        .Ref("txtLanguage", &SettingScreen::txtLanguage)
        .Ref("txtVersion", &SettingScreen::txtVersion)
        .Ref("toggleMusic", &SettingScreen::toggleMusic)
        .Ref("toggleSound", &SettingScreen::toggleSound)
        .Ref("toggleVibration", &SettingScreen::toggleVibration)
        .Ref("toggleNotifications", &SettingScreen::toggleNotifications)
        .Ref("notificationsRow", &SettingScreen::notificationsRow)
        .Ref("btnTextSize", &SettingScreen::btnTextSize)
        .Ref("txtTextSize", &SettingScreen::txtTextSize)
        .Ref("toggleInstantText", &SettingScreen::toggleInstantText)
        .Ref("toggleReducedMotion", &SettingScreen::toggleReducedMotion)
        .Ref("btnLanguage", &SettingScreen::btnLanguage)
        .Ref("btnPrivacy", &SettingScreen::btnPrivacy)
        .Ref("btnWriter", &SettingScreen::btnWriter)
        .Ref("btnAccount", &SettingScreen::btnAccount)
        .Ref("btnSupport", &SettingScreen::btnSupport);
    ComponentRegistry::Define<SupportCanvas>("SupportCanvas")
        .Ref("canvasGroup", &SupportCanvas::canvasGroup)
        .Ref("animatingTransform", &SupportCanvas::animatingTransform)
        .Ref("inputFieldPlaceholder", &SupportCanvas::inputFieldPlaceholder)
        .Ref("inputFieldName", &SupportCanvas::inputFieldName)
        .Ref("inputFieldEmail", &SupportCanvas::inputFieldEmail)
        .Ref("inputFieldMessage", &SupportCanvas::inputFieldMessage)
        .Ref("btnSend", &SupportCanvas::btnSend)
        .Ref("btnCategory", &SupportCanvas::btnCategory)
        .Ref("txtCategory", &SupportCanvas::txtCategory)
        .Ref("btnClose", &SupportCanvas::btnClose);
}

}  // namespace Orvanta::Screens
