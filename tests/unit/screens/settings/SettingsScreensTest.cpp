// The settings page and the support form built from their layouts: the language list and the language
// change on the server (accepted: every label of the new language without a restart; refused or
// unanswered: the old language stays), the switches, and the support form's validation, body, and what
// it keeps when a message is not accepted.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppData.h"
#include "content/AudioManager.h"
#include "content/ContentHost.h"
#include "content/LocaleUtils.h"
#include "content/LocalizationManager.h"
#include "content/ReadingComfort.h"
#include "engine/audio/Audio.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Json.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/http/FakeClient.h"
#include "screens/ScreensComponents.h"
#include "screens/settings/SettingScreen.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/settings/SupportCanvas.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "ui/DynamicButtons.h"
#include "ui/SelectionPopupScreen.h"
#include "ui/UiComponents.h"
#include "unit/content/ContentHostFixture.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Screens {
namespace {

using Engine::World;
using Helpers::LocaleUtils;
namespace Http = Platform::Http;

// The ids 1 and 7 differ from the list positions 0 and 1, so a test can tell an index from an id:
// OnSelectCategory(1) must give SelectedCategoryId() 7 and the text stored under REPORT_7_TEXT.
constexpr const char* APP_DATA = R"({
  "screens": { "support": { "title": "SUPPORT_TITLE", "enable": true, "categories": [
    { "id": 1, "name": "SUPPORT_CATEGORY_GENERAL" }, { "id": 7, "name": "SUPPORT_CATEGORY_BUG" } ] } },
  "config": { "settings": { "links": { "become_writer": "https://writers.example/apply" } } } })";

