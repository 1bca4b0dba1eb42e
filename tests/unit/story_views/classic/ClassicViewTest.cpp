// The classic view through its packaged layout: which steps take a tap, the end of the chapter, closing from
// the top bar, the balances, the hand-over to the chat view in an SMS plan, and the SMS placeholder view.

#include <gmock/gmock.h>

#include "ClassicFixture.h"
#include "json/Log.h"

namespace Orvanta::Story::Testing {
namespace {

// Plays small JSON chapters through the story player and checks, after each tap, press or wait,
// where the parser stands, what the widgets show and which calls the server double recorded. SetUp
// only loads the packaged view, so a test that needs a story calls Start with its own chapter
// before anything else. Tests then step the world by hand with Tap, Settle, RunFrames or RunFor,
// and several checks rest on running no frame, or too little time, between two actions. Current()
// tells the story's position, while Sub<T>() reaches the widgets of one layer.
class ClassicViewTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use `view`
        // without a null check. The base SetUp has to come first: it registers the components and
        // sets the assets root the layouts are loaded from.
        ASSERT_NE(LoadClassicView(), nullptr);
    }
    const StoryViewState& Current() const { return player->Parser()->GetCurrentState(); }
    // Filters the recorded saves down to those whose `second` is 1, so other saves made while a
    // chapter plays do not disturb the counts. The calls are copied out, so the result outlives a
    // later server.calls.clear().
    std::vector<FakeServer::Call> LeaveSaves() const {
        std::vector<FakeServer::Call> out;
        for (const FakeServer::Call& c : server.Of("save")) {
            if (c.second == 1) {
                out.push_back(c);
            }
        }
        return out;
    }
};

// The order matters to the first test, which walks the steps one after another up to the greeting.
// The prompt stores its answer under "username", and the next line puts it in place of [username].
constexpr const char* STEPS = R"(
    {"type": "narrative", "display": [{"text": "One"}]},
    {"type": "me", "display": [{"text": "The harbour", "choice": 1, "type": "direction", "value": "left"},
      {"text": "The hill", "choice": 2, "type": "direction", "value": "right"}]},
    {"type": "vibration", "display": [{"text": ""}], "media": {"type": "unknown", "name": "vibrate",
      "params": {"milliseconds": [200, 300]}}},
    {"type": "me", "display": [{"input": {"label": "Your name?", "name": "username", "default": "Ann"}}]},
    {"type": "actor", "name": "Max", "display": [{"text": "Hello, [username]."}]},
    {"type": "narrative", "display": [{"text": "End", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]})";

TEST_F(ClassicViewTest, OnlyStepsThatWaitForNothingElseTakeATap) {
    Start(ClassicChapter(STEPS));
    // A narration: taps are taken once its bubble has faded in.
    World::RunFor(0.2);
    EXPECT_FALSE(view->isTapable);
    World::RunFor(1.0);
    EXPECT_TRUE(view->isTapable);
    EXPECT_TRUE(Sub<NarrativeBubbleView>()->GetSceneObject().ActiveSelf());

    // A direction step moves on only through a direction pick.
    Tap();
    // Tap() has just run 1.5 s, longer than the 1.2 s after which the narration was tapable, so a
    // false isTapable comes from the kind of step and not from a bubble still fading in.
    ASSERT_EQ(Current().bubbleType, BubbleType::ChoicesDirections);
    EXPECT_FALSE(view->isTapable);
    EXPECT_FALSE(Sub<NarrativeBubbleView>()->GetSceneObject().ActiveSelf()) << "one bubble at a time";
    Tap();
    EXPECT_EQ(Current().bubbleType, BubbleType::ChoicesDirections);
    SceneObject* left = view->GetSceneObject().Find("Directions/Buttons/Left");
    ASSERT_NE(left, nullptr);
    left->GetComponent<Engine::Button>()->Press();
    // Two frames only: the vibration lasts about 1.1 s, so the 1.5 s of a default Settle() would
    // run past it.
    World::RunFrames(2);

    // A vibration takes no tap and moves on by itself when it ends (0.2 + 0.1 + 0.3 + 0.5 s).
    ASSERT_EQ(Current().bubbleType, BubbleType::Vibrations);
    World::RunFor(0.3);
    // This tap falls about 0.3 s into the 1.1 s and waits just 0.1 s more, so the step is still
    // there unless the tap itself moved it on. The full second that follows then carries it past
    // its end.
    Tap(0.1);
    EXPECT_EQ(Current().bubbleType, BubbleType::Vibrations);
    EXPECT_FALSE(haptics.patterns.empty());
    World::RunFor(1.0);
    ASSERT_EQ(Current().bubbleType, BubbleType::InputDialog);

    // A prompt waits for its answer; OK pressed twice answers once.
    World::RunFor(1.0);
    EXPECT_FALSE(view->isTapable);
    InputBubbleView* input = Sub<InputBubbleView>();
    EXPECT_EQ(input->inputField->GetText(), "Ann");
    // No frame runs between the two presses, so the second one comes before the world has stepped
    // on from the first.
    input->btnOk->Press();
    input->btnOk->Press();
    World::RunFor(1.5);
    EXPECT_EQ(Current().bubbleText, "Hello, Ann.") << "the second press did not answer the next step";
    EXPECT_TRUE(view->isTapable);
}

