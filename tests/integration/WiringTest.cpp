// The game's start-up on the embedded reference server, headless (no window, only the world on the
// fixed-step clock): sign-in, dictionary, folders, no bearer token on disk, and the example chapter's first
// step on screen.
//
// The configuration is built once per process, so each case needs a process of its own (CTest runs every
// case on its own; run the program by hand with --gtest_filter for one case).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "GameWiring.h"
#include "app/GameData.h"
#include "app/UserProfile.h"
#include "content/AssetCache.h"
#include "engine/World.h"
#include "json/Log.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "story_views/chat/ChatStoryView.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/BackStackManager.h"

namespace Orvanta::Desktop {
namespace {

using Engine::World;

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-wiring-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        World::Reset();
        GameWiring::RegisterComponents();
    }
    void TearDown() override {
        wiring.reset();
        World::Reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void StartGame(GameWiringOptions options) {
        if (options.folders.roots.empty()) {
            options.folders = GameFolders::Inside(root / "game");
        }
        options.headless = true;
        wiring = std::make_unique<GameWiring>(options);
        std::string error;
        ASSERT_TRUE(wiring->Start(error)) << error;
    }

    // Frames on the fixed-step clock until `done`, giving the loopback server a moment between frames;
    // bounded both in frames and in wall time.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int frame = 0; frame < 20000 && std::chrono::steady_clock::now() < deadline; ++frame) {
            if (done()) {
                return true;
            }
            World::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Every file below `folder` that contains `secret`.
    static std::vector<std::string> FilesContaining(const std::filesystem::path& folder,
                                                    const std::string& secret) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find(secret) != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    std::filesystem::path root;
    std::unique_ptr<GameWiring> wiring;
};

TEST_F(WiringTest, SignsInLoadsTheDictionaryAndKeepsTheTokenOffTheDisk) {
    Log::Capture log;
    ASSERT_NO_FATAL_FAILURE(StartGame({}));
    ASSERT_TRUE(RunUntil([&] { return wiring->JoinAnswered() && wiring->DictionaryLoaded(); }));

    ASSERT_TRUE(wiring->LoggedIn());
    const std::string token = wiring->Game().User->AuthToken.value_or("");
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(wiring->DictionaryLoaded());
    EXPECT_EQ(wiring->ApiBase().rfind("http://127.0.0.1:", 0), 0U) << wiring->ApiBase();

    EXPECT_TRUE(std::filesystem::is_directory(root / "game" / "settings"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "game" / "data"));
    EXPECT_EQ(wiring->SettingsDir(), root / "game" / "settings");
    EXPECT_EQ(wiring->DataDir(), root / "game" / "data");
    // The stored settings were written (the start count) and the device identifier kept beside them.
    EXPECT_FALSE(std::filesystem::is_empty(root / "game" / "settings"));

    // A few more frames for any write the answers started, then nothing on disk carries the token.
    World::RunFrames(10);
    EXPECT_TRUE(FilesContaining(root, token).empty());
    EXPECT_TRUE(FilesContaining(root, "Bearer").empty());
    for (const Log::Entry& entry : log.Entries()) {
        EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
    }
}

TEST_F(WiringTest, TheEmbeddedServerKeepsItsPlayersInTheDataFolder) {
    ASSERT_NO_FATAL_FAILURE(StartGame({}));
    ASSERT_TRUE(RunUntil([&] { return wiring->JoinAnswered(); }));
    ASSERT_TRUE(wiring->LoggedIn());
    // The next start on the same folder finds the same account, its progress and what it bought.
    const std::filesystem::path db = root / "game" / "server" / "players.sqlite";
    ASSERT_TRUE(std::filesystem::is_regular_file(db));
    const std::string udid = wiring->Game().User->UDID.value_or("");
    ASSERT_FALSE(udid.empty());
    EXPECT_FALSE(FilesContaining(root / "game" / "server", udid).empty());
}

TEST_F(WiringTest, OnTheDesktopEachKindOfFileGoesToItsOwnFolder) {
    const std::filesystem::path home = root / "home";
    ASSERT_NO_FATAL_FAILURE(StartGame({.folders = GameFolders::ForDesktop({}, home)}));
    ASSERT_TRUE(RunUntil([&] { return wiring->JoinAnswered() && wiring->DictionaryLoaded(); }));
    ASSERT_TRUE(wiring->LoggedIn());

    EXPECT_FALSE(std::filesystem::is_empty(home / ".config/orvanta")) << "the settings and the device id";
    EXPECT_TRUE(std::filesystem::is_regular_file(home / ".local/share/orvanta/server/players.sqlite"));
    EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/orvanta/data"));
    // The asset cache keeps its index in the cache folder, not with the saved progress.
    Helpers::AssetCache::Instance().SaveDB();
    EXPECT_TRUE(std::filesystem::is_regular_file(home / ".cache/orvanta/res2/cached_files"));
    EXPECT_FALSE(std::filesystem::exists(home / ".local/share/orvanta/data/res2/cached_files"));
    EXPECT_EQ(wiring->CacheDir(), home / ".cache/orvanta");
}

TEST_F(WiringTest, ExampleModeShowsTheFirstStepOfThePackagedChapter) {
    ASSERT_NO_FATAL_FAILURE(StartGame({.example = true}));
    ASSERT_TRUE(RunUntil([&] { return wiring->GameLoaded(); }));
    ASSERT_TRUE(wiring->LoggedIn());

    Story::StoryPlayer* player = Story::StoryPlayer::Instance();
    ASSERT_NE(player, nullptr);
    // The launcher signs in itself, waits three seconds after that answer, then hands the chapter over.
    ASSERT_TRUE(RunUntil([&] { return player->Parser() != nullptr; }));
    World::RunFor(2);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, Story::StoryViewState::BubbleType::Narrative);
    auto* chat = dynamic_cast<Story::ChatStoryView*>(player->currentStoryView.Get());
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(player->GetSceneObject().ActiveInHierarchy());
    EXPECT_FALSE(chat->Messages().empty());
}

