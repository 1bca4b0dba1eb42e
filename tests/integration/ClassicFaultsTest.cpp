// A classic chapter with bad content, played by the game (headless, on the fixed-step clock) against a
// reference server on loopback that serves it and injects faults into the wardrobe's unlock calls: every
// fault gives a logged error and a way on, and nothing is charged or saved wrongly.
//
// The configuration is built once per process, so each case needs a process of its own (CTest runs every
// case on its own).

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "GameWiring.h"
#include "app/GameData.h"
#include "devserver/DevServer.h"
#include "engine/World.h"
#include "engine/backend_sdl/SdlBackend.h"
#include "engine/render/Texture.h"
#include "json/Log.h"
#include "story_views/classic/ClassicStoryView.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/wardrobe/WardrobeViews.h"
#include "ui/MessageBoxScreen.h"

namespace Orvanta::Desktop {
namespace {

using Engine::World;
using Json::Ordered;
using UI::MessageBoxScreen;

// Story 1, "Faults": the hall's background is not on the server, the ghost's catalogue entry has no
// picture, the wardrobe has an empty category, a coat whose picture does not decode (10 coins), a plain
// coat (free) and a cap (5 coins).
constexpr const char* STORY = R"({"id": 1, "title": "Faults", "mode": "classic",
  "chapters": [{"id": 11, "slug": "faults", "title": "Faults", "file": "chapter-1.json"}],
  "assets": {
    "backgrounds": [{"id": "1", "title": "Hall", "asset": {"path_root": "images/", "files": [{"key": "day", "url": "missing.png"}]}}],
    "actors": [{"id": "1", "title": "Ghost", "asset": {"path_root": "images/", "files": []}}],
    "objects": [
      {"id": 5, "asset": {"path_root": "images/", "files": [{"key": "default", "url": "broken.png"}]}},
      {"id": 6, "asset": {"path_root": "images/", "files": [{"key": "default", "url": "coat.png"}]}},
      {"id": 7, "asset": {"path_root": "images/", "files": [{"key": "default", "url": "cap.png"}]}}],
    "avatar": {"base": ["images/body.png"], "asset": {"path_root": "images/", "files": {"default": "body.png"},
      "appearence": {"default": ["images/body.png"]}}}}})";