TEST_F(ClassicViewTest, APaidPickPressedAgainWhileTheStageMovesOnIsNoSecondPick) {
    Start(ClassicChapter(R"(
    {"type": "me", "display": [{"text": "The harbour", "choice": 1, "type": "direction", "value": "left"},
      {"text": "The hill", "choice": 2, "type": "direction", "value": "right",
       "onclick": [{"action": "purchase", "params": {"value": 5}}]}]},
    {"type": "me", "display": [{"text": "Key", "choice": 1, "type": "inventory", "value": "key",
       "onclick": [{"action": "purchase", "params": {"value": 4}}]}, {"text": "Map", "choice": 2, "type": "inventory", "value": "map"}]},
    {"type": "narrative", "display": [{"text": "After"}]})"));
    Settle();
    // 10 pays for the 5-priced direction twice, so a wrong second pick would show as a charge
    // instead of being stopped by a lack of funds.
    account.hard = 10;
    ASSERT_EQ(Current().bubbleType, BubbleType::ChoicesDirections);
    Engine::Button* right =
        view->GetSceneObject().Find("Directions/Buttons/Right")->GetComponent<Engine::Button>();
    right->Press();
    ASSERT_EQ(server.Of("choice").size(), 1U);
    // The price comes off before the server has answered: 10 - 5 = 5.
    EXPECT_EQ(account.hard, 5);

    // The accepted answer moves the story on; the direction buttons are still up in that frame.
    server.Of("choice")[0].answer(R"({"payload": {"user": {"hard_currency": 5}}})", 200);
    // No frame has run since the answer, so the parser moves on inside the answer callback itself,
    // before the direction buttons can be taken down.
    ASSERT_EQ(Current().bubbleType, BubbleType::ChoicesInventory);
    right->Press();
    // A second pick would show here as another choice call, or below as a balance under 5.
    EXPECT_EQ(server.Of("choice").size(), 1U);
    EXPECT_EQ(account.hard, 5);
    Settle();

    // A paid item moves the story on at once; its cell is still up in that frame.
    InventoryBubbleView* items = Sub<InventoryBubbleView>();
    // Takes the first cell that is active and not about to be destroyed. The balance of 16 further
    // down confirms it was the key, since the map has no price.
    Engine::Button* key = nullptr;
    for (size_t i = 0; i < items->inventoryContainer->ChildCount() && key == nullptr; ++i) {
        SceneObject* cell = items->inventoryContainer->Child(i);
        if (cell->ActiveSelf() && !cell->IsPendingDestroy()) {
            key = cell->GetComponent<Engine::Button>();
        }
    }
    ASSERT_NE(key, nullptr);
    account.hard = 20;
    // 20 - 4 = 16 after this press; if the repeat below were charged as well, the balance would be
    // 12.
    key->Press();
    ASSERT_EQ(Current().bubbleText, "After");
    key->Press();
    EXPECT_EQ(account.hard, 16);
    Settle();
    EXPECT_EQ(Current().bubbleText, "After");
}

TEST_F(ClassicViewTest, TheLastStepStaysAndTheBackButtonClosesAnUnfinishedChapterWithLeave1) {
    Start(ClassicChapter(STEPS));
    Settle();
    ClassicTopBarView* bar = Sub<ClassicTopBarView>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->GetSceneObject().ActiveSelf());
    bar->btnBack->Press();
    World::RunFrames(2);
    ASSERT_EQ(LeaveSaves().size(), 1u);
    EXPECT_EQ(LeaveSaves()[0].method, "POST");
    EXPECT_EQ(pops, 1);
    EXPECT_EQ(sounds, 1);

    // Played to its end, the chapter keeps its last line on screen; closing it then saves no leave.
    server.calls.clear();
    // The calls were cleared just above, so LeaveSaves() now sees this second chapter alone. The
    // view and `bar` carry over from the first one.
    Start(ClassicChapter(R"({"type": "narrative", "display": [{"text": "End", "onclick":
        [{"action": "end", "params": {"value": "chapter"}}]}]})"));
    Settle();
    Log::Capture log;
    // This tap on the only step runs its "end" action. The log capture is opened before it so that
    // the completion message is caught.
    Tap();
    EXPECT_TRUE(player->Parser()->IsChapterCompleted());
    EXPECT_TRUE(log.Contains(Log::Level::Info, "Chapter Completed!!!"));
    NarrativeBubbleView* narrative = Sub<NarrativeBubbleView>();
    EXPECT_TRUE(narrative->GetSceneObject().ActiveSelf());
    EXPECT_EQ(narrative->txtText->GetText(), "End");
    bar->btnBack->Press();
    World::RunFrames(2);
    EXPECT_TRUE(LeaveSaves().empty());
}

