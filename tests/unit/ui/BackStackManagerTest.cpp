/*
 * Drives the screen stack through pushes, pops, replacements, modals, back keys and queued
 * callbacks, and checks the results on live scene objects. Tests build screens with MakeScreen,
 * call the one manager behind Instance(), then read active flags, panel positions, sort orders,
 * the input blocker and the journal of screen events. Animated transitions need the clock run
 * forward by ANIM before their end state can be read, while unanimated ones are complete when the
 * call returns. Where setup steps log events too, the journal is cleared after them, so that the
 * expected list holds just the events under test.
 */
#include <gmock/gmock.h>

#include "UiFixture.h"
#include "ui/BackStackManager.h"

namespace Orvanta::UI::Testing {
namespace {

using ::testing::ElementsAre;

// Taken from the screen class, so the waits below follow its animation length if that changes. A
// test that waits less sees screens in mid-slide and the blocker still active.
constexpr double ANIM = CustomCanvasSceneObject::ANIMATE_TIME;

class BackStackTest : public UiTest {
protected:
    // The blocker is made before the manager is fetched, so it is in place by the time a test
    // pushes its first screen.
    void SetUp() override {
        UiTest::SetUp();
        blocker = MakeBlocker();
        stack = &BackStackManager::Instance();
    }
    // Reads the panel that slides, not the root of the screen; the root carries the active flag
    // and the canvas.
    static Engine::Vec2 PanelPosition(TestScreen* s) { return s->animatingTransform->AnchoredPosition(); }
    // Looks at the screen's own switch, whatever the state of its parents.
    static bool Active(TestScreen* s) { return s->GetSceneObject().ActiveSelf(); }

