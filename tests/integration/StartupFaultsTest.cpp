// The game's start-up (headless, on the fixed-step clock) against a reference server on loopback that
// injects faults: a sign-in answered 503 until the pipeline gives up, a dictionary that cannot be
// downloaded, no server at all. Every case ends on the home page, or asks whether to try again and gets
// there once the server answers; nothing the game wrote before is lost.
//
// The configuration is built once per process, so each case needs a process of its own (CTest runs every
// case on its own).

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "GameWiring.h"
#include "app/GameData.h"
#include "content/LocalizationManager.h"
#include "devserver/DevServer.h"
#include "engine/World.h"
#include "json/Json.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "support/TempFolder.h"
#include "ui/BackStackManager.h"
#include "ui/MessageBoxScreen.h"

namespace Orvanta::Desktop {
namespace {

using Engine::World;
using UI::MessageBoxScreen;

constexpr const char* RETRY_QUESTION = "We could not reach the server. Try again?";

class StartupFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        GameWiring::RegisterComponents();
    }
    void TearDown() override {
        wiring.reset();
        World::Reset();
        admin.reset();
        server.reset();
    }

    // The reference server with its admin interface, on `port` (0: any free one), keeping its players in
    // the test's folder so that a restarted server knows them.
    void StartServer(int port = 0) {
        DevServer::Options options;
        options.admin = true;
        options.port = port;
        options.db = root / "server" / "players.sqlite";
        options.translations = translations;
        server = std::make_unique<DevServer::Server>(options);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
        admin = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }
    void Fault(const Json::Ordered& fault) {
        auto answer = admin->Post("/admin/faults", fault.dump(), "application/json");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    }
    void StartGame(const std::string& apiBase) {
        GameWiringOptions game{.serverUrl = apiBase};
        game.folders = GameFolders::Inside(root / "game");
        game.headless = true;
        wiring = std::make_unique<GameWiring>(game);
        std::string error;
        ASSERT_TRUE(wiring->Start(error)) << error;
    }
    void StopGame() {
        wiring.reset();
        World::Reset();
        GameWiring::RegisterComponents();
    }

    // Frames on the fixed-step clock until `done`, giving the loopback server a moment between frames.
    bool RunUntil(const std::function<bool()>& done, int frames = 6000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int frame = 0; frame < frames && std::chrono::steady_clock::now() < deadline; ++frame) {
            if (done()) {
                return true;
            }
            World::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
    static bool OnTheHomePage() {
        Screens::BookDisplayScreen* home = Screens::BookDisplayScreen::Instance();
        return home != nullptr && UI::BackStackManager::Instance().PeekScene() == home &&
               !home->IsAnimating();
    }
    static bool AskedToRetry() {
        MessageBoxScreen* box = MessageBoxScreen::Instance();
        return box != nullptr && box->PopupState() && box->txtMessage->GetText() == RETRY_QUESTION;
    }
    // Every file of the game's folder with its content, the server's own files aside.
    std::map<std::string, std::string> GameFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "game")) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                files[std::filesystem::relative(entry.path(), root).string()] = text.str();
            }
        }
        return files;
    }

    Testing::TempFolder folder{"orvanta-startup"};
    const std::filesystem::path& root = folder.Path();
    std::filesystem::path translations;  // the server's dictionaries; empty: the repository's
    std::unique_ptr<DevServer::Server> server;
    std::unique_ptr<httplib::Client> admin;
    std::unique_ptr<GameWiring> wiring;
};

TEST_F(StartupFaultsTest, ASignInAnswered503UntilThePipelineGivesUpAsksAndThenSucceeds) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The first sending and its five re-sends.
    ASSERT_NO_FATAL_FAILURE(Fault({{"method", "POST"},
                                   {"path", "/api/v1/auth/join"},
                                   {"times", 6},
                                   {"kind", "status"},
                                   {"status", 503}}));
    ASSERT_NO_FATAL_FAILURE(StartGame(server->ApiBase()));
    ASSERT_TRUE(RunUntil(AskedToRetry, 60 * 60));
    EXPECT_FALSE(wiring->LoggedIn());
    EXPECT_FALSE(wiring->GameLoaded());

    MessageBoxScreen::Instance()->OnYesClickEvent();
    ASSERT_TRUE(RunUntil(OnTheHomePage));
    EXPECT_TRUE(wiring->LoggedIn());
    EXPECT_TRUE(wiring->GameLoaded());
}