// Every test starts with the settings page on the back stack and the support form loaded but not
// opened. Stored settings live in a temporary folder of the test's own, and requests end in a fake
// client that records them and plays back prepared answers.
class SettingsScreensTest : public UI::Testing::UiTest {
protected:
    // The order matters: the host, dictionaries and connections are in place before the layouts
    // are loaded and the page is pushed. A failed ASSERT here makes gtest skip the test body,
    // while TearDown still runs.
    void SetUp() override {
        UiTest::SetUp();
        // Texts come from the localization manager and its packaged dictionaries.
        UI::Services().localize = {};
        root = Helpers::Testing::UniqueTempFolder("orvanta-settings");
        data = std::make_unique<Platform::DataFolder>(root / "data");
        settings = std::make_unique<Platform::Settings>(root / "settings");
        Helpers::Host() = Helpers::ContentHost{};
        Helpers::Host().dataFolder = data.get();
        Helpers::Host().settings = settings.get();
        Helpers::Host().packagedRoot = root / "packaged";
        // Only the texts that tests compare are translated. A key without an entry is shown as the
        // key itself, which is why tests expect "TEXT_SIZE_STANDARD" or "SETTINGS_VERSION 2.1.0"
        // on screen.
        Helpers::Testing::WriteFile(root / "packaged/LangDictionaries/en-US.json",
                                    R"({"SETTINGS_MUSIC": "Music", "SETTINGS_TITLE": "Settings",
                                        "SUPPORT_SEND": "Send", "REPORT_1_TEXT": "Tell us",
                                        "REPORT_7_TEXT": "What broke?", "OK": "Ok"})");
        Helpers::Testing::WriteFile(root / "packaged/LangDictionaries/fr-FR.json",
                                    R"({"SETTINGS_MUSIC": "Musique", "SETTINGS_TITLE": "Paramètres",
                                        "SUPPORT_SEND": "Envoyer", "REPORT_1_TEXT": "Dites-nous"})");
        // Answers are delivered only while the world runs frames, so a test that has sent
        // something must call RunFrames or RunFor before it checks the outcome.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        Engine::SetAudioDevice(std::make_shared<Engine::SilentAudioDevice>());
        Api::ClientServerManager::Instance().Setup({.http = &http});
        UI::DynamicButtonActions::Connections() = {};
        // The language test looks for exactly this header on the request that was sent, which
        // proves the page asks this connection for it.
        UI::DynamicButtonActions::Connections().authorization = [] {
            UI::DynamicButtonActions::HeaderMap headers;
            headers["Authorization"] = "Bearer token-1";
            return std::optional<UI::DynamicButtonActions::HeaderMap>(std::move(headers));
        };
        appData = Json::Read<AppData::Payload>(Json::Ordered::parse(APP_DATA));
        // A pointer to the fixture's member is handed out, so appData has to stay in place for as
        // long as the screens may ask for it.
        UI::Services().appData = [this] { return &appData; };
        UI::Services().openUrl = [this](const std::string& url) { opened.push_back(url); };
        // Emptied first so that nothing set by another test remains. The notification callbacks
        // stay unset, which is the state the switches test begins from.
        SettingsConnections() = {};
        Helpers::ReadingComfort::ResetForTests();
        SettingsConnections().versionText = [] { return std::string("2.1.0"); };
        SettingsConnections().languageReloaded = [this] { ++reloads; };

        // Both sets of components are registered before the first layout is loaded, because the
        // loader has to know the components it builds.
        UI::RegisterUiComponents();
        RegisterScreenComponents();
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
        Localization::LocalizationManager::Instance().LoadStreamingAssetsDictionary();
        MakeBlocker();
        // The message box and the selection pop-up are loaded along with the page, since the
        // helpers and tests reach them through Instance() and mostly use the result without a null
        // check.
        for (const char* layout : {"layouts/ui/message_box.json", "layouts/ui/selection_popup.json",
                                   "layouts/screens/settings_page.json"}) {
            Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(layout);
            ASSERT_TRUE(loaded) << loaded.error;
        }
        std::string error;
        ASSERT_TRUE(LoadSupportScreen(error)) << error;
        page = SettingScreen::Instance();
        support = SupportCanvas::Instance();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(support, nullptr);
        UI::BackStackManager::Instance().PushScene(page, false);
        // Gives the push half a second of world time to finish before the test body starts.
        World::RunFor(0.5);
    }
    // The callbacks capture the fixture, and in one test a local of its body, so they are dropped
    // before anything else is taken down. The host is emptied before the fixture's members are
    // destroyed because it holds raw pointers to data and settings. The error_code overload keeps
    // a failed delete from throwing.
    void TearDown() override {
        SettingsConnections() = {};
        UI::DynamicButtonActions::Connections() = {};
        UiTest::TearDown();
        Helpers::Host() = Helpers::ContentHost{};
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Compares the whole address, so a request with a query string or a longer path does not
    // match. The path is given without a leading slash.
    static bool IsPath(const Http::Request& r, const std::string& path) {
        return r.url == Api::RestApi::API_BASE_URL() + path;
    }
    void AnswerLanguage(Http::FakeAnswer answer) {
        http.Answer([](const Http::Request& r) { return IsPath(r, "users/current/language"); },
                    std::move(answer));
    }
    void AnswerSupport(Http::FakeAnswer answer) {
        http.Answer([](const Http::Request& r) { return IsPath(r, "support/conversations"); },
                    std::move(answer));
    }
    // Opens the language list and confirms the entry at `index`.
    void PickLanguage(size_t index) {
        // Goes through the page's own click handler and the pop-up's toggle and OK handler, as a
        // player would. The half second afterwards covers sending the request, polling its answer
        // and closing the pop-up. A failed ASSERT_LT leaves only this helper, and the calling test
        // goes on.
        page->OnLanguageSettingsClick();
        UI::SelectionPopupScreen* popup = UI::SelectionPopupScreen::Instance();
        ASSERT_LT(index, popup->Items().size());
        popup->Items()[index]->toggle->SetIsOn(true);
        popup->OnOkClickEvent();
        World::RunFor(0.5);
    }
    // Null when the path finds no object or the object has no Text. The callers use the result
    // directly, so their paths must match the object names in the layouts.
    Engine::Text* Label(const std::string& path) const {
        Engine::SceneObject* object = World::Find(path);
        return object != nullptr ? object->GetComponent<Engine::Text>() : nullptr;
    }
    std::string MusicLabel() const {
        return Label("Settings-Canvas/Content/Scroll/List/General/Music/Label")->GetText();
    }
    // Empty when no box is showing, so comparing with "" checks that the player was not shown a
    // titled box.
    std::string MessageBoxTitle() const {
        UI::MessageBoxScreen* box = UI::MessageBoxScreen::Instance();
        return box != nullptr && box->PopupState() ? box->txtTitle->GetText() : std::string();
    }
    // The change event is invoked explicitly so that its listeners run, with the text as the field
    // holds it after SetText.
    static void Type(Engine::InputField* field, const std::string& text) {
        field->SetText(text);
        field->onValueChanged.Invoke(field->GetText());
    }
    // Leaves the category alone; a test that needs one selects it separately.
    void FillForm(const std::string& email, const std::string& message) {
        Type(support->inputFieldName.Get(), "Ann");
        Type(support->inputFieldEmail.Get(), email);
        Type(support->inputFieldMessage.Get(), message);
    }
    void OpenSupport() {
        page->OnSupportClickEvent();
        World::RunFor(0.5);
    }

    std::filesystem::path root;
    // Owned here, while Helpers::Host() keeps only raw pointers to this object and to settings.
    std::unique_ptr<Platform::DataFolder> data;
    std::unique_ptr<Platform::Settings> settings;
    Http::FakeClient http;
    AppData::Payload appData;
    std::vector<std::string> opened;
    // Counts languageReloaded calls: one for an accepted change, none for a refused one.
    int reloads = 0;
    // Neither screen is owned here; both pointers come from Instance() once the layouts are
    // loaded.
    SettingScreen* page = nullptr;
    SupportCanvas* support = nullptr;
};