    // Active while a transition holds input back. Several tests end by checking that it is off,
    // because a missed release would leave the whole UI blocked.
    SceneObject* blocker = nullptr;
    BackStackManager* stack = nullptr;
};

// A dispatcher that opens one pop-up per callback, like the callback screens do.
class PopupDispatcher : public Engine::Cloneable<PopupDispatcher>, public CallbackDispatcher {
public:
    // Types in the order they were handed over; a callback without a type is logged as an empty
    // string.
    std::vector<std::string> shown;
    // One screen serves every callback, so each showing has to be popped before the next. It must
    // be set before a callback arrives, because it is pushed without a check.
    TestScreen* popup = nullptr;
    // Runs inside the manager's own call: AddCallbackList() or PopModal() has not returned yet
    // when this pushes onto the same stack. The manager therefore has to cope with being
    // re-entered here.
    void CheckOneCallback(const Api::Callback& callback) override {
        shown.push_back(callback.type.value_or(""));
        BackStackManager::Instance().PushModal(popup);
        BackStackManager::Instance().SetAsCallbackPopupOpened();
    }
};

// Sets the type alone, which is the one member that PopupDispatcher reads.
Api::Callback Named(const std::string& type) {
    Api::Callback c;
    c.type = type;
    return c;
}

// SetUp() has already called Instance(), so the object must exist here. Both peek calls give null
// on an empty stack and do not fail, and the same holds for the modal query.
TEST_F(BackStackTest, ManagerIsCreatedOnFirstUseUnderItsName) {
    EXPECT_NE(World::Find("/_BackStackManager"), nullptr);
    EXPECT_EQ(&BackStackManager::Instance(), stack);
    EXPECT_EQ(stack->PeekScene(), nullptr);
    EXPECT_EQ(stack->PeekScene_1(), nullptr);
    EXPECT_FALSE(stack->HasModalOpen());
}

// The journal is cleared after the first push, so an empty one proves that neither repeated call
// started, paused or closed anything. The parameters still being "a" shows that "b" and "c" were
// dropped together with their requests.
TEST_F(BackStackTest, PushingOrReplacingWithTheTopSceneDoesNothing) {
    TestScreen* home = MakeScreen("Home");
    stack->PushScene(home, true, {"a"});
    journal.clear();

    stack->PushScene(home, true, {"b"});
    stack->ReplaceScene(home, 1, {"c"});

    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(stack->SceneCount(), 1u);
    EXPECT_THAT(home->lastParameters, ElementsAre("a"));
}

// No frame is run between an action and its checks, so each transition has to finish inside the
// call itself.
TEST_F(BackStackTest, UnanimatedScreenIsShownAndHiddenAtOnceAndReleasesTheBlockerInTheSameFrame) {
    TestScreen* home = MakeScreen("Home");
    TestScreen* page = MakeScreen("Page");

    stack->PushScene(home, true);
    EXPECT_TRUE(Active(home));
    EXPECT_FALSE(blocker->ActiveSelf());

    stack->PushScene(page, true, {"x", "y"});
    EXPECT_TRUE(Active(page));
    EXPECT_FALSE(Active(home));  // paused at once
    EXPECT_FALSE(blocker->ActiveSelf());
    EXPECT_THAT(page->lastParameters, ElementsAre("x", "y"));

    stack->PopScene();
    EXPECT_TRUE(Active(home));
    EXPECT_FALSE(Active(page));
    EXPECT_FALSE(blocker->ActiveSelf());
    // The entering screen is told first in both directions: Page.Init comes before Home.Pause, and
    // Home.Resume before Page.Close. Code in these handlers can rely on that order.
    EXPECT_THAT(journal, ElementsAre("Home.Init", "Page.Init", "Home.Pause", "Home.Resume", "Page.Close"));
}

TEST_F(BackStackTest, AnimatedPushHoldsTheBlockerUntilTheShowEnds) {
    TestScreen* home = MakeScreen("Home");
    TestScreen* page = MakeScreen("Page", {.style = AnimationStyle::BottomSlide, .animated = true});
    stack->PushScene(home, true);

    stack->PushScene(page, false);
    EXPECT_TRUE(blocker->ActiveSelf());
    // The start pose is set by the push itself, before any frame runs; otherwise the page would
    // flash at its resting place for one frame.
    EXPECT_EQ(PanelPosition(page).y, -600);
    EXPECT_EQ(page->canvasGroup->Alpha(), 0);

    // Stops one step short of the end, where the blocker must still be held, and then runs the
    // last frame. This ties the release to the exact frame in which the show ends.
    World::RunFor(ANIM - Engine::Clock::DEFAULT_STEP);
    EXPECT_TRUE(blocker->ActiveSelf());
    World::RunFrames(1);
    EXPECT_FALSE(blocker->ActiveSelf());
    EXPECT_EQ(PanelPosition(page).y, 0);
    EXPECT_EQ(page->canvasGroup->Alpha(), 1);
    // Pushed without hiding the previous scene: it stays active under the new one.
    EXPECT_TRUE(Active(home));
}

// Orders are handed out anew at each transition and do not grow with depth: the leaving scene gets
// 0 and the entering one 1. Home goes from 0 to 1 and page from 1 to 0, which keeps both under the
// modals that start at 21.
TEST_F(BackStackTest, SortTwoScreensDrawsTheEnteringSceneAboveTheLeavingOne) {
    TestScreen* home = MakeScreen("Home");
    TestScreen* page = MakeScreen("Page");
    stack->PushScene(home, true);
    stack->PushScene(page, true);
    EXPECT_EQ(home->GetCanvas()->sortOrder, 0);
    EXPECT_EQ(page->GetCanvas()->sortOrder, 1);

    stack->PopScene();  // the returning page is drawn above the leaving one
    EXPECT_EQ(page->GetCanvas()->sortOrder, 0);
    EXPECT_EQ(home->GetCanvas()->sortOrder, 1);
}

// Modals are kept in the list of the scene on top, so without a scene there is nowhere to put one
// and the push is dropped. With a scene, the order is 20 plus the place in the list: 21 for the
// first, 22 for the second.
TEST_F(BackStackTest, ModalsDrawAt21And22InPushOrderAndNeedAScene) {
    TestScreen* first = MakeScreen("First");
    TestScreen* second = MakeScreen("Second");

    stack->PushModal(first);  // no scene: nothing shown, nothing kept
    EXPECT_FALSE(Active(first));
    EXPECT_TRUE(journal.empty());

    TestScreen* home = MakeScreen("Home");
    stack->PushScene(home, true);
    // The same screen that was refused above is pushed again, which shows that the refusal left
    // nothing behind in it.
    stack->PushModal(first);
    stack->PushModal(second);
    EXPECT_EQ(first->GetCanvas()->sortOrder, 21);
    EXPECT_EQ(second->GetCanvas()->sortOrder, 22);
    EXPECT_EQ(home->arrModalScreens.size(), 2u);
    EXPECT_TRUE(stack->HasModalOpen());
}

// The side is chosen by comparing page indexes, not by whether the call was a push or a pop. Going
// from 2 to 3 the new page starts at x = 900 and the old one ends at -900; going back, both run
// the same way in reverse.
TEST_F(BackStackTest, AutoSlideFollowsThePageOrderBothWays) {
    const ScreenLook slide{.style = AnimationStyle::AutoSlide, .animated = true};
    ScreenLook two = slide;
    two.index = 2;
    ScreenLook three = slide;
    three.index = 3;
    TestScreen* page2 = MakeScreen("Page2", two);
    TestScreen* page3 = MakeScreen("Page3", three);
    stack->PushScene(page2, true);
    // Lets the first show end, so that page 2 is at rest when its hide begins.
    World::RunFor(ANIM);

    // 2 -> 3: the new page enters from the right, the old one leaves to the left.
    stack->PushScene(page3, true);
    EXPECT_EQ(PanelPosition(page3), (Engine::Vec2{900, 0}));
    EXPECT_EQ(page3->canvasGroup->Alpha(), 1);  // no fade
    World::RunFor(ANIM);
    EXPECT_EQ(PanelPosition(page3), (Engine::Vec2{0, 0}));
    EXPECT_EQ(PanelPosition(page2), (Engine::Vec2{-900, 0}));
    EXPECT_FALSE(Active(page2));
    EXPECT_FALSE(blocker->ActiveSelf());

    // 3 -> 2: the reverse.
    stack->PopScene();
    EXPECT_EQ(PanelPosition(page2), (Engine::Vec2{-900, 0}));
    // Halfway through, each panel must be on its own side of the centre: page 3 on its way to 900,
    // page 2 still coming from -900. The two halves add up to one full animation, so the end
    // positions can be compared exactly.
    World::RunFor(ANIM / 2);
    EXPECT_GT(PanelPosition(page3).x, 0);
    EXPECT_LT(PanelPosition(page2).x, 0);
    World::RunFor(ANIM / 2);
    EXPECT_EQ(PanelPosition(page2), (Engine::Vec2{0, 0}));
    EXPECT_EQ(PanelPosition(page3), (Engine::Vec2{900, 0}));
    EXPECT_TRUE(Active(page2));
    EXPECT_FALSE(Active(page3));
}

// The pages are pushed without hiding the one before, so all three are active when they are
// replaced. C is on top and slides out; A and B lie beneath it and close within the call.
TEST_F(BackStackTest, ReplaceAllScenesAnimatesOnlyTheVisiblePage) {
    const ScreenLook look{.style = AnimationStyle::LeftSlide, .animated = true};
    TestScreen* a = MakeScreen("A", look);
    TestScreen* b = MakeScreen("B", look);
    TestScreen* c = MakeScreen("C", look);
    TestScreen* home = MakeScreen("Home");
    stack->PushScene(a, false);
    stack->PushScene(b, false);
    stack->PushScene(c, false);
    World::RunFor(ANIM);
    journal.clear();

    stack->ReplaceAllScenes(home, {"p"});

    EXPECT_EQ(stack->SceneCount(), 1u);
    EXPECT_EQ(stack->PeekScene(), home);
    EXPECT_FALSE(Active(a));  // closed at once
    EXPECT_FALSE(Active(b));
    EXPECT_TRUE(Active(c));  // still sliding out
    EXPECT_TRUE(c->IsAnimating());
    EXPECT_FALSE(a->IsAnimating());
    EXPECT_FALSE(b->IsAnimating());
    // Covered pages close from the top down, B before A, and then the new scene starts. C is
    // missing here because its close is logged when its slide ends, which makes it the last entry
    // further down.
    EXPECT_THAT(journal, ElementsAre("B.Close", "A.Close", "Home.Init"));
    World::RunFor(ANIM);
    EXPECT_FALSE(Active(c));
    EXPECT_EQ(PanelPosition(c).x, -400);
    EXPECT_EQ(journal.back(), "C.Close");
}

// The stack goes from home, title to home, story. The pop-up belongs to title's modal list, so it
// has to close with title; left alone, it would stay on screen with no scene in the stack that
// could close it.
TEST_F(BackStackTest, ReplaceSceneSwapsTheTopAndClosesItsModals) {
    TestScreen* home = MakeScreen("Home");
    TestScreen* title = MakeScreen("Title");
    TestScreen* story = MakeScreen("Story");
    TestScreen* popup = MakeScreen("Popup");
    stack->PushScene(home, true);
    stack->PushScene(title, true);
    stack->PushModal(popup);

    stack->ReplaceScene(story, 1, {"7"});

    EXPECT_EQ(stack->PeekScene(), story);
    EXPECT_EQ(stack->PeekScene_1(), home);
    EXPECT_FALSE(Active(title));
    EXPECT_FALSE(Active(popup));
    EXPECT_TRUE(title->arrModalScreens.empty());
    EXPECT_THAT(story->lastParameters, ElementsAre("7"));
    EXPECT_TRUE(stack->ContainsScene(home));
    EXPECT_FALSE(stack->ContainsScene(title));
}

// The back key goes to the topmost modal before the stack considers its scenes. Home is the last
// scene here, so the closed message box at the end shows that the question about quitting was not
// reached.
TEST_F(BackStackTest, BackOverAModalClosesOnlyThatModal) {
    MakeMessageBox();
    TestScreen* home = MakeScreen("Home");
    TestScreen* lower = MakeScreen("Lower", {.style = AnimationStyle::ModalStyle, .animated = true});
    TestScreen* upper = MakeScreen("Upper", {.style = AnimationStyle::ModalStyle, .animated = true});
    stack->PushScene(home, true);
    stack->PushModal(lower);
    stack->PushModal(upper);
    World::RunFor(ANIM);
    journal.clear();

    PressBack();

    EXPECT_THAT(home->arrModalScreens, ElementsAre(Handle<CustomCanvasSceneObject>(lower)));
    // Both the scene and the modal now on top are resumed, and neither replays its show.
    // Upper.Close is not in the list yet because that modal is still animating.
    EXPECT_THAT(journal, ElementsAre("Home.Resume", "Lower.Resume"));  // without animation
    EXPECT_TRUE(upper->IsAnimating());
    EXPECT_FALSE(lower->IsAnimating());
    World::RunFor(ANIM);
    EXPECT_FALSE(Active(upper));
    EXPECT_TRUE(Active(lower));
    EXPECT_TRUE(Active(home));
    EXPECT_FALSE(MessageBoxScreen::Instance()->PopupState());
}

// While the question is open the box takes the back key, so the presses alternate: the first asks,
// the second answers "No", the third asks again.
TEST_F(BackStackTest, BackOnTheLastSceneAsksToQuit) {
    MessageBoxScreen* box = MakeMessageBox();
    TestScreen* home = MakeScreen("Home");
    stack->PushScene(home, true);

    PressBack();
    ASSERT_TRUE(box->PopupState());
    EXPECT_EQ(box->txtTitle->GetText(), "LEAVE THE GAME?");
    EXPECT_EQ(box->txtMessage->GetText(), "Your progress is saved.");
    EXPECT_EQ(box->txtYes->GetText(), "Yes");
    EXPECT_EQ(box->txtNo->GetText(), "No");
    EXPECT_TRUE(box->btnNo->GetSceneObject().ActiveSelf());

    // "No" (the back key again): everything stays as it was, and the stack does not ask again.
    PressBack();
    // The answer counts at once, but the box stays active until its fade has run.
    World::RunFor(MessageBoxScreen::FADE_TIME);
    EXPECT_FALSE(box->GetSceneObject().ActiveSelf());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(stack->SceneCount(), 1u);
    EXPECT_TRUE(Active(home));

    // "Yes" quits.
    PressBack();
    ASSERT_TRUE(box->PopupState());
    box->btnYes->Press();
    EXPECT_EQ(quits, 1);
    // Quitting does not pop the scene, so the count is still 1 after "Yes".
    EXPECT_EQ(stack->SceneCount(), 1u);
}

// The key is passed on to the story screen, and the stack itself removes nothing. TestStoryScreen
// just counts the call, so it is still the top scene afterwards.
TEST_F(BackStackTest, BackInTheStoryPlayerRunsItsCloseRoutine) {
    TestScreen* home = MakeScreen("Home");
    auto* story = MakeScreen<TestStoryScreen>("Story");
    stack->PushScene(home, true);
    stack->PushScene(story, true);

    PressBack();

    EXPECT_EQ(story->closedCount, 1);
    EXPECT_EQ(stack->PeekScene(), story);  // the story pops itself when it is done
}

// Input needs all of these together: the screen is the top scene, no modal is open, the blocker is
// off and no message box is up. The test breaks one condition at a time. A null screen gets false
// as well.
TEST_F(BackStackTest, OnlyTheTopSceneWithNothingOverItTakesInput) {
    MessageBoxScreen* box = MakeMessageBox();
    TestScreen* home = MakeScreen("Home");
    TestScreen* story = MakeScreen("Story");
    TestScreen* popup = MakeScreen("Popup");
    EXPECT_FALSE(stack->TakesInput(home));  // not on the stack
    stack->PushScene(home, true);
    stack->PushScene(story, true);
    World::RunFrames(1);
    EXPECT_TRUE(stack->TakesInput(story));
    EXPECT_FALSE(stack->TakesInput(home));
    EXPECT_FALSE(stack->TakesInput(nullptr));

    stack->PushModal(popup);
    EXPECT_FALSE(stack->TakesInput(story));
    stack->PopModal();
    World::RunFor(ANIM);
    EXPECT_TRUE(stack->TakesInput(story));

    stack->SetBlockUI(true);  // a transition
    EXPECT_FALSE(stack->TakesInput(story));
    stack->SetBlockUI(false);
    MessageBoxScreen::ShowDialogOK("Title", "Message");
    ASSERT_TRUE(box->PopupState());
    EXPECT_FALSE(stack->TakesInput(story));
}

// The blocker is the check that matters most: a pop that switched it on before finding nothing to
// pop would leave it on, since no animation would follow to release it.
TEST_F(BackStackTest, ABackKeyOverAnEmptyStackDoesNothing) {
    PressBack();
    stack->PopScene();
    stack->PopModal(true);
    stack->PopAllModals();
    EXPECT_EQ(stack->SceneCount(), 0u);
    EXPECT_FALSE(blocker->ActiveSelf());
}

// The upper modal closes within the call and the bottom one plays its hide. The list is emptied at
// once, so HasModalOpen() is already false while M1 is still visible; it tells what is on the
// stack, not what is on screen.
TEST_F(BackStackTest, PopAllModalsAnimatesOnlyTheBottomOne) {
    const ScreenLook modal{.style = AnimationStyle::ModalStyle, .animated = true};
    TestScreen* home = MakeScreen("Home");
    TestScreen* m1 = MakeScreen("M1", modal);
    TestScreen* m2 = MakeScreen("M2", modal);
    stack->PushScene(home, true);
    stack->PushModal(m1);
    stack->PushModal(m2);
    World::RunFor(ANIM);

    stack->PopAllModals();
    EXPECT_FALSE(stack->HasModalOpen());
    EXPECT_FALSE(Active(m2));
    EXPECT_TRUE(m1->IsAnimating());
    World::RunFor(ANIM);
    EXPECT_FALSE(Active(m1));
    EXPECT_FALSE(blocker->ActiveSelf());
}

// The list is taken from its end: message, then notification, then adjust. One is shown during
// AddCallbackList() itself, which leaves two of the three pending.
TEST_F(BackStackTest, ThreeQueuedCallbacksAreShownNewestFirstOneAfterAnother) {
    TestScreen* home = MakeScreen("Home");
    stack->PushScene(home, true);
    SceneObject* host = World::CreateObject("GameManager");
    auto* dispatcher = host->AddComponent<PopupDispatcher>();
    dispatcher->popup = MakeScreen("CallbackPopup", {.style = AnimationStyle::ModalStyle, .animated = true});
    // The link is shared beyond this test and is cleared at the end, so that a later test does not
    // call a dispatcher that is gone.
    CallbackDispatcherLink::Set(dispatcher);

    stack->AddCallbackList({Named("adjust"), Named("notification"), Named("message")});
    EXPECT_THAT(dispatcher->shown, ElementsAre("message"));
    EXPECT_EQ(stack->PendingCallbacks().size(), 2u);

    // A further answer while the pop-up is open only queues.
    stack->AddCallbackList({});
    EXPECT_EQ(dispatcher->shown.size(), 1u);

    // Each round ends one pop-up, and the next callback has been shown by the time PopModal()
    // returns, with no frame in between.
    for (const char* next : {"notification", "adjust"}) {
        World::RunFor(ANIM);
        stack->SetAsCallbackPopupClosed();
        stack->PopModal(true);
        EXPECT_EQ(dispatcher->shown.back(), next);
    }
    World::RunFor(ANIM);
    stack->SetAsCallbackPopupClosed();
    stack->PopModal(true);
    EXPECT_EQ(dispatcher->shown.size(), 3u);
    EXPECT_TRUE(stack->PendingCallbacks().empty());
    CallbackDispatcherLink::Clear();
}

// With nobody to take it, the callback stays in the queue and is not dropped.
TEST_F(BackStackTest, CallbacksWaitWhenNoDispatcherIsThere) {
    stack->AddCallbackList({Named("message")});
    EXPECT_EQ(stack->PendingCallbacks().size(), 1u);
}

// The hide of home is stopped by its resume. If it ran on, its completion would switch home off
// although it is the top scene again.
TEST_F(BackStackTest, AScreenShownAgainWhileItsHideRunsStaysVisible) {
    const ScreenLook look{.style = AnimationStyle::RightSlide, .animated = true};
    TestScreen* home = MakeScreen("Home", look);
    TestScreen* page = MakeScreen("Page", look);
    stack->PushScene(home, true);
    World::RunFor(ANIM);

    stack->PushScene(page, true);  // home starts hiding
    World::RunFrames(3);
    stack->PopScene();  // and is resumed before its hide ended
    // Twice the animation time, so that a leftover hide would have reached its end before the
    // checks.
    World::RunFor(2 * ANIM);

    EXPECT_TRUE(Active(home));
    EXPECT_EQ(PanelPosition(home).x, 0);
    EXPECT_EQ(home->canvasGroup->Alpha(), 1);
    EXPECT_FALSE(Active(page));
}

// Four stack calls give three entries: home asks for the bar, the pop-up adds none, page turns it
// off, and the pop turns it on again for home.
TEST_F(BackStackTest, TabBarFollowsTheScreenUnlessItLeavesTheBarsAlone) {
    class Bar : public Engine::Cloneable<Bar>, public TabBarControl {
    public:
        std::vector<bool> calls;
        void EnableDisableObject(bool value) override { calls.push_back(value); }
    };
    auto* bar = World::CreateObject("TabBar")->AddComponent<Bar>();
    TabBarLink::Set(bar);
    TestScreen* home = MakeScreen("Home", {.bottomBar = true});
    TestScreen* popup = MakeScreen("Popup", {.dontAffectBars = true});
    TestScreen* page = MakeScreen("Page");

    stack->PushScene(home, true);
    stack->PushModal(popup);
    stack->PushScene(page, true);
    stack->PopScene();

    EXPECT_THAT(bar->calls, ElementsAre(true, false, true));
    TabBarLink::Clear();
}

}  // namespace
}  // namespace Orvanta::UI::Testing
