/*
 * Prepares the global state that the game code reads, so a test can run real frames without
 * network, SDK or user files. SetUp creates the doubles first, hands out raw pointers to them, and
 * adds the game manager once services and message box are in place. Requests go to the fake
 * client, which a phase hook polls during each frame, while notices, reports, opened links and
 * dictionary downloads are recorded in members for the tests to read. TearDown removes the hook
 * before the world goes, then clears the host, social, splash and reporting globals while the
 * doubles are still alive.
 */
#pragma once
// The game's root objects over doubles: a scripted HTTP client behind the request pipeline, the fake
// social-login SDK, stored settings and a data folder in a temporary folder, the packaged dictionaries,
// the message box, and the game manager with its data. The splash screen is made on request.

#include <memory>
#include <string>

#include "app/Config.h"
#include "content/ContentHost.h"
#include "content/LocaleUtils.h"
#include "content/LocalizationManager.h"
#include "engine/World.h"
#include "game/GameManager.h"
#include "game/SplashCanvas.h"
#include "platform/DataFolder.h"
#include "platform/Device.h"
#include "platform/Settings.h"
#include "platform/http/FakeClient.h"
#include "platform/social/FakeSocialLogin.h"
#include "server/ClientServerManager.h"
#include "server/ErrorReporting.h"
#include "services/social/SocialServices.h"
#include "support/TempFolder.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Game::Testing {

using Engine::SceneObject;
using Engine::World;

// A sign-in answer carrying the player 7 with `token` and a dictionary stamp.
inline std::string JoinAnswer(const std::string& token = "token-7") {
    // The token is pasted into the JSON text as it is, so it must not contain quotes or
    // backslashes. The default section carries a title because a section with a blank title is
    // passed over on refresh.
    return R"({"status":"success","payload":{"token":")" + token +
           R"(","user":{"id":7,"udid":"device-1","soft_currency":10},)"
           R"("screens":{"default":{"title":"HOME_TITLE","story":{"id":1,"title":"Signal","chapter":"One"}}},)"
           R"("config":{"app":{"localisationUpdatedAt":"2026-01-01 00:00:00"}}}})";
}

// Counts the network-error notices.
struct CountingNotice final : Api::NetworkErrorNotice {
    int shown = 0;
    // Both texts are dropped; tests compare the count before and after a call.
    void NewNetworkError(const std::string&, const std::string&) override { ++shown; }
};

class GameTest : public UI::Testing::UiTest {
protected:
    // The base set-up has to come first, because the hook, the message box and the manager are all
    // added to the world it prepares.
    void SetUp() override {
        UiTest::SetUp();
        http = std::make_unique<Platform::Http::FakeClient>();
        facebook = std::make_unique<Platform::Social::FakeSocialLogin>();
        notice.shown = 0;
        reports.clear();
        opened.clear();
        dictionaryDownloads = 0;
        settings = std::make_unique<Platform::Settings>(folder.Path() / "settings");
        data = std::make_unique<Platform::DataFolder>(folder.Path() / "data");
        // Emptied before the fields are filled, so a field not set below holds its default and not
        // a value from an earlier test.
        Helpers::Host() = {};
        Helpers::Host().settings = settings.get();
        Helpers::Host().dataFolder = data.get();
        Helpers::Host().packagedRoot = ORVANTA_TEST_ASSETS_DIR;
        // Answers inside the call itself, with whatever `dictionaryAnswer` holds at that moment. A
        // test can set the member at any time before the download starts.
        Helpers::Host().downloadDictionary = [this](std::string,
                                                    std::function<void(std::optional<std::string>)> answer) {
            ++dictionaryDownloads;
            answer(dictionaryAnswer);
        };
        Api::ClientServerManager::Instance().Setup({.http = http.get(), .networkError = &notice});
        // The callback captures the fixture, so its id is kept and TearDown removes it before the
        // client is destroyed.
        pollHook = World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http->Poll(); });
        Api::ErrorReporting::Install(
            {.onReport = [this](const std::string& text) { reports.push_back(text); }});
        Services::SocialServices() = {.facebook = facebook.get()};
        UI::Services().openUrl = [this](const std::string& url) { opened.push_back(url); };
        MakeMessageBox();
        SceneObject* object = World::CreateObject("GameManager");
        manager = object->AddComponent<GameManager>();
        // The manager's data uses the same settings and folder objects as the host above, so both
        // sides see one store.
        manager->Setup({.gameData = {.settings = settings.get(), .dataFolder = data.get()}});
        SplashCanvas::Connections() = {.deviceId = [] { return std::string("device-1"); }};
    }
    // The hook goes first because it uses `http`. The globals cleared afterwards hold pointers
    // into this fixture or callbacks capturing it, and its members are destroyed only after this
    // method returns.
    void TearDown() override {
        World::RemovePhaseHook(pollHook);
        UiTest::TearDown();
        SplashCanvas::Connections() = {};
        Services::SocialServices() = {};
        Api::ErrorReporting::Install({});
        Helpers::Host() = {};
    }

    // The splash screen as its layout builds it: an inactive screen with the version text and the bar.
    SplashCanvas* MakeSplash() {
        // The splash is a root object of its own, not a child of the fixture's canvas, and
        // therefore brings its own Canvas and CanvasGroup.
        SceneObject* root = World::CreateObject("Splash-Canvas");
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>();
        root->AddComponent<Engine::CanvasGroup>();
        SceneObject* panel = root->CreateChild("Content");
        panel->AddComponent<Engine::RectTransform>()->Stretch();
        Engine::Text* version = AddText(panel, "Version");
        SceneObject* bar = panel->CreateChild("Bar");
        bar->AddComponent<Engine::RectTransform>();
        auto* image = bar->AddComponent<Engine::Image>();
        auto* splash = root->AddComponent<SplashCanvas>();
        // These two references are assigned by hand after the component is added, so a test must
        // not run a frame before this method has returned.
        splash->txtVersion = version;
        splash->imgProgressBar = image;
        return splash;
    }

    // The sign-in requests sent so far.
    std::vector<Platform::Http::Request> JoinRequests() const {
        // Matches on the end of the address, so the server part does not matter. The result holds
        // copies in sending order.
        std::vector<Platform::Http::Request> joins;
        for (const auto& request : http->Sent()) {
            if (request.url.ends_with("auth/join")) {
                joins.push_back(request);
            }
        }
        return joins;
    }
    // Scripts an answer for sign-in requests only, using the same address ending as JoinRequests.
    // `uses` is passed on to the fake client unchanged.
    void AnswerJoin(Platform::Http::FakeAnswer answer, int uses = -1) {
        http->Answer([](const Platform::Http::Request& r) { return r.url.ends_with("auth/join"); },
                     std::move(answer), uses);
    }

    // Declared before the settings and the data folder, since members are destroyed in reverse
    // order: both objects that work inside the folder are gone before the folder itself is.
    Orvanta::Testing::TempFolder folder{"orvanta-game"};
    std::unique_ptr<Platform::Settings> settings;
    std::unique_ptr<Platform::DataFolder> data;
    std::unique_ptr<Platform::Http::FakeClient> http;
    CountingNotice notice;
    std::unique_ptr<Platform::Social::FakeSocialLogin> facebook;
    Engine::HookId pollHook = 0;
    GameManager* manager = nullptr;
    std::optional<std::string> dictionaryAnswer;  // nullopt: every download fails
    int dictionaryDownloads = 0;
    std::vector<std::string> reports;
    std::vector<std::string> opened;
};

}  // namespace Orvanta::Game::Testing