TEST_F(ClassicViewTest, TheTopBarShowsBothBalancesAsTheyChange) {
    account.soft = 50;
    account.hard = 5;
    Start(ClassicChapter(STEPS));
    Settle();
    ClassicTopBarView* bar = Sub<ClassicTopBarView>();
    // The two amounts differ, so labels bound to the wrong currency would fail here, and the
    // container checks below would catch labels placed in the wrong box.
    EXPECT_EQ(bar->txtSoftCurrency->GetText(), "50");
    EXPECT_EQ(bar->txtHardCurrency->GetText(), "5");
    EXPECT_TRUE(bar->txtSoftCurrency->GetSceneObject().IsChildOf(bar->softCurrencyContainer.Get()));
    EXPECT_TRUE(bar->txtHardCurrency->GetSceneObject().IsChildOf(bar->hardCurrencyContainer.Get()));
    account.soft = 35;
    account.hard = 2;
    // The labels are read right after this event with no frame in between, so its listeners must
    // refresh them on the spot.
    ActionEvents::CurrencyAmountUpdated();
    EXPECT_EQ(bar->txtSoftCurrency->GetText(), "35");
    EXPECT_EQ(bar->txtHardCurrency->GetText(), "2");
}

TEST_F(ClassicViewTest, AnSmsPlanHandsOverToTheChatViewAndTheStageComesBackUnchanged) {
    // Three plans: stage, SMS, stage. The extra plans begin with a comma because ClassicChapter
    // pastes them directly behind the closing bracket of the first one.
    Start(ClassicChapter(R"({"type": "narrative", "display": [{"text": "On stage"}]})",
                         R"({"backgrounds": [{"title": "Market", "asset": {"path_root": "bg/",
                             "files": [{"key": "night", "url": "market.png"}]}}]})",
                         R"(, {"mode": "sms", "dialogs": [{"type": "me", "display": [{"text": "Texting"}]}]},
                            {"dialogs": [{"type": "narrative", "display": [{"text": "Back"}]}]})"));
    Settle();
    SceneObject* stage = World::Find("GameSceneView/Backround");
    EXPECT_TRUE(stage->ActiveSelf());
    // The sequence "Market" with variant "night" selects the file keyed "night", and its address
    // is path_root plus url: "bg/" + "market.png".
    EXPECT_EQ(Sub<BackgroundSubView>()->imageUrl, "bg/market.png");
    Tap();
    EXPECT_EQ(player->currentStoryView.Get(), chat);
    EXPECT_FALSE(view->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(stage->ActiveSelf()) << "the stage is seen only with the classic view";
    ASSERT_FALSE(chat->shown.empty());
    EXPECT_EQ(chat->shown.back().bubbleText, "Texting");
    EXPECT_EQ(chat->historySize, 1u) << "the chat view gets the chapter's history";
    // The chat view is current now, so the tap goes to it; Tap() would click the classic view,
    // which is inactive here.
    chat->ProcessTap();
    Settle();
    EXPECT_EQ(player->currentStoryView.Get(), view);
    EXPECT_TRUE(stage->ActiveSelf());
    EXPECT_EQ(Sub<NarrativeBubbleView>()->txtText->GetText(), "Back");
    EXPECT_EQ(Sub<BackgroundSubView>()->imageUrl, "bg/market.png");
}

TEST_F(ClassicViewTest, TheSmsPlaceholderShowsNothingAndTakesNoInteraction) {
    SceneObject* object = World::CreateObject("Sms", &player->GetSceneObject());
    auto* sms = object->AddComponent<SmsStoryView>();
    EXPECT_EQ(sms->Mode(), StoryMode::SMS);
    sms->SetStoryPlayer(player);
    sms->Init();
    // Opened after Init, so the three warnings counted below match the three interactions: tap,
    // choice and wear.
    Log::Capture log;
    StoryViewState state;
    sms->UpdateSubViews(state);
    World::RunFrames(2);
    EXPECT_EQ(object->ChildCount(), 0u);
    sms->ProcessTap();
    sms->ProcessChoice(1, 0, "x");
    sms->ProcessWear("{}");
    EXPECT_EQ(log.Count(Log::Level::Warning), 3u);
    EXPECT_TRUE(server.calls.empty());
}

}  // namespace
}  // namespace Orvanta::Story::Testing
