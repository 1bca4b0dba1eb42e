/*
 * Mirrors settings that are kept elsewhere: Fill reads the locale, audio, reading and hook values
 * into the widgets, and the listeners that Bind attaches once write a user's change back to the
 * same owners. A language change takes a longer path: the picked locale goes through
 * ChangeLanguage to the server, and an accepted answer stores it and reloads the dictionary, whose
 * load event calls Fill again. languagePending_ spans the wait for the server and blocks a second
 * change meanwhile. Callbacks that may outlive the page hold an Engine::Handle and check it before
 * touching the page.
 */
#include "screens/settings/SettingScreen.h"

#include <algorithm>

#include "app/ActionEvents.h"
#include "app/AppData.h"
#include "app/Config.h"
#include "app/Envelope.h"
#include "content/AudioManager.h"
#include "content/LocaleUtils.h"
#include "content/LocalizationManager.h"
#include "content/ReadingComfort.h"
#include "engine/render/Texture.h"
#include "json/Json.h"
#include "json/Log.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/settings/SettingsShared.h"
#include "screens/settings/SupportCanvas.h"
#include "server/ClientServerManager.h"
#include "server/Requests.h"
#include "server/RestApi.h"
#include "ui/BackStackManager.h"
#include "ui/DynamicButtons.h"
#include "ui/MessageBoxScreen.h"
#include "ui/SelectionPopupScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {

using Helpers::AudioManager;
using Helpers::LocaleUtils;
using Helpers::ReadingComfort;
using Helpers::TextSize;

namespace {

// The order here is the order of the entries in the text size pop-up.
constexpr TextSize TEXT_SIZES[] = {TextSize::Standard, TextSize::Large, TextSize::Larger};

// Standard leaves the switch and shares the final return with any value outside the enum, so the
// result is never null.
const char* TextSizeKey(TextSize size) {
    switch (size) {
        case TextSize::Large:
            return "TEXT_SIZE_LARGE";
        case TextSize::Larger:
            return "TEXT_SIZE_LARGER";
        case TextSize::Standard:
            break;
    }
    return "TEXT_SIZE_STANDARD";
}

}  // namespace

void SettingScreen::Awake() {
    // An instance that is refused registration adds no listener. Its dictionaryListener_ stays 0,
    // which StopRefilling takes as nothing to remove.
    if (!UI::ScreenInstance<SettingScreen>::Register(this)) {
        return;
    }
    dictionaryListener_ = SettingsShared::RefillOnDictionaryLoad(this);
}

void SettingScreen::OnDestroy() {
    SettingsShared::StopRefilling(dictionaryListener_);
    CustomCanvasSceneObject::OnDestroy();
}

void SettingScreen::OnScreenInit(const std::vector<std::string>& parameters) {
    // Listeners are attached before the first Fill. That raises no false change, since Fill sets
    // the switches without notifying.
    Bind();
    Fill();
    CustomCanvasSceneObject::OnScreenInit(parameters);
}

void SettingScreen::OnScreenResume() {
    // Settings may have changed while another page lay on top, so the widgets are read afresh on
    // return.
    Fill();
    CustomCanvasSceneObject::OnScreenResume();
}

// Compares the full locale code: with the default list "en-US" gives 0 and "de-DE" gives 2, while
// a bare "de" gives nullopt.
std::optional<int> SettingScreen::CurrentLocaleIndex() const {
    const std::string current = LocaleUtils::GetLocale();
    auto it = std::find(languageLocales.begin(), languageLocales.end(), current);
    if (it == languageLocales.end()) {
        return std::nullopt;
    }
    return static_cast<int>(it - languageLocales.begin());
}