TEST_F(WiringTest, StoryModeOpensTheChapterTitleThenPlaysTheFetchedChapter) {
    ASSERT_NO_FATAL_FAILURE(StartGame({.storyId = 1}));
    ASSERT_TRUE(RunUntil([&] { return wiring->GameLoaded(); }));
    ASSERT_TRUE(wiring->LoggedIn());
    Story::ChapterTitleCanvas* title = Story::ChapterTitleCanvas::Instance();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->currentGameId, 1);

    // The chapter arrives, its pictures download from the server, then the player takes the screen's place.
    Story::StoryPlayer* player = Story::StoryPlayer::Instance();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(RunUntil(
        [&] { return player->Parser() != nullptr && player->GetSceneObject().ActiveInHierarchy(); }));
    World::RunFor(2);
    EXPECT_NE(dynamic_cast<Story::ChatStoryView*>(player->currentStoryView.Get()), nullptr);
}

TEST_F(WiringTest, APaidPickTheServerRefusesHandsItsPriceBackAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartGame({.storyId = 1}));
    Story::StoryPlayer* player = Story::StoryPlayer::Instance();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(RunUntil(
        [&] { return player->Parser() != nullptr && player->GetSceneObject().ActiveInHierarchy(); }));
    World::RunFor(1);
    UserProfile& user = *wiring->Game().User;
    const int balance = user.Balance(CurrencyType::HARD);
    const std::string position = player->Parser()->BuildSavedJson(0);

    // The option's bubble takes the price off, then asks for an answer the server does not know.
    Log::Capture log;
    user.SetBalance(CurrencyType::HARD, balance - 5);
    bool completed = false;
    player->ProcessChoice(999, 5, [&] { completed = true; });
    ASSERT_TRUE(RunUntil([&] { return user.Balance(CurrencyType::HARD) == balance; }));
    EXPECT_TRUE(log.Contains(Log::Level::Error, "CHOICE_NOT_FOUND"))
        << "the server's answer reached the player";
    EXPECT_FALSE(log.Contains(Log::Level::Info, "Retrying.. => "));
    EXPECT_FALSE(completed);
    EXPECT_EQ(player->Parser()->BuildSavedJson(0), position);
    World::RunFrames(2);
    EXPECT_FALSE(wiring->WaitsForServer());
}

TEST_F(WiringTest, AStoryThatDoesNotExistSaysSoAndLeadsBackHome) {
    ASSERT_NO_FATAL_FAILURE(StartGame({.storyId = 99}));
    ASSERT_TRUE(RunUntil([&] { return wiring->GameLoaded(); }));
    Story::ChapterTitleCanvas* title = Story::ChapterTitleCanvas::Instance();
    ASSERT_NE(title, nullptr);
    Log::Capture log;
    ASSERT_TRUE(RunUntil([&] { return title->IsFailureShown(); }));
    // The server refuses at once with its error list, which reaches the screen: nothing is sent again.
    EXPECT_EQ(title->txtFailure->GetText(), "This story is not available.");
    EXPECT_FALSE(log.Contains(Log::Level::Info, "Retrying.. => "));
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), title);

    title->OnFailureBackClickEvent();
    Screens::BookDisplayScreen* home = Screens::BookDisplayScreen::Instance();
    ASSERT_TRUE(RunUntil([&] { return UI::BackStackManager::Instance().PeekScene() == home; }));
    EXPECT_EQ(UI::BackStackManager::Instance().SceneCount(), 1U);
}

}  // namespace
}  // namespace Orvanta::Desktop
