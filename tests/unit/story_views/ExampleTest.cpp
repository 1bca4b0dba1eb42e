/*
 * Plays the example's start-up from sign-in to the first story step: a join request goes out, its
 * answer starts a wait of three seconds, and then the packaged chapter is opened in the player.
 * The fake server holds a request until the test calls its answer, so the test decides when the
 * wait begins. The last test uses the real screen stack to check the way back.
 */
#include <gmock/gmock.h>

#include "StoryViewsFixture.h"
#include "story_views/example/Example.h"
#include "ui/BackStackManager.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::Story::Testing {
namespace {

class ExampleTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        MakePlayer();
        // Takes the place of the screen stack and only notes which player was to be shown.
        Services().showPlayerScreen = [this](StoryPlayer* shownPlayer) { shown.push_back(shownPlayer); };
        Services().deviceId = "device-1";
        example = World::CreateObject("Example")->AddComponent<Example>();
        example->player = player;
        example->resourcesRoot = ORVANTA_TEST_ASSETS_DIR;
    }
    Example* example = nullptr;
    std::vector<StoryPlayer*> shown;
};

TEST_F(ExampleTest, SignsInThenStartsThePackagedChapterThreeSecondsAfterAnyAnswer) {
    World::RunFrames(1);
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(server.calls[0].kind, "join");
    EXPECT_EQ(server.calls[0].body, R"({"udid":"device-1","language_id":1,"platform":"android","gameId":"",)"
                                    R"("adjust_id":"","app_version":"1.0.0"})");
    World::RunFor(5);
    EXPECT_FALSE(example->Launched());  // waits for the answer

    // What the answer says does not matter, only that it came: an error page with status 500
    // starts the wait too.
    server.calls[0].answer("<html>not json</html>", 500);
    // Stops two frames short of the 180 that make three seconds; the launch has to fall within the
    // next two.
    World::RunFor(3 - 2.0 / 60);
    EXPECT_FALSE(example->Launched());
    World::RunFor(2.0 / 60);
    ASSERT_TRUE(example->Launched());
    EXPECT_EQ(shown, std::vector<StoryPlayer*>{player});
    EXPECT_EQ(player->currentStoryView.Get(), chat);
    World::RunFrames(2);
    ASSERT_EQ(chat->shown.size(), 1U);
    EXPECT_EQ(chat->shown[0].bubbleType, BubbleType::Narrative);
}

TEST_F(ExampleTest, WithoutATokenEveryStepIsSavedLocallyAndNeverSent) {
    server.token = false;
    World::RunFrames(1);
    server.calls[0].answer("{}", 200);
    World::RunFor(3.1);
    ASSERT_TRUE(example->Launched());
    std::string last;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(LocalSave());
        // The file must differ from the round before, which shows that the tap's new step reached
        // the device.
        EXPECT_NE(*LocalSave(), last);
        last = *LocalSave();
        chat->ProcessTap();
        World::RunFrames(2);
    }
    EXPECT_EQ(server.calls.size(), 1U);  // only the sign-in
}

// A page the example is started from.
class Page : public Engine::Cloneable<Page, UI::CustomCanvasSceneObject> {};

TEST_F(ExampleTest, ClosingTheChapterReturnsToThePageItWasStartedFrom) {
    Services().showPlayerScreen = nullptr;  // the screen stack itself, as in the game
    Services().popPlayerScreen = nullptr;
    SceneObject* object = World::CreateObject("Page");
    object->AddComponent<Engine::RectTransform>();
    object->AddComponent<Engine::Canvas>();
    object->AddComponent<Engine::CanvasGroup>();
    Page* page = object->AddComponent<Page>();
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    // The page is on the stack before the sign-in is answered, so the player lands on top of it:
    // depth 2 while playing, 1 after the close.
    stack.PushScene(page, true);
    World::RunFrames(1);
    server.calls[0].answer("{}", 200);
    World::RunFor(3.5);
    ASSERT_TRUE(example->Launched());
    EXPECT_EQ(stack.PeekScene(), player);
    EXPECT_EQ(stack.SceneCount(), 2U);

    player->OnGamePlayClosed();
    World::RunFor(1);
    EXPECT_EQ(stack.PeekScene(), page);
    EXPECT_EQ(stack.SceneCount(), 1U);
    // The player is hidden and not destroyed, so it can still be read here.
    EXPECT_FALSE(player->GetSceneObject().ActiveSelf());
}

}  // namespace
}  // namespace Orvanta::Story::Testing