// Can be run at any time and repeatedly: it only copies state to the widgets, and a widget missing
// from the layout is skipped. It runs on init, on resume, after a text size is picked and after
// each dictionary load.
void SettingScreen::Fill() {
    const std::string locale = LocaleUtils::GetLocale();
    if (Engine::Image* flag = languageFlag.Get()) {
        // A locale without a packaged flag shows none rather than an empty plate.
        flag->spriteName = std::string(FLAGS_FOLDER) + locale;
        // The sprite name is the folder plus the locale, such as "Flags/fr-FR". The object is
        // switched on again as soon as a later locale does have a texture.
        flag->GetSceneObject().SetActive(Engine::ResolveTexture(flag->spriteName) != nullptr);
    }
    if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(UI::Localize("SETTINGS_TITLE"));
    }
    if (Engine::Text* language = txtLanguage.Get()) {
        language->SetText(LocaleUtils::GetLanguageName(locale));
    }
    const SettingsHooks& hooks = SettingsConnections();
    if (Engine::Text* version = txtVersion.Get()) {
        // An unset hook and an empty version text both blank the line, so the label never stands
        // there without a number. With "1.4.2" the line is the localized label, a space and
        // "1.4.2".
        const std::string text = hooks.versionText ? hooks.versionText() : std::string();
        version->SetText(text.empty() ? std::string() : UI::Localize("SETTINGS_VERSION") + " " + text);
    }
    const AudioManager& audio = AudioManager::Instance();
    if (Engine::Toggle* music = toggleMusic.Get()) {
        // SetIsOnWithoutNotify matters for all the switches here: a plain change would run the
        // listener from Bind, which plays the button sound and stores the value just read.
        music->SetIsOnWithoutNotify(audio.IsMusicEnabled());
    }
    if (Engine::Toggle* sound = toggleSound.Get()) {
        sound->SetIsOnWithoutNotify(audio.IsSfxEnabled());
    }
    if (Engine::Toggle* vibration = toggleVibration.Get()) {
        vibration->SetIsOnWithoutNotify(audio.IsVibrationEnabled());
    }
    // Both hooks are needed, one to read the state and one to store it. This flag also guards the
    // call below, as calling an empty std::function throws.
    const bool notifications = hooks.notificationsEnabled && hooks.setNotificationsEnabled;
    if (Engine::SceneObject* row = notificationsRow.Get()) {
        row->SetActive(notifications);
    }
    if (Engine::Toggle* toggle = toggleNotifications.Get(); toggle != nullptr && notifications) {
        toggle->SetIsOnWithoutNotify(hooks.notificationsEnabled());
    }
    if (Engine::SceneObject* login = loginSection.Get()) {
        login->SetActive(static_cast<bool>(hooks.openAccount));
    }
    if (Engine::Text* size = txtTextSize.Get()) {
        size->SetText(UI::Localize(TextSizeKey(ReadingComfort::GetTextSize())));
    }
    if (Engine::Toggle* instant = toggleInstantText.Get()) {
        instant->SetIsOnWithoutNotify(ReadingComfort::InstantText());
    }
    if (Engine::Toggle* motion = toggleReducedMotion.Get()) {
        motion->SetIsOnWithoutNotify(ReadingComfort::ReducedMotion());
    }
}

void SettingScreen::Bind() {
    // OnScreenInit may run again for the same page. Without this guard each run would add another
    // set of listeners, and one click would then act twice.
    if (bound_) {
        return;
    }
    bound_ = true;
    // Takes a plain function pointer, so the store functions cannot capture the page. They reach
    // the settings through singletons and static functions and need no handle to it.
    auto bind = [](Engine::Toggle* toggle, void (*store)(bool)) {
        if (toggle != nullptr) {
            toggle->onValueChanged.AddListener([store](bool on) {
                UI::PlayButtonSound();
                store(on);
            });
        }
    };
    bind(toggleMusic.Get(), [](bool on) { AudioManager::Instance().SetMusicSetting(on); });
    bind(toggleSound.Get(), [](bool on) { AudioManager::Instance().SetSfxSetting(on); });
    bind(toggleVibration.Get(), [](bool on) { AudioManager::Instance().SetVibrationSetting(on); });
    bind(toggleInstantText.Get(), [](bool on) { ReadingComfort::SetInstantText(on); });
    bind(toggleReducedMotion.Get(), [](bool on) { ReadingComfort::SetReducedMotion(on); });
    bind(toggleNotifications.Get(), [](bool on) {
        // The hook is looked up at the moment of the switch, so one connected or replaced after
        // Bind is still the one used.
        if (const auto& store = SettingsConnections().setNotificationsEnabled) {
            store(on);
        }
    });
    SettingsShared::BindClick(this, btnLanguage.Get(), &SettingScreen::OnLanguageSettingsClick);
    SettingsShared::BindClick(this, btnTextSize.Get(), &SettingScreen::OnTextSizeClick);
    SettingsShared::BindClick(this, btnPrivacy.Get(), &SettingScreen::OnPrivacyPolicySettingsClick);
    SettingsShared::BindClick(this, btnWriter.Get(), &SettingScreen::OnBecomeWriterClickEvent);
    SettingsShared::BindClick(this, btnAccount.Get(), &SettingScreen::OnLinkAccountClick);
    SettingsShared::BindClick(this, btnSupport.Get(), &SettingScreen::OnSupportClickEvent);
}