TEST_F(SettingsScreensTest, LanguageListSelectsTheCurrentOfferedLocale) {
    struct Case {
        const char* device;
        const char* stored;  // nullptr: no stored choice
        int selected;        // -1: none
    };
    // With nothing stored, the device's "de" selects entry 2. A stored "ru-RU" wins over the
    // device's "en" and selects entry 5. "pt-BR" is not among the seven offered languages, so no
    // entry is on, rather than some fallback.
    for (const Case& c : {Case{"de", nullptr, 2}, Case{"en", "ru-RU", 5}, Case{"pt", "pt-BR", -1}}) {
        // Removes the choice of the previous round; otherwise a case with nothing stored would see
        // it instead of the device language.
        settings->Delete(LocaleUtils::LOCALE_KEY);
        Helpers::Host().systemLanguage = c.device;
        if (c.stored != nullptr) {
            settings->SetText(LocaleUtils::LOCALE_KEY, c.stored);
        }
        page->OnLanguageSettingsClick();
        UI::SelectionPopupScreen* popup = UI::SelectionPopupScreen::Instance();
        std::vector<std::string> codes;
        int on = -1;
        for (size_t i = 0; i < popup->Items().size(); ++i) {
            if (popup->Items()[i]->toggle->IsOn()) {
                on = static_cast<int>(i);
            }
        }
        EXPECT_EQ(on, c.selected) << c.device << " / " << (c.stored ? c.stored : "none");
        EXPECT_EQ(popup->Items().size(), 7U);
        // Cancelling closes the list without choosing, so the next round opens it afresh.
        popup->OnCancelClickEvent();
        World::RunFor(0.5);
    }
}