constexpr const char* CHAPTER =
    R"({"mode": "classic", "scenario": {"sequences": [{"title": "Hall", "variant": "day",
  "plans": [{"dialogs": [
    {"type": "actor", "id": "1", "name": "Ghost", "display": [{"text": "Boo."}]},
    {"type": "wear", "display": [
      {"title": "Shoes", "items": []},
      {"title": "Coat", "options": {"story_id": 1, "target": "avatar", "outfit": "default"}, "items": [
        {"id": 5, "variant": "broken", "currency": "soft", "amount": 10},
        {"id": 6, "variant": "plain", "currency": "soft", "amount": 0}]},
      {"title": "Hat", "items": [{"id": 7, "variant": "cap", "currency": "soft", "amount": 5}]}]},
    {"type": "narrative", "display": [{"text": "The end.", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]}})";

const Ordered UNLOCK_PATH = "/api/v1/games/1/chapters/11/unlock/wear";

class ClassicFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-classic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        const std::filesystem::path story = root / "content" / "01-faults";
        std::filesystem::create_directories(story / "images");
        std::ofstream(story / "story.json") << STORY;
        std::ofstream(story / "chapter-1.json") << CHAPTER;
        std::ofstream(story / "images" / "broken.png") << "this is not a picture";
        const std::filesystem::path art =
            std::filesystem::path(ORVANTA_TEST_STORIES_DIR) / "02-lantern-market";
        std::filesystem::copy_file(art / "characters" / "rowan_coat_navy.png", story / "images" / "coat.png");
        std::filesystem::copy_file(art / "images" / "item_bell.png", story / "images" / "cap.png");
        std::filesystem::copy_file(art / "characters" / "avatar_body.png", story / "images" / "body.png");

        DevServer::Options options;
        options.content = root / "content";
        options.admin = true;
        server = std::make_unique<DevServer::Server>(options);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
        admin = std::make_unique<httplib::Client>("127.0.0.1", server->Port());

        World::Reset();
        // The game's own picture decoder (without a window), so that a picture that does not decode is told
        // from one that does.
        Engine::SetImageDecoder(
            [](std::span<const uint8_t> bytes, Engine::DecodedImage& out, std::string& why) {
                return Engine::SdlBackend::Decode(bytes.data(), bytes.size(), out.width, out.height,
                                                  out.pixels, why);
            });
        GameWiring::RegisterComponents();
        GameWiringOptions game{.serverUrl = server->ApiBase(), .storyId = 1};
        game.folders = GameFolders::Inside(root / "game");
        game.headless = true;
        wiring = std::make_unique<GameWiring>(game);
        ASSERT_TRUE(wiring->Start(error)) << error;
    }
    void TearDown() override {
        wiring.reset();
        World::Reset();
        Engine::SetImageDecoder(nullptr);
        admin.reset();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Frames on the fixed-step clock until `done`, giving the loopback server a moment between frames.
    bool RunUntil(const std::function<bool()>& done, int frames = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        for (int frame = 0; frame < frames && std::chrono::steady_clock::now() < deadline; ++frame) {
            if (done()) {
                return true;
            }
            World::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void Wait(double seconds) {
        RunUntil([] { return false; }, static_cast<int>(seconds * 60));
    }
    Story::StoryPlayer* Player() const { return Story::StoryPlayer::Instance(); }
    const Story::StoryViewState* State() const {
        return Player() != nullptr && Player()->Parser() != nullptr ? &Player()->Parser()->GetCurrentState()
                                                                    : nullptr;
    }
    Story::WearBubbleView* Wardrobe() const {
        auto* view = dynamic_cast<Story::ClassicStoryView*>(Player()->currentStoryView.Get());
        return view != nullptr ? view->GetSceneObject().GetComponentInChildren<Story::WearBubbleView>()
                               : nullptr;
    }
    std::string Title() const { return Wardrobe()->typeWriterEffect->Whole(); }

    // Plays up to the wardrobe: the first line, then a tap.
    void OpenWardrobe() {
        ASSERT_TRUE(RunUntil([&] {
            return State() != nullptr && State()->bubbleText == "Boo." &&
                   Player()->GetSceneObject().ActiveInHierarchy();
        }));
        Wait(2);
        Player()->currentStoryView->OnPointerClick(Engine::PointerEvent{});
        ASSERT_TRUE(RunUntil([&] { return Wardrobe() != nullptr && Wardrobe()->IsConfirmEnabled(); }));
        Wait(1);
    }
    void Press(Engine::Button* button) {
        button->Press();
        Wait(0.5);
    }
    void Fault(const Ordered& fault) {
        auto result = admin->Post("/admin/faults", fault.dump(), "application/json");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
    }
    // The player's coins as the server holds them (the admin balance call with nothing to change).
    int ServerSoft() {
        const std::string path = "/admin/players/" + std::to_string(wiring->Game().User->UserID) + "/balance";
        auto result = admin->Post(path, "{}", "application/json");
        if (!result || result->status != 200) {
            return -1;
        }
        std::optional<Ordered> answer = Json::Parse<Ordered>(result->body);
        return answer ? Json::ReadInt((*answer)["user"], "soft_currency", -1) : -1;
    }
    // How many wardrobe unlocks reached the server.
    int UnlockRequests() {
        auto result = admin->Get("/admin/requests");
        std::optional<Ordered> log = result ? Json::Parse<Ordered>(result->body) : std::nullopt;
        int count = 0;
        if (log) {
            for (const Ordered& request : (*log)["requests"]) {
                count += Json::ReadTextOr(request, "path") == UNLOCK_PATH.get<std::string>() ? 1 : 0;
            }
        }
        return count;
    }
    bool BoxOpen() const { return MessageBoxScreen::Instance()->PopupState(); }
    void Answer(int answer) {
        Wait(MessageBoxScreen::FADE_TIME + 0.1);
        answer == MessageBoxScreen::DIALOG_YES ? MessageBoxScreen::Instance()->OnYesClickEvent()
                                               : MessageBoxScreen::Instance()->OnNoClickEvent();
        Wait(0.3);
    }

    std::filesystem::path root;
    std::unique_ptr<DevServer::Server> server;
    std::unique_ptr<httplib::Client> admin;
    std::unique_ptr<GameWiring> wiring;
};

TEST_F(ClassicFaultsTest, BadContentIsLoggedAndThePlayerStillDressesAndGoesOn) {
    Log::Capture log;
    ASSERT_NO_FATAL_FAILURE(OpenWardrobe());
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "Some asset (image) is missing!!!"))
        << "the background's 404";
    EXPECT_TRUE(log.Contains(Log::Level::Error, "missing.png' is missing; the stage shows none"));
    EXPECT_TRUE(log.Contains(Log::Level::Error, "of character 'Ghost' is missing")) << "its entry lists none";
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Wardrobe category 'Shoes' has no items"));

    // The coat whose picture does not decode: an empty preview, and the wardrobe still works.
    Story::WearBubbleView* wardrobe = Wardrobe();
    EXPECT_EQ(Title(), "Coat");
    EXPECT_TRUE(log.Contains(Log::Level::Error, "broken.png' cannot be shown"));
    EXPECT_FALSE(wardrobe->image->Enabled());
    Press(wardrobe->arrowRight.Get());
    EXPECT_TRUE(wardrobe->image->Enabled()) << "the plain coat shows";
    Press(wardrobe->btnCost.Get());
    EXPECT_EQ(Title(), "Hat");

    // A slow server: confirm stays disabled while the unlock is on its way, so a second press sends nothing.
    Fault({{"method", "PUT"}, {"path", UNLOCK_PATH}, {"kind", "delay"}, {"delay_ms", 1500}});
    Press(wardrobe->btnCost.Get());
    EXPECT_FALSE(wardrobe->IsConfirmEnabled());
    Press(wardrobe->btnCost.Get());
    ASSERT_TRUE(RunUntil([&] { return State()->bubbleText == "The end."; }));
    EXPECT_EQ(ServerSoft(), 45) << "the cap, once";
    EXPECT_EQ(UnlockRequests(), 1);
    EXPECT_TRUE(log.Contains(
        Log::Level::Info,
        R"(@@@ Outfit sent: {"items_id":[{"id":6,"variant":"plain"},{"id":7,"variant":"cap"}])"));
}

TEST_F(ClassicFaultsTest, FailedUnlocksTellThePlayerAndCanBeTriedAgainWithoutChargingTwice) {
    ASSERT_NO_FATAL_FAILURE(OpenWardrobe());
    Story::WearBubbleView* wardrobe = Wardrobe();
    ASSERT_EQ(Title(), "Coat");

    // Answered 500 every time: the pipeline gives up, the player is asked, declines, and may go on.
    Log::Capture log;
    Fault({{"method", "PUT"}, {"path", UNLOCK_PATH}, {"kind", "status"}, {"status", 500}, {"times", 6}});
    Press(wardrobe->btnCost.Get());
    ASSERT_TRUE(RunUntil([&] { return BoxOpen(); }));
    EXPECT_TRUE(
        log.Contains(Log::Level::Error, "Wardrobe piece 5 was not unlocked: no answer from the server"));
    EXPECT_EQ(MessageBoxScreen::Instance()->txtMessage->GetText(),
              "We could not reach the server. Try again?");
    EXPECT_FALSE(wardrobe->IsConfirmEnabled());
    Answer(MessageBoxScreen::DIALOG_NO);
    EXPECT_TRUE(wardrobe->IsConfirmEnabled());
    EXPECT_EQ(ServerSoft(), 50);

    // Answered with an error list: said in the player's words, no retry offered.
    Fault(*Json::Parse<Ordered>(R"({"method": "PUT", "path": "/api/v1/games/1/chapters/11/unlock/wear",
        "kind": "status", "status": 402,
        "body": {"errors": {"messages": [{"code": "NOT_ENOUGH_SOFT_CURRENCY"}]}}})"));
    Press(wardrobe->btnCost.Get());
    ASSERT_TRUE(RunUntil([&] { return BoxOpen(); }));
    EXPECT_EQ(MessageBoxScreen::Instance()->txtMessage->GetText(), "You do not have enough coins.");
    EXPECT_FALSE(MessageBoxScreen::Instance()->btnNo->GetSceneObject().ActiveSelf());
    Answer(MessageBoxScreen::DIALOG_YES);
    EXPECT_TRUE(wardrobe->IsConfirmEnabled());
    EXPECT_EQ(Title(), "Coat");

    // Dropped connections until the pipeline gives up; the player tries again once the server is back.
    Fault({{"method", "PUT"}, {"path", UNLOCK_PATH}, {"kind", "drop"}, {"times", 6}});
    Press(wardrobe->btnCost.Get());
    ASSERT_TRUE(RunUntil([&] { return BoxOpen(); }));
    Answer(MessageBoxScreen::DIALOG_YES);
    ASSERT_TRUE(RunUntil([&] { return Title() == "Hat"; }));
    EXPECT_EQ(ServerSoft(), 40);

    // One dropped connection is sent again by the pipeline on its own: no question at all.
    Fault({{"method", "PUT"}, {"path", UNLOCK_PATH}, {"kind", "drop"}, {"times", 1}});
    Press(wardrobe->btnCost.Get());
    ASSERT_TRUE(RunUntil([&] { return State()->bubbleText == "The end."; }));
    EXPECT_FALSE(BoxOpen());
    EXPECT_EQ(ServerSoft(), 35) << "each piece charged once";
}

}  // namespace
}  // namespace Orvanta::Desktop
