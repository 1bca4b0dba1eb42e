#pragma once
// The settings page of the tab bar: the language (a list of the seven offered locales), the music, sound,
// vibration and notifications switches, the reading settings (text size, instant text, reduced motion), the
// privacy policy and the writer-application links, the account and support entries, and the version line.
//
// A page of the screen stack: AutoSlide, open and close animations, tab bar shown. One instance.

#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::Screens {

class SettingScreen : public Engine::Cloneable<SettingScreen, UI::CustomCanvasSceneObject> {
public:
    static constexpr int SCREEN_INDEX = 4;
    static constexpr const char* FLAGS_FOLDER = "Flags/";
    static constexpr const char* LANGUAGE_FAILED_TITLE = "LANGUAGE_CHANGE_FAILED_TITLE";
    static constexpr const char* LANGUAGE_FAILED_TEXT = "LANGUAGE_CHANGE_FAILED_TEXT";

    Engine::Handle<Engine::Image> languageFlag;
    Engine::Handle<Engine::SceneObject> loginSection;
    std::vector<std::string> languageLocales{"en-US", "fr-FR", "de-DE", "it-IT", "pt-PT", "ru-RU", "es-ES"};

    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtLanguage;  // the current language's name
    Engine::Handle<Engine::Text> txtVersion;
    Engine::Handle<Engine::Toggle> toggleMusic;
    Engine::Handle<Engine::Toggle> toggleSound;
    Engine::Handle<Engine::Toggle> toggleVibration;
    Engine::Handle<Engine::Toggle> toggleNotifications;
    Engine::Handle<Engine::SceneObject> notificationsRow;
    Engine::Handle<Engine::Button> btnTextSize;
    Engine::Handle<Engine::Text> txtTextSize;  // the current text size's name
    Engine::Handle<Engine::Toggle> toggleInstantText;
    Engine::Handle<Engine::Toggle> toggleReducedMotion;
    Engine::Handle<Engine::Button> btnLanguage;
    Engine::Handle<Engine::Button> btnPrivacy;
    Engine::Handle<Engine::Button> btnWriter;
    Engine::Handle<Engine::Button> btnAccount;
    Engine::Handle<Engine::Button> btnSupport;

    static SettingScreen* Instance() { return UI::ScreenInstance<SettingScreen>::Instance(); }

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::AutoSlide; }
    int Index() const override { return SCREEN_INDEX; }
    bool HasBottomBar() const override { return true; }

    void OnScreenInit(const std::vector<std::string>& parameters) override;
    void OnScreenResume() override;

    // --- buttons ---
    void OnLanguageSettingsClick();
    // The three text sizes in the selection pop-up; the one picked applies at once.
    void OnTextSizeClick();
    void OnBackClickEvent();
    void OnPrivacyPolicySettingsClick();
    void OnLinkAccountClick();
    void OnSupportClickEvent();
    void OnBecomeWriterClickEvent();

    // Asks the server to switch to `locale`; the language changes when it accepts (see SettingsScreens.h).
    void ChangeLanguage(const std::string& locale);
    // Whether a language change waits for the server's answer.
    bool LanguageChangePending() const { return languagePending_; }
    // The position of the current locale in `languageLocales`, or nullopt.
    std::optional<int> CurrentLocaleIndex() const;

    // Puts the texts, flag and switch states of the current language and settings on the page.
    void Fill();

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CustomCanvasSceneObject::VisitReferences(visit);
        visit(languageFlag);
        visit(loginSection);
        visit(txtTitle);
        visit(txtLanguage);
        visit(txtVersion);
        visit(toggleMusic);
        visit(toggleSound);
        visit(toggleVibration);
        visit(toggleNotifications);
        visit(notificationsRow);
        visit(btnTextSize);
        visit(txtTextSize);
        visit(toggleInstantText);
        visit(toggleReducedMotion);
        visit(btnLanguage);
        visit(btnPrivacy);
        visit(btnWriter);
        visit(btnAccount);
        visit(btnSupport);
    }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Bind();
    void OnLanguageAnswer(const std::string& locale, const std::string& body, int statusCode);
    void OnLanguageRefused(const std::string& reason);
    void ReloadDictionary();

    bool languagePending_ = false;
    bool bound_ = false;
    int dictionaryListener_ = 0;
};

}  // namespace Orvanta::Screens