TEST_F(SettingsScreensTest, AcceptedLanguageChangeRelabelsTheVisiblePagesWithoutARestart) {
    settings->SetText(LocaleUtils::LOCALE_KEY, "en-US");
    AnswerLanguage({.status = 200, .body = R"({"status":"ok","payload":{"user":{"id":5}}})"});
    // Makes sure the label starts in English, so that "Musique" further down can only come from
    // the change.
    ASSERT_EQ(MusicLabel(), "Music");

    PickLanguage(1);  // "fr-FR"

    ASSERT_EQ(http.Sent().size(), 1U);
    const Http::Request& sent = http.Sent()[0];
    EXPECT_EQ(sent.method, Http::Method::Put);
    const Json::Ordered body = Json::Ordered::parse(sent.body);
    // Entry 1 of the list goes out as language_id "2", as a string, and the same number is what
    // GetLocaleID() returns once the change is accepted.
    EXPECT_EQ(body,
              Json::Ordered::parse(R"({"platform":"android","language_id":"2","locale_code":"fr-FR"})"));
    EXPECT_NE(
        std::find(sent.headers.begin(), sent.headers.end(), Http::Header{"Authorization", "Bearer token-1"}),
        sent.headers.end());
    EXPECT_EQ(LocaleUtils::GetLocale(), "fr-FR");
    EXPECT_EQ(LocaleUtils::GetLocaleID(), 2);
    EXPECT_EQ(MusicLabel(), "Musique");
    EXPECT_EQ(page->txtTitle->GetText(), "Paramètres");
    EXPECT_EQ(page->languageFlag->spriteName, "Flags/fr-FR");
    EXPECT_EQ(page->txtLanguage->GetText(), "French");
    // The reload callback must run once for one accepted change, not once per relabelled page.
    EXPECT_EQ(reloads, 1);
    // The stack was left alone: no sign-in again.
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), page);

    // The support page, not on screen, is in French too when it opens.
    OpenSupport();
    EXPECT_EQ(Label("Support-Canvas/Content/Form/Send/Label")->GetText(), "Envoyer");
    EXPECT_EQ(support->inputFieldPlaceholder->GetText(), "Dites-nous");
}

TEST_F(SettingsScreensTest, RefusedOrUnansweredLanguageChangeKeepsTheOldLanguage) {
    struct Case {
        const char* name;
        Http::FakeAnswer answer;
        bool saysSo;  // the message box tells the player (no answer: the pipeline's notice does)
    };
    // The second case shows that the status alone does not decide: a 200 whose body carries an
    // errors object is a refusal too. A 401 also leaves the language as it was, but brings no
    // message box from the page.
    const std::vector<Case> cases{
        {"422", {.status = 422, .body = R"({"errors":{"messages":[{"code":"INVALID_LANGUAGE"}]}})"}, true},
        {"errors in a 200", {.status = 200, .body = R"({"errors":{"messages":[{"code":"X"}]}})"}, true},
        {"401", {.status = 401, .body = "{}"}, false},
    };
    for (const Case& c : cases) {
        settings->SetText(LocaleUtils::LOCALE_KEY, "en-US");
        // Without clearing, an earlier case's answer could still match, and the count of sent
        // requests would add up across cases instead of being 1 for each.
        http.ClearAnswers();
        http.ClearSent();
        AnswerLanguage(c.answer);

        PickLanguage(2);  // "de-DE"

        EXPECT_EQ(http.Sent().size(), 1U) << c.name;
        EXPECT_EQ(LocaleUtils::GetLocale(), "en-US") << c.name;
        EXPECT_EQ(MusicLabel(), "Music") << c.name;
        EXPECT_EQ(page->languageFlag->spriteName, "Flags/en-US") << c.name;
        // The pending state has to end on failure as well, or the page would go on waiting for an
        // answer that has already come.
        EXPECT_FALSE(page->LanguageChangePending()) << c.name;
        // The counter is not reset between cases, so 0 here covers all the cases run so far.
        EXPECT_EQ(reloads, 0) << c.name;
        EXPECT_EQ(MessageBoxTitle(), c.saysSo ? SettingScreen::LANGUAGE_FAILED_TITLE : "") << c.name;
        // The box is closed before the next round so that MessageBoxTitle() reads only what that
        // round's answer brought up.
        if (UI::MessageBoxScreen* box = UI::MessageBoxScreen::Instance(); box->PopupState()) {
            box->OnYesClickEvent();
            World::RunFor(0.5);
        }
    }
}