void SettingScreen::OnLanguageSettingsClick() {
    UI::PlayButtonSound();
    // While a change is waiting for the server the click still sounds, but no list opens.
    if (languagePending_) {
        return;
    }
    UI::SelectionPopupScreen* popup = UI::SelectionPopupScreen::Instance();
    if (popup == nullptr) {
        Log::Error("Settings: there is no selection pop-up for the language list");
        return;
    }
    // The entries keep the order of languageLocales, so CurrentLocaleIndex also fits the list; -1
    // is passed when the current locale is not among them. Each entry's id is the locale code that
    // the callback hands to ChangeLanguage.
    std::vector<UI::SelectionItem> items;
    items.reserve(languageLocales.size());
    for (const std::string& code : languageLocales) {
        items.push_back({code, LocaleUtils::GetLanguageName(code), nullptr});
    }
    Engine::Handle<SettingScreen> self(this);
    popup->Display(UI::Localize("LANGUAGE"), items, CurrentLocaleIndex().value_or(-1),
                   [self](const std::string& locale) {
                       if (SettingScreen* screen = self.Get()) {
                           screen->ChangeLanguage(locale);
                       }
                   });
}

void SettingScreen::OnTextSizeClick() {
    UI::PlayButtonSound();
    UI::SelectionPopupScreen* popup = UI::SelectionPopupScreen::Instance();
    if (popup == nullptr) {
        Log::Error("Settings: there is no selection pop-up for the text sizes");
        return;
    }
    std::vector<UI::SelectionItem> items;
    for (TextSize size : TEXT_SIZES) {
        // The id is the enum value as text, which the callback compares with each size to find the
        // one picked.
        items.push_back({std::to_string(static_cast<int>(size)), UI::Localize(TextSizeKey(size)), nullptr});
    }
    Engine::Handle<SettingScreen> self(this);
    popup->Display(UI::Localize("SETTINGS_TEXT_SIZE"), items, static_cast<int>(ReadingComfort::GetTextSize()),
                   [self](const std::string& picked) {
                       // The size is stored even if the page has been destroyed by now; only the
                       // refill needs it alive.
                       for (TextSize size : TEXT_SIZES) {
                           if (picked == std::to_string(static_cast<int>(size))) {
                               ReadingComfort::SetTextSize(size);
                           }
                       }
                       if (SettingScreen* screen = self.Get()) {
                           screen->Fill();
                       }
                   });
}

// Sends the request and returns without touching the stored locale, so a failure leaves nothing to
// undo. Picking the locale already in use is sent like any other.
void SettingScreen::ChangeLanguage(const std::string& locale) {
    // Checked here as well as at the click, because this method is public and a pop-up opened
    // earlier can still deliver its choice after another change has started.
    if (languagePending_) {
        return;
    }
    if (std::find(languageLocales.begin(), languageLocales.end(), locale) == languageLocales.end()) {
        Log::Warning("Settings: the locale \"{}\" is not offered", locale);
        return;
    }
    Api::LoginResponse::ChangeLanguageInputParams body;
    body.platform = "android";
    // The server gets the language as its own numeric id in text form, next to the full locale
    // code.
    body.language_id = std::to_string(LocaleUtils::ServerId(LocaleUtils::GetLanguage(locale)));
    body.locale_code = locale;
    Api::CSRequestHelper request{.Uri = Api::RestApi::PutAPI_UserCurrentLanguageChanged(),
                                 .Method = "PUT",
                                 .BodyString = Json::Write(body).dump()};
    // If no authorization hook is connected, the request goes out without these headers.
    if (const auto& authorization = UI::DynamicButtonActions::Connections().authorization) {
        request.Headers = authorization();
    }
    Engine::Handle<SettingScreen> self(this);
    // No answer (the pipeline has shown the network notice): the old language stays.
    request.onNoAnswer = [self] {
        if (SettingScreen* screen = self.Get()) {
            screen->languagePending_ = false;
        }
    };
    // Set before the call, so that a callback running inside SendServerCall clears the flag last.
    // Set afterwards, it could stay true with no answer left to clear it.
    languagePending_ = true;
    try {
        Api::ClientServerManager::Instance().SendServerCall<std::string>(
            std::move(request), [self, locale](const std::string& answer, int statusCode) {
                if (SettingScreen* screen = self.Get()) {
                    screen->OnLanguageAnswer(locale, answer, statusCode);
                }
            });
    } catch (const std::exception& e) {
        // A send that threw is treated as ended. Leaving the flag set would block the language
        // entry for the rest of the page's life.
        languagePending_ = false;
        Log::Error("Settings: the language change was not sent: {}", e.what());
    }
}