TEST_F(StartupFaultsTest, ADictionaryThatCannotBeDownloadedFallsBackToThePackagedOne) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(Fault({{"method", "GET"},
                                   {"path", "/api/v1/translations/"},
                                   {"times", 100},
                                   {"kind", "status"},
                                   {"status", 500}}));
    ASSERT_NO_FATAL_FAILURE(StartGame(server->ApiBase()));
    ASSERT_TRUE(RunUntil(OnTheHomePage, 60 * 60));
    EXPECT_TRUE(wiring->DictionaryLoaded());
    // The packaged English text, with the server's override applied on top.
    const auto& localization = Localization::LocalizationManager::Instance();
    EXPECT_EQ(localization.GetValueForKey("READ_BUTTON"), "Read");
    EXPECT_EQ(localization.GetValueForKey("SERVER_NAME"), "Orvanta development server");
}

TEST_F(StartupFaultsTest, NoServerAsksToRetryKeepsTheFilesAndSignsInOnceTheServerIsBack) {
    // A first start writes the settings, the device identifier and the downloaded dictionary.
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const int port = server->Port();
    const std::string apiBase = server->ApiBase();
    ASSERT_NO_FATAL_FAILURE(StartGame(apiBase));
    ASSERT_TRUE(RunUntil(OnTheHomePage));
    const std::string udid = wiring->Game().User->UDID.value_or("");
    ASSERT_FALSE(udid.empty());
    StopGame();
    const auto before = GameFiles();
    ASSERT_FALSE(before.empty());

    // Then the server is gone.
    admin.reset();
    server.reset();
    ASSERT_NO_FATAL_FAILURE(StartGame(apiBase));
    ASSERT_TRUE(RunUntil(AskedToRetry, 60 * 60));
    EXPECT_FALSE(wiring->LoggedIn());
    const auto after = GameFiles();
    for (const auto& [file, content] : before) {
        ASSERT_TRUE(after.contains(file)) << file << " was lost";
        // The settings count the starts; the analytics record only grows.
        if (file.find("settings") == std::string::npos) {
            EXPECT_TRUE(after.at(file).starts_with(content)) << file << " was rewritten";
        }
    }

    // Back again on the same address: the retry signs the same player in.
    ASSERT_NO_FATAL_FAILURE(StartServer(port));
    MessageBoxScreen::Instance()->OnYesClickEvent();
    ASSERT_TRUE(RunUntil(OnTheHomePage));
    EXPECT_EQ(wiring->Game().User->UDID.value_or(""), udid);
}

TEST_F(StartupFaultsTest, ADictionaryChangedOnTheServerIsDownloadedAtTheNextStart) {
    // Every language's dictionary of the server says `text` for the read button, written at `at`.
    translations = root / "dictionaries";
    std::filesystem::create_directories(translations);
    const auto publish = [&](const std::string& text, std::filesystem::file_time_type at) {
        for (const char* locale : {"en-US", "fr-FR", "de-DE", "es-ES", "it-IT", "pt-PT", "ru-RU"}) {
            const std::filesystem::path file = translations / (std::string(locale) + ".json");
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                << Json::Ordered{{"READ_BUTTON", text}}.dump();
            std::filesystem::last_write_time(file, at);
        }
    };
    const auto now = std::filesystem::file_time_type::clock::now();
    publish("Read on", now - std::chrono::hours(1));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(StartGame(server->ApiBase()));
    ASSERT_TRUE(RunUntil(OnTheHomePage));
    EXPECT_EQ(Localization::LocalizationManager::Instance().GetValueForKey("READ_BUTTON"), "Read on");
    StopGame();

    // The game holds that dictionary; the server's changes, and the next start brings the new one.
    publish("Read more", now);
    ASSERT_NO_FATAL_FAILURE(StartGame(server->ApiBase()));
    ASSERT_TRUE(RunUntil(OnTheHomePage));
    EXPECT_EQ(Localization::LocalizationManager::Instance().GetValueForKey("READ_BUTTON"), "Read more");
}

}  // namespace
}  // namespace Orvanta::Desktop