TEST_F(SettingsScreensTest, SwitchesStoreTheirSettingsAndTheLinksOpen) {
    // SetIsOn notifies the toggle's listeners, so the setting changes without a separate save.
    // Sound effects are checked as still on to show that the music switch does not touch them.
    page->toggleMusic->SetIsOn(false);
    page->toggleVibration->SetIsOn(false);
    EXPECT_FALSE(Helpers::AudioManager::Instance().IsMusicEnabled());
    EXPECT_TRUE(Helpers::AudioManager::Instance().IsSfxEnabled());
    EXPECT_FALSE(Helpers::AudioManager::Instance().IsVibrationEnabled());
    // Without a notifications store the switch is not offered; with one it stores through it.
    EXPECT_FALSE(page->notificationsRow->ActiveSelf());
    // The callbacks hold this local by reference, so they are valid only until the test body ends;
    // TearDown clears the connections first.
    bool notifications = true;
    SettingsConnections().notificationsEnabled = [&] { return notifications; };
    SettingsConnections().setNotificationsEnabled = [&](bool on) { notifications = on; };
    // The row's visibility is worked out in Fill(), so connecting a store to a page already on
    // screen shows only after another call.
    page->Fill();
    ASSERT_TRUE(page->notificationsRow->ActiveSelf());
    EXPECT_TRUE(page->toggleNotifications->IsOn());
    page->toggleNotifications->SetIsOn(false);
    EXPECT_FALSE(notifications);
    EXPECT_EQ(page->txtVersion->GetText(), "SETTINGS_VERSION 2.1.0");

    page->OnBecomeWriterClickEvent();
    page->OnPrivacyPolicySettingsClick();
    // The writer link comes from APP_DATA and is compared exactly. APP_DATA names no privacy link,
    // so for that one it is enough that some address is opened.
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(opened[0], "https://writers.example/apply");
    EXPECT_FALSE(opened[1].empty());
}

// The reading rows show the stored reading settings and change them at once; the text size is picked in the
// selection pop-up with the current size selected, and the page's own texts follow it.
TEST_F(SettingsScreensTest, ReadingRowsShowAndChangeTheReadingSettings) {
    using Helpers::ReadingComfort;
    EXPECT_EQ(page->txtTextSize->GetText(), "TEXT_SIZE_STANDARD");
    EXPECT_FALSE(page->toggleInstantText->IsOn());
    EXPECT_FALSE(page->toggleReducedMotion->IsOn());
    page->toggleInstantText->SetIsOn(true);
    page->toggleReducedMotion->SetIsOn(true);
    EXPECT_TRUE(ReadingComfort::InstantText());
    EXPECT_TRUE(ReadingComfort::ReducedMotion());
    // Reads the stored number itself with 0 as the default, so a value held only in memory would
    // fail here.
    EXPECT_EQ(settings->GetInt(ReadingComfort::INSTANT_TEXT_KEY, 0), 1);

    page->OnTextSizeClick();
    UI::SelectionPopupScreen* popup = UI::SelectionPopupScreen::Instance();
    // Entry 0 is the standard size, selected at the start, and entry 2 is Larger.
    ASSERT_EQ(popup->Items().size(), 3U);
    EXPECT_TRUE(popup->Items()[0]->toggle->IsOn());
    popup->Items()[2]->toggle->SetIsOn(true);
    popup->OnOkClickEvent();
    World::RunFor(0.5);
    EXPECT_EQ(ReadingComfort::GetTextSize(), Helpers::TextSize::Larger);
    EXPECT_EQ(page->txtTextSize->GetText(), "TEXT_SIZE_LARGER");
    UI::MessageBoxScreen::ShowDialogOK("", "A message");
    World::RunFor(0.5);
    Engine::Text* message = UI::MessageBoxScreen::Instance()->txtMessage.Get();
    // The base size is 48: Larger gives 48 * 1.4 = 67.2, and Large below gives 48 * 1.2 = 57.6.
    // The second check runs no frame in between, so the open box must be resized within the
    // SetTextSize call.
    EXPECT_FLOAT_EQ(message->FontSize(), 48 * 1.4f) << "the dialogs' texts follow the size";
    ReadingComfort::SetTextSize(Helpers::TextSize::Large);
    EXPECT_FLOAT_EQ(message->FontSize(), 48 * 1.2f) << "at once, while shown";

    // The page shows the stored values whenever it fills.
    page->toggleInstantText->SetIsOnWithoutNotify(false);
    // The toggle was moved without notifying, so the stored value is still on and Fill() has to
    // bring the toggle back to it.
    page->Fill();
    EXPECT_TRUE(page->toggleInstantText->IsOn());
    // The reading settings are reached through static functions and do not end with the fixture,
    // so the size set here is undone for whatever test runs next in the process.
    ReadingComfort::ResetForTests();
}