void SettingScreen::OnLanguageAnswer(const std::string& locale, const std::string& body, int statusCode) {
    // Cleared before the answer is judged, so that a refused change can be tried again at once.
    languagePending_ = false;
    Log::Info("Settings: language answer {}: {}", statusCode, body);
    if (std::optional<std::string> refusal = SettingsShared::Refusal(body, statusCode)) {
        OnLanguageRefused(*refusal);
        return;
    }
    // The locale is stored first, so LanguageChanged listeners and the Fill that follows the
    // dictionary load already read the new one.
    LocaleUtils::SetLocale(locale);
    ActionEvents::LanguageChanged();
    ReloadDictionary();
}

// The reason goes to the log only; the user sees a general localized text, still in the old
// language.
void SettingScreen::OnLanguageRefused(const std::string& reason) {
    Log::Warning("Settings: the server refused the language change ({}); the language stays {}", reason,
                 LocaleUtils::GetLocale());
    UI::MessageBoxScreen::ShowDialogOK(UI::Localize(LANGUAGE_FAILED_TITLE),
                                       UI::Localize(LANGUAGE_FAILED_TEXT));
}

void SettingScreen::ReloadDictionary() {
    Localization::LocalizationManager& localization = Localization::LocalizationManager::Instance();
    std::optional<std::string> stamp;
    // The stamp stays nullopt if any link of the application data is absent; the dictionary is
    // loaded either way.
    if (const AppData::Payload* data = UI::CurrentAppData();
        data != nullptr && data->config && data->config->app) {
        stamp = data->config->app->localisationUpdatedAt;
    }
    // Once the new dictionary is in, the labels and these pages have refreshed themselves (their listeners
    // run first); then the screens above this layer re-fill theirs.
    std::shared_ptr<int> id = std::make_shared<int>(0);
    *id = localization.AddInitializedListener([id] {
        if (Localization::LocalizationManager* manager = Localization::LocalizationManager::Existing()) {
            manager->RemoveInitializedListener(*id);
        }
        if (const auto& reloaded = SettingsConnections().languageReloaded) {
            reloaded();
        }
    });
    // The listener is in place before the load starts, so it also catches a load that ends within
    // the call.
    localization.ClearMemory();
    localization.LoadDictionary(stamp);
}

void SettingScreen::OnBackClickEvent() {
    UI::PlayButtonSound();
    UI::BackStackManager::Instance().PopScene();
}

void SettingScreen::OnPrivacyPolicySettingsClick() {
    UI::PlayButtonSound();
    UI::OpenUrl(Config::GetString("privacyPolicy"));
}

void SettingScreen::OnBecomeWriterClickEvent() {
    UI::PlayButtonSound();
    const AppData::Payload* data = UI::CurrentAppData();
    // Each level is tested before the next is read, and an empty address counts as a missing one.
    if (data == nullptr || !data->config || !data->config->settings || !data->config->settings->links ||
        !data->config->settings->links->become_writer ||
        data->config->settings->links->become_writer->empty()) {
        Log::Warning("Settings: the application data has no writer-application address");
        return;
    }
    UI::OpenUrl(*data->config->settings->links->become_writer);
}

void SettingScreen::OnLinkAccountClick() {
    UI::PlayButtonSound();
    // Fill hides the login section when this hook is empty, but only as of its last run, so the
    // click tests it again.
    if (const auto& open = SettingsConnections().openAccount) {
        open();
    } else {
        Log::Warning("Settings: no account screen is connected");
    }
}

void SettingScreen::OnSupportClickEvent() {
    UI::PlayButtonSound();
    // The support page is not created here: it has to be loaded beforehand, which
    // LoadSupportScreen does.
    SupportCanvas* support = SupportCanvas::Instance();
    if (support == nullptr) {
        Log::Error("Settings: the support page is not loaded");
        return;
    }
    UI::BackStackManager::Instance().PushScene(support, true);
}

}  // namespace Orvanta::Screens
