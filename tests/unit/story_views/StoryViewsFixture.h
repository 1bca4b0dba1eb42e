/*
 * Drives a StoryPlayer from a JSON chapter and records what it asks of the server, the account,
 * the picture loader and the screen hooks. SetUp points the process-wide service set at members of
 * the running test, and TearDown empties it again before those members die. A test calls
 * MakePlayer first and Start second; after that the player pushes steps into the two views, and
 * each view answers with a callback that asks the player for the next step. The doubles hold back
 * their answers: a test picks a stored callback and runs it, so it decides the order in which
 * replies and pictures arrive.
 */
#pragma once
// Story player and view tests start from an empty world on the fixed-step clock, with scripted doubles for
// the server, the account and the picture batch, and a data folder of their own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ActionEvents.h"
#include "content/ReadingComfort.h"
#include "engine/Task.h"
#include "engine/World.h"
#include "json/Json.h"
#include "platform/DataFolder.h"
#include "platform/Haptics.h"
#include "story_views/StoryServices.h"
#include "story_views/framework/AbstractBubbleView.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/player/StoryPlayer.h"
#include "ui/UiServices.h"

namespace Orvanta::Story::Testing {

using Engine::SceneObject;
using Engine::World;
using BubbleType = StoryViewState::BubbleType;
using StoryMode = StoryViewState::StoryMode;
using PlanMode = StoryViewState::PlanMode;

// The chapter most player and view tests play: Cafe: One, Two, a pick (free 1, paid 2 for 5), Three; then
// Street, a new sequence with an SMS plan: Four, Five (ends the chapter). `mode` is the chapter's mode,
// `assets` the document's "assets" object.
inline std::string TwoSequenceChapter(const std::string& mode, const std::string& assets) {
    // MODE and ASSETS are placeholders filled in below. The paid pick carries its price in a
    // purchase action, and dialog_num 0 in the saved chapter puts the player at the start.
    std::string text = R"({
  "scenario": {"sequences": [
    {"title": "Cafe", "plans": [{"dialogs": [
      {"type": "narrative", "display": [{"text": "One"}]},
      {"type": "actor", "name": "Max", "display": [{"text": "Two"}]},
      {"type": "me", "display": [{"text": "Free", "choice": 1},
        {"text": "Paid", "choice": 2, "onclick": [{"action": "purchase", "params": {"value": 5}}]}]},
      {"type": "narrative", "display": [{"text": "Three"}]}]}]},
    {"title": "Street", "plans": [{"mode": "sms", "dialogs": [
      {"type": "me", "display": [{"text": "Four"}]},
      {"type": "narrative", "display": [{"text": "Five", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]},
  "infos": {"userData": {"game_id": 12,
    "chapters": [{"chapter_slug": "ch-1", "sequence_num": 1, "plan_num": 1, "dialog_num": 0}],
    "choices": [], "inputs": {}}},
  "chapter": {"id": 345, "slug": "ch-1", "mode": "MODE"},
  "assets": ASSETS
})";
    // The search is case-sensitive, so it skips the lower-case "mode" keys and hits the
    // placeholder inside quotes. `mode` is therefore a bare word such as chat.
    text.replace(text.find("MODE"), 4, mode);
    // This placeholder has no quotes around it, so `assets` must be a complete JSON value, at
    // least {}. It goes in last, so text inside `assets` is not searched for MODE.
    text.replace(text.find("ASSETS"), 6, assets);
    return text;
}

// Writes down each request and keeps its callbacks without running them. A test that wants a reply
// calls answer or noAnswer on the recorded entry.
class FakeServer final : public StoryServerGateway {
public:
    struct Call {
        std::string kind;  // "save", "choice", "media", "wear", "outfit", "join"
        // Stays 0 for "outfit" and "join", whose requests carry no game id.
        int gameId = 0;
        int second = 0;  // leave for saves, chapter id for unlocks
        // Saves pass their own method through; the other kinds get a fixed PUT or POST here.
        std::string method;
        std::string body;
        ServerAnswer answer;
        // Left at its default for "save" and "join", which are given no such callback.
        NoAnswer noAnswer;  // the unlock and wardrobe calls
    };
    // Set to false to play a user without a valid login.
    bool token = true;
    std::vector<Call> calls;

    bool IsAuthTokenOK() const override { return token; }
    void SaveStory(int gameId, int leave, const std::string& method, const std::string& body,
                   ServerAnswer answer) override {
        calls.push_back({"save", gameId, leave, method, body, std::move(answer)});
    }
    void UnlockChoice(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                      NoAnswer noAnswer) override {
        calls.push_back({"choice", gameId, chapterId, "PUT", body, std::move(answer), std::move(noAnswer)});
    }
    void UnlockMedia(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                     NoAnswer noAnswer) override {
        calls.push_back({"media", gameId, chapterId, "PUT", body, std::move(answer), std::move(noAnswer)});
    }
    void UnlockWear(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                    NoAnswer noAnswer) override {
        calls.push_back({"wear", gameId, chapterId, "PUT", body, std::move(answer), std::move(noAnswer)});
    }
    void SaveWear(const std::string& body, ServerAnswer answer, NoAnswer noAnswer) override {
        calls.push_back({"outfit", 0, 0, "PUT", body, std::move(answer), std::move(noAnswer)});
    }
    void Join(const std::string& body, ServerAnswer answer) override {
        calls.push_back({"join", 0, 0, "POST", body, std::move(answer)});
    }
    // Returns copies in call order. Running an answer may cause a further request, which can move
    // the entries of `calls` in memory; a callback held in a copy is not disturbed by that.
    std::vector<Call> Of(const std::string& kind) const {
        std::vector<Call> out;
        for (const Call& c : calls) {
            if (c.kind == kind) {
                out.push_back(c);
            }
        }
        return out;
    }
};

class FakeAccount final : public StoryAccount {
public:
    int soft = 10;
    int hard = 10;
    std::vector<Json::Value> updates;
    // Any type other than HARD reads the soft balance, and SetBalance splits the types the same
    // way.
    int Balance(CurrencyType type) const override { return type == CurrencyType::HARD ? hard : soft; }
    void SetBalance(CurrencyType type, int amount) override {
        (type == CurrencyType::HARD ? hard : soft) = amount;
    }
    void UpdateUser(const Json::Value& user) override {
        updates.push_back(user);
        // The present balance is handed in as the fallback, for a user object that names just one
        // of the currencies.
        hard = Json::ReadInt(user, "hard_currency", hard);
        soft = Json::ReadInt(user, "soft_currency", soft);
    }
};

class FakeLoader final : public StoryAssetLoader {
public:
    std::vector<std::vector<std::string>> batches;
    // Holds the callback of the latest batch; a further LoadPictures call replaces it, while
    // `batches` keeps the addresses of them all.
    std::function<void(bool)> finished;
    // The progress callback is dropped, so no download progress is reported in these tests.
    void LoadPictures(const std::vector<std::string>& urls, std::function<void(bool)> done,
                      Progress) override {
        batches.push_back(urls);
        finished = std::move(done);
    }
};

// A view that shows steps through the framework and moves on as the classic view does: every completion
// sets up the next step.
class TestStoryView : public Engine::Cloneable<TestStoryView, AbstractStoryView> {
public:
    // MakePlayer changes this for the chat view before the player is initialised, because Init and
    // Mode both read it.
    StoryMode mode = StoryMode::Classic;
    int inits = 0;
    int cleared = 0;
    int ended = 0;
    int closed = 0;
    int taps = 0;
    // Length of the history at the last Init; stays 0 in classic mode or when no player is linked.
    size_t historySize = 0;
    // Copies of the steps in the order they were shown, so the last entry is the step now on
    // screen.
    std::vector<StoryViewState> shown;

    StoryMode Mode() const override { return mode; }
    void Init() override {
        ++inits;
        CollectSubViews();
        if (mode == StoryMode::Chat && storyPlayer.Get()) {
            historySize = storyPlayer->FetchHistory().size();
        }
    }
    // The lambda runs as part of the framework's update, so `shown` grows when the framework gets
    // to the step and not when the player asks for it.
    void UpdateSubViews(const StoryViewState& state) override {
        StartUpdate(state, [this](const StoryViewState& s) {
            shown.push_back(s);
            // Plain choices and input wait for their own answer, and vibration and shaking steps
            // take no tap either. Direction and inventory steps are not in the list, so this view
            // still takes taps on them.
            isTapable = s.bubbleType != BubbleType::ChoicesNormal &&
                        s.bubbleType != BubbleType::InputDialog && s.bubbleType != BubbleType::Vibrations &&
                        s.bubbleType != BubbleType::Shaking;
        });
    }
    void HandleEndOfChapter() override { ++ended; }
    void ProcessTap() override {
        ++taps;
        storyPlayer->ProcessTap(Next());
    }
    void ProcessInput(const std::string& value) override { storyPlayer->ProcessInput(value, Next()); }
    // The option's text is ignored; the player is given the number and the price.
    void ProcessChoice(int64_t choice, int cost, const std::string&) override {
        storyPlayer->ProcessChoice(choice, cost, Next());
    }
    void ProcessInventory(int64_t choice) override { storyPlayer->ProcessInventory(choice, Next()); }
    void ProcessWear(const std::string& assetJson) override { storyPlayer->ProcessWear(assetJson, Next()); }
    void ClearMessages() override { ++cleared; }
    void OnGamePlayClosed() override { ++closed; }
    using AbstractStoryView::SubViews;

private:
    // The callback holds a handle to the player instead of the view itself, so it can run after
    // the view is gone. The handle is tested at the time of the call, since a reply may come after
    // the world was reset.
    std::function<void()> Next() {
        Engine::Handle<StoryPlayer> player = storyPlayer;
        return [player] {
            if (player.Get()) {
                player->SetupScene();
            }
        };
    }
};

// A sub-view that takes `seconds` to hide and to show and notes each start and end in a journal.
class TestSubView : public Engine::Cloneable<TestSubView, AbstractSubView> {
public:
    // Owned by the test and shared by several sub-views, so that their order against each other
    // can be read from one list. Null means no notes.
    std::vector<std::string>* journal = nullptr;
    double seconds = 0.1;
    int inits = 0;

    void Init() override { ++inits; }
    Engine::Task<void> Show(const StoryViewState&) override { return Step("show"); }
    Engine::Task<void> Hide(const StoryViewState&) override { return Step("hide"); }

private:
    // `what` is taken by value because it is read again after the wait. A reference would point at
    // the temporary string made from "show" or "hide", which is gone by then. With sort order 2 a
    // hide notes "hide2", waits `seconds`, then notes "hide2.end".
    Engine::Task<void> Step(std::string what) {
        Note(what + std::to_string(SortOrder()));
        co_await Engine::Delay(seconds);
        Note(what + std::to_string(SortOrder()) + ".end");
    }
    void Note(const std::string& line) {
        if (journal) {
            journal->push_back(line);
        }
    }
};

class StoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // World, events and comfort settings are process-wide, so they are cleared here as well as
        // in TearDown; a test does not depend on how the one before it ended.
        World::Reset();
        ActionEvents::ClearAll();
        Helpers::ReadingComfort::ResetForTests();
        // The process id keeps test programs running at the same time apart, and the test name
        // separates the tests within one program.
        root = std::filesystem::temp_directory_path() /
               ("orvanta-story-views-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left; a folder that
        // does not exist is no error.
        std::filesystem::remove_all(root);
        folder = std::make_unique<Platform::DataFolder>(root);
        // Starting from an empty set leaves the services not named below at their defaults.
        Services() = StoryServicesSet{};
        Services().server = &server;
        Services().account = &account;
        Services().assets = &loader;
        Services().dataFolder = folder.get();
        Services().haptics = &haptics;
        Services().popPlayerScreen = [this] { ++pops; };
        Services().networkErrorNotice = [this] { ++networkNotices; };
        UI::Services().buttonSound = [this] { ++sounds; };
        ActionEvents::OnCurrencyAmountUpdated.Add([this] { ++currencyEvents; });
    }
    void TearDown() override {
        // The world goes first, so objects that reach for a service while being destroyed still
        // find the doubles. Only then are the services unlinked and the folder deleted.
        World::Reset();
        ActionEvents::ClearAll();
        Helpers::ReadingComfort::ResetForTests();
        Services() = StoryServicesSet{};
        UI::Services() = UI::UiServices{};
        std::filesystem::remove_all(root);
    }

    // The story screen: a player with a classic and a chat view, each with no sub-views.
    StoryPlayer* MakePlayer() {
        // The world owns what is built here; the fixture's raw pointers are good until the next
        // World::Reset.
        SceneObject* screen = World::CreateObject("StoryPlayer");
        player = screen->AddComponent<StoryPlayer>();
        SceneObject* cover = screen->CreateChild("Black");
        cover->AddComponent<Engine::RectTransform>();
        player->blackTransition = cover->AddComponent<Engine::Image>();
        classic = screen->CreateChild("Classic")->AddComponent<TestStoryView>();
        chat = screen->CreateChild("Chat")->AddComponent<TestStoryView>();
        chat->mode = StoryMode::Chat;
        return player;
    }
    // The screen stack shows the player once its pictures are ready.
    void ShowPlayer() { player->GetSceneObject().SetActive(true); }

    // Init with the document and let the pictures arrive; then the first step as the title screen does.
    void Start(const std::string& document) {
        // The parse result is used without a check, so the document must be valid JSON. Key order
        // is kept by the Ordered variant.
        player->Init(
            *Json::Parse<Json::Ordered>(document), [this] { ++ready; }, nullptr);
        // A document without pictures may request no batch, and then there is no callback to run.
        if (loader.finished) {
            loader.finished(true);
        }
        ShowPlayer();
        player->SetupScene();
        // Gives the update started by SetupScene frames to run in before the test looks at the
        // views.
        World::RunFrames(2);
    }

    std::optional<std::string> LocalSave() const { return folder->ReadText(StoryPlayer::LOCAL_SAVE_PATH); }
    // For calls with a JSON body; the parse result is not checked.
    static Json::Value Body(const FakeServer::Call& call) { return *Json::Parse(call.body); }

    std::filesystem::path root;
    std::unique_ptr<Platform::DataFolder> folder;
    FakeServer server;
    FakeAccount account;
    FakeLoader loader;
    Platform::RecordingHaptics haptics;
    // These three are null until MakePlayer runs, so Start must come after it.
    StoryPlayer* player = nullptr;
    TestStoryView* classic = nullptr;
    TestStoryView* chat = nullptr;
    int pops = 0;
    int sounds = 0;
    // Counts runs of the ready callback that Start hands to Init.
    int ready = 0;
    int currencyEvents = 0;
    int networkNotices = 0;
};

}  // namespace Orvanta::Story::Testing