TEST_F(SettingsScreensTest, PlaceholderFollowsTheChosenCategory) {
    OpenSupport();
    // Before a category is chosen the text is the one for id 1, at half opacity; choosing a
    // category makes it fully opaque.
    EXPECT_EQ(support->inputFieldPlaceholder->GetText(), "Tell us");
    EXPECT_FLOAT_EQ(support->inputFieldPlaceholder->GetColor().a, 0.5f);

    support->OnSelectCategory(1);
    EXPECT_EQ(support->inputFieldPlaceholder->GetText(), "What broke?");
    EXPECT_FLOAT_EQ(support->inputFieldPlaceholder->GetColor().a, 1.0f);
    EXPECT_EQ(support->SelectedCategoryId(), 7);

    support->OnSelectCategory(9);  // outside the list: none
    EXPECT_EQ(support->selectedCategoryIndex, -1);
    EXPECT_EQ(support->inputFieldPlaceholder->GetText(), "Tell us");
}

TEST_F(SettingsScreensTest, SendButtonNeedsAMessageAndAValidShownAddress) {
    OpenSupport();
    AnswerSupport({.status = 200, .body = R"({"status":"ok"})"});
    struct Case {
        bool emailShown;
        const char* email;
        const char* message;
        bool enabled;
    };
    for (const Case& c :
         {Case{true, "", "Hello", false}, Case{true, "ann", "Hello", false},
          Case{true, "ann@example", "Hello", false}, Case{true, "a n@example.com", "Hello", false},
          Case{true, "ann@example.com", "", false}, Case{true, "ann@example.com", "   ", false},
          Case{true, "ann@example.com", "Hello", true}, Case{false, "", "Hello", true},
          Case{false, "", "", false}}) {
        support->inputFieldEmail->GetSceneObject().SetActive(c.emailShown);
        // Every field is typed again in each round, because an accepted message empties the form.
        FillForm(c.email, c.message);
        EXPECT_EQ(support->btnSend->Interactable(), c.enabled) << c.email << " / '" << c.message << "'";
        // A refused form is never sent, even when the handler is called directly.
        support->OnSendClickEvent();
        // Two frames are enough for the request to reach the fake client, where it is counted.
        World::RunFrames(2);
        EXPECT_EQ(http.Sent().size(), c.enabled ? 1U : 0U) << c.email << " / '" << c.message << "'";
        http.ClearSent();
        World::RunFor(0.5);
        if (UI::MessageBoxScreen* box = UI::MessageBoxScreen::Instance(); box->PopupState()) {
            box->OnYesClickEvent();
            World::RunFor(0.5);
        }
    }
}

TEST_F(SettingsScreensTest, AcceptedMessageClearsTheForm) {
    OpenSupport();
    // Three polls without an answer keep the request open past the two frames run below, so the
    // form can be checked while it is still waiting.
    Http::FakeAnswer answer{.status = 200, .body = R"({"status":"ok"})", .pollsBeforeAnswer = 3};
    AnswerSupport(answer);
    FillForm("ann@example.com", "The app is great");
    support->OnSendClickEvent();
    World::RunFrames(2);

    ASSERT_EQ(http.Sent().size(), 1U);
    const Http::Request& sent = http.Sent()[0];
    EXPECT_EQ(sent.method, Http::Method::Post);
    // No category was chosen, yet the body carries category_id "1", as a string. Both version
    // fields take the value of the versionText connection.
    EXPECT_EQ(Json::Ordered::parse(sent.body),
              Json::Ordered::parse(R"({"category_id":"1","email":"ann@example.com","user_id":0,
                 "message":"The app is great","name":"Ann",
                 "infos":{"app_version":"2.1.0","bundle_version":"2.1.0"},"data":{}})"));
    // While the message is on its way: nothing cleared, nothing sent twice.
    EXPECT_FALSE(support->btnSend->Interactable());
    support->OnSendClickEvent();
    EXPECT_EQ(support->inputFieldMessage->GetText(), "The app is great");

    World::RunFor(0.5);
    // Still one request after the answer has arrived, so the second click was dropped and not
    // queued for later.
    EXPECT_EQ(http.Sent().size(), 1U);
    EXPECT_EQ(support->inputFieldName->GetText(), "");
    EXPECT_EQ(support->inputFieldEmail->GetText(), "");
    EXPECT_EQ(support->inputFieldMessage->GetText(), "");
    // Half opacity again means the form is back in its state without a chosen category.
    EXPECT_FLOAT_EQ(support->inputFieldPlaceholder->GetColor().a, 0.5f);
    // Sending is off now because the message is empty, no longer because a request is under way.
    EXPECT_FALSE(support->btnSend->Interactable());
    EXPECT_EQ(MessageBoxTitle(), "SUPPORT_TITLE_SUCCESS");
}

TEST_F(SettingsScreensTest, MessageNotAcceptedKeepsEverythingTyped) {
    struct Case {
        const char* name;
        Http::FakeAnswer answer;
        const char* title;  // the message box's title; no answer: the pipeline's notice instead
    };
    const std::vector<Case> cases{
        {"422",
         {.status = 422, .body = R"({"errors":{"messages":[{"code":"SUPPORT_MESSAGE_REQUIRED"}]}})"},
         SupportCanvas::FAILED_TITLE},
        {"401", {.status = 401, .body = "{}"}, ""},
    };
    // The form is opened once for both cases, so the second also shows that a failed attempt
    // leaves it usable.
    OpenSupport();
    for (const Case& c : cases) {
        http.ClearAnswers();
        AnswerSupport(c.answer);
        // A category other than the default is chosen, so that losing the selection on failure
        // would be noticed.
        support->OnSelectCategory(1);
        FillForm("ann@example.com", "My chapter froze");
        support->OnSendClickEvent();
        World::RunFor(0.5);

        EXPECT_EQ(support->inputFieldName->GetText(), "Ann") << c.name;
        EXPECT_EQ(support->inputFieldEmail->GetText(), "ann@example.com") << c.name;
        EXPECT_EQ(support->inputFieldMessage->GetText(), "My chapter froze") << c.name;
        EXPECT_EQ(support->selectedCategoryIndex, 1) << c.name;
        // The button must be usable again straight away, so the player can retry without editing
        // anything.
        EXPECT_TRUE(support->btnSend->Interactable()) << c.name;
        EXPECT_EQ(MessageBoxTitle(), c.title) << c.name;
        if (UI::MessageBoxScreen* box = UI::MessageBoxScreen::Instance(); box->PopupState()) {
            box->OnYesClickEvent();
            World::RunFor(0.5);
        }
    }
}

}  // namespace
}  // namespace Orvanta::Screens
