/*
 * Drives a story view, its sub views, its typewriter and the surrounding menu and player through
 * taps, keys and simulated frames, then checks what each recorded. Nothing moves by itself:
 * coroutines and typing advance when a test runs the World, so checks made before and after a run
 * see different stages. A view collects its sub views at Init, and an update then hides and shows
 * them with the tap gate closed. A tap first finishes a line still being typed and otherwise goes
 * on to the view. The last two tests build the same objects from layout text, so the wiring comes
 * from names in the layout and not from the test.
 */
#include <gmock/gmock.h>

#include "StoryViewsFixture.h"
#include "content/ReadingComfort.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/effects/TextTypewriterEffect.h"
#include "story_views/framework/StoryScreenViews.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::ElementsAre;

class ViewFrameworkTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        view = World::CreateObject("View")->AddComponent<TestStoryView>();
    }
    // Call this before the view's first Init, because the list of sub views is fixed there. All
    // sub views write to one shared journal, so the order of steps across different views can be
    // checked as a single list.
    TestSubView* AddSubView(const std::string& name, int order) {
        auto* sub = view->GetSceneObject().CreateChild(name)->AddComponent<TestSubView>();
        sub->SetSortOrder(order);
        sub->journal = &journal;
        return sub;
    }
    // A line typing one character a frame as the view's current line, the tap gate open, the player set.
    TextTypewriterEffect* TypingLine() {
        SceneObject* line = view->GetSceneObject().CreateChild("Line");
        line->AddComponent<Engine::RectTransform>();
        line->AddComponent<Engine::Text>();
        auto* typewriter = line->AddComponent<TextTypewriterEffect>();
        typewriter->speed = 1;
        view->SetCurrentTypeWriter(typewriter);
        // Opened by hand because these tests run no sub view update, which would otherwise open
        // the gate at its end. With the gate closed a tap on a finished line is not counted.
        view->isTapable = true;
        MakePlayer();
        view->SetStoryPlayer(player);
        return typewriter;
    }
    // A plain pointer to a component that lives on the scene object made in SetUp; the fixture
    // does not delete it.
    TestStoryView* view = nullptr;
    std::vector<std::string> journal;
};

TEST_F(ViewFrameworkTest, SubViewsHideThenShowInSortOrderEachAwaited) {
    // Added out of order on purpose: creation order would give 30, 10, 20, 5, so only sorting can
    // produce the journal expected below.
    for (int order : {30, 10, 20, 5}) {
        AddSubView("Sub" + std::to_string(order), order);
    }
    view->Init();
    StoryViewState state;
    state.bubbleType = BubbleType::Narrative;
    view->isTapable = true;
    view->UpdateSubViews(state);
    // The gate closes within the call itself, before any frame runs, so a tap cannot slip in while
    // the steps are in progress.
    EXPECT_FALSE(view->isTapable);
    EXPECT_THAT(journal, ElementsAre("hide5"));  // the next starts only when this one has finished
    // Four sub views each hide and show, which makes 8 steps at 0.1 apiece, plus 0.1 of slack for
    // the last one to finish.
    World::RunFor(0.1 * 8 + 0.1);
    EXPECT_THAT(journal, ElementsAre("hide5", "hide5.end", "hide10", "hide10.end", "hide20", "hide20.end",
                                     "hide30", "hide30.end", "show5", "show5.end", "show10", "show10.end",
                                     "show20", "show20.end", "show30", "show30.end"));
    // The gate opens again only after the last show, and the view itself is handed the state once
    // per update, not once per sub view.
    EXPECT_TRUE(view->isTapable);
    ASSERT_EQ(view->shown.size(), 1U);
}

TEST_F(ViewFrameworkTest, BubblesAreFixedAtThirty) {
    class Bubble : public Engine::Cloneable<Bubble, AbstractBubbleView> {
    public:
        void Init() override {}
        Engine::Task<void> Show(const StoryViewState&) override { co_return; }
        Engine::Task<void> Hide(const StoryViewState&) override { co_return; }
    };
    auto* bubble = view->GetSceneObject().CreateChild("Bubble")->AddComponent<Bubble>();
    // This value does not survive: after Init the bubble reports 30, which still places it ahead
    // of the sub view at 40.
    bubble->SetSortOrder(1);
    AddSubView("Top", 40);
    view->Init();
    EXPECT_EQ(bubble->SortOrder(), 30);
    ASSERT_EQ(view->SubViews().size(), 2U);
    EXPECT_EQ(view->SubViews()[0], bubble);
}

TEST_F(ViewFrameworkTest, InactiveSubViewAtTheFirstInitNeverReceivesSteps) {
    TestSubView* active = AddSubView("Active", 10);
    TestSubView* hidden = AddSubView("Hidden", 20);
    // Must come before the first Init, since being inactive at that moment is what keeps the sub
    // view out of the list.
    hidden->GetSceneObject().SetActive(false);
    view->Init();
    hidden->GetSceneObject().SetActive(true);
    // Running Init again neither adds the sub view that is now active nor initialises the first
    // one twice, so its count stays at 1.
    view->Init();  // later calls keep the list
    EXPECT_EQ(active->inits, 1);
    EXPECT_EQ(hidden->inits, 0);
    EXPECT_EQ(hidden->storyView.Get(), nullptr);
    EXPECT_EQ(active->storyView.Get(), view);
    view->UpdateSubViews(StoryViewState{});
    World::RunFor(1);
    EXPECT_THAT(journal, ElementsAre("hide10", "hide10.end", "show10", "show10.end"));
}

TEST_F(ViewFrameworkTest, NewerUpdateSupersedesOneStillRunning) {
    AddSubView("A", 10);
    AddSubView("B", 20);
    view->Init();
    StoryViewState first;
    first.bubbleType = BubbleType::Vibrations;
    view->UpdateSubViews(first);
    StoryViewState second;
    second.bubbleType = BubbleType::Narrative;
    // No frame has run since the first update, so that one is still waiting in the first hide when
    // this one replaces it.
    view->UpdateSubViews(second);
    World::RunFor(1);
    // Had the superseded update carried on, it would have added a second entry with the Vibrations
    // state.
    ASSERT_EQ(view->shown.size(), 1U);
    EXPECT_EQ(view->shown[0].bubbleType, BubbleType::Narrative);
    EXPECT_TRUE(view->isTapable);
}

TEST_F(ViewFrameworkTest, TapDuringTypingCompletesTheLineOnly) {
    TextTypewriterEffect* typewriter = TypingLine();
    const Engine::Text* text = typewriter->GetComponent<Engine::Text>();
    player->Init(*Json::Parse<Json::Ordered>(
                     R"({"scenario": {"sequences": [{"plans": [{"dialogs": [
                       {"type": "narrative", "display": [{"text": "a"}]},
                       {"type": "narrative", "display": [{"text": "b"}]}]}]}]}})"),
                 nullptr, nullptr);

    typewriter->TypeText("Hello there");
    // Three frames at one character a frame leave most of the 11 characters untyped, so the tap
    // below lands in the middle of the line.
    World::RunFrames(3);
    ASSERT_TRUE(typewriter->IsTyping());
    view->OnPointerClick({});
    // The first tap is used up by completing the text and never reaches the view's own tap
    // handling; the second one does.
    EXPECT_EQ(view->taps, 0);
    EXPECT_FALSE(typewriter->IsTyping());
    EXPECT_EQ(text->GetText(), "Hello there");
    view->OnPointerClick({});
    EXPECT_EQ(view->taps, 1);

    view->isTapable = false;  // a step that waits for a pick
    view->OnPointerClick({});
    EXPECT_EQ(view->taps, 1);
}

// With instant text the whole line is there on the first frame, completed once, and the next tap moves on.
TEST_F(ViewFrameworkTest, InstantTextShowsTheWholeLineAtOnce) {
    Helpers::ReadingComfort::SetInstantText(true);
    TextTypewriterEffect* typewriter = TypingLine();
    const Engine::Text* text = typewriter->GetComponent<Engine::Text>();
    int completed = 0;
    typewriter->PrintCompleted = [&completed] { ++completed; };
    typewriter->TypeText("Hello <b>there</b>");
    World::RunFrames(2);
    // The markup tags stay in the element's text, so the comparison is with the full source
    // string.
    EXPECT_EQ(text->GetText(), "Hello <b>there</b>");
    EXPECT_FALSE(typewriter->IsTyping());
    EXPECT_EQ(completed, 1);
    // No typing is left to finish, so the very first tap already counts.
    view->OnPointerClick({});
    EXPECT_EQ(view->taps, 1);
}

TEST_F(ViewFrameworkTest, SpaceEnterAndTheRightArrowDoWhatATapDoesOtherKeysNothing) {
    TextTypewriterEffect* typewriter = TypingLine();
    for (Engine::Key key : {Engine::Key::Space, Engine::Key::Enter, Engine::Key::Right}) {
        // Read again for each key because the count grows by one per round; the first press must
        // leave it unchanged and the second must add exactly one.
        const int taps = view->taps;
        typewriter->TypeText("Hello there");
        World::RunFrames(3);
        ASSERT_TRUE(typewriter->IsTyping());
        view->OnShortcutKey(key);
        EXPECT_FALSE(typewriter->IsTyping()) << static_cast<int>(key) << ": the line is finished first";
        EXPECT_EQ(view->taps, taps);
        view->OnShortcutKey(key);
        EXPECT_EQ(view->taps, taps + 1) << static_cast<int>(key);
    }
    // The line is already complete here, so any key that acted as a tap would raise the count at
    // once.
    const int taps = view->taps;
    for (Engine::Key key :
         {Engine::Key::Left, Engine::Key::Home, Engine::Key::Digit1, Engine::Key::Backspace}) {
        view->OnShortcutKey(key);
    }
    EXPECT_EQ(view->taps, taps) << "no sheet is up: a digit picks nothing";
}

TEST_F(ViewFrameworkTest, MenuExitClosesTheChapterAsTheBackButtonDoesTheBackKeyClosesTheMenuFirst) {
    MakePlayer();
    player->Init(*Json::Parse<Json::Ordered>(
                     R"({"scenario": {"sequences": [{"plans": [{"dialogs": [
                       {"type": "narrative", "display": [{"text": "a"}]}]}]}]}, "chapter": {"mode": "chat"}})"),
                 nullptr, nullptr);
    auto* menu = player->GetSceneObject().CreateChild("Menu")->AddComponent<PopupMenuView>();
    auto* rush = player->GetSceneObject().CreateChild("Rush")->AddComponent<RushModeView>();
    ShowPlayer();
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(rush->GetSceneObject().ActiveSelf());
    menu->Show();
    EXPECT_TRUE(menu->IsShown());
    int closedEvents = 0;
    player->OnStoryClosed.Add([&] { ++closedEvents; });

    // The back key closes the open menu first, and only then the chapter.
    player->OnBackKey();
    EXPECT_FALSE(menu->IsShown());
    EXPECT_EQ(closedEvents, 0);
    EXPECT_TRUE(player->IsChapterOpen());
    // Opened again so that the exit click starts from a visible menu, as it would for a player.
    menu->Show();

    menu->OnExitClickEvent();
    // These counts cover the whole test, so they also show that the back key, which only closed
    // the menu, played no sound, popped no screen and sent nothing to the server.
    EXPECT_EQ(sounds, 1);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_EQ(closedEvents, 1);
    EXPECT_EQ(chat->closed, 1);
    EXPECT_EQ(pops, 1);
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(server.calls[0].second, 1);
}

// The story screen as a layout names it: the player with its cover, a menu whose exit button closes the
// chapter, and a typewriter on a text element.
TEST_F(ViewFrameworkTest, StoryScreenLoadsFromALayout) {
    // Both registrations come before loading because the layout names engine components such as
    // Canvas and Button as well as story ones.
    Engine::ComponentRegistry::RegisterEngineComponents();
    RegisterStoryViewComponents();
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadText(R"({"root": {
        "name": "StoryPlayer", "rect": {}, "components": {"Canvas": {}, "CanvasGroup": {},
          "StoryPlayer": {"canvasGroup": ".", "blackTransition": "Black"}},
        "children": [
          {"name": "Black", "components": {"Image": {"color": "#000000"}}},
          {"name": "Line", "components": {"Text": {}, "TextTypewriterEffect": {}}},
          {"name": "Shake", "components": {"ShakeBubbleView": {"bubbleElement": "."}}},
          {"name": "Menu", "components": {"PopupMenuView": {"btnExit": "Exit"}},
           "children": [{"name": "Exit", "components": {"Image": {}, "Button": {}}}]}]}})",
                                                                     "story.json");
    ASSERT_TRUE(loaded) << loaded.error;
    auto* loadedPlayer = loaded.root->GetComponent<StoryPlayer>();
    // Loading alone makes this player the shared instance, even though its root is still inactive.
    ASSERT_EQ(StoryPlayer::Instance(), loadedPlayer);
    EXPECT_FALSE(loaded.root->ActiveSelf());  // until the screen stack shows it
    loaded.root->SetActive(true);
    EXPECT_NE(loadedPlayer->blackTransition.Get(), nullptr);
    EXPECT_TRUE(loaded.root->Find("Line")->GetComponent<TextTypewriterEffect>()->isInit);
    SceneObject* menu = loaded.root->Find("Menu");
    EXPECT_FALSE(menu->ActiveSelf());

    loadedPlayer->Init(*Json::Parse<Json::Ordered>(R"({"scenario": {"sequences": []}})"), nullptr, nullptr);
    // The exit button sits under the menu, which starts hidden, so it becomes active and pressable
    // only once the menu is shown.
    menu->GetComponent<PopupMenuView>()->Show();
    ASSERT_NE(menu->GetComponent<PopupMenuView>()->btnExit.Get(), nullptr);
    ASSERT_TRUE(menu->Find("Exit")->GetComponent<Engine::Button>()->IsActiveAndEnabled());
    // The press goes through the button itself and not the menu's handler, so it proves that the
    // btnExit name in the layout was connected to closing the chapter.
    menu->Find("Exit")->GetComponent<Engine::Button>()->Press();
    EXPECT_EQ(pops, 1);
    EXPECT_FALSE(loadedPlayer->IsChapterOpen());
}

// A typewriter whose text element the layout names writes into that element.
TEST_F(ViewFrameworkTest, ATypewriterTypesIntoTheTextElementItsLayoutNames) {
    Engine::ComponentRegistry::RegisterEngineComponents();
    RegisterStoryViewComponents();
    // The typewriter sits on the root, which has no Text of its own; the path Plate/Label leads
    // two levels down to the one it must write to.
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadText(R"({"root": {
        "name": "Bubble", "rect": {}, "components": {"TextTypewriterEffect": {"textComponent": "Plate/Label"}},
        "children": [{"name": "Plate", "children": [{"name": "Label", "components": {"Text": {}}}]}]}})",
                                                                     "bubble.json");
    ASSERT_TRUE(loaded) << loaded.error;
    auto* typewriter = loaded.root->GetComponent<TextTypewriterEffect>();
    ASSERT_TRUE(typewriter->isInit);
    typewriter->TypeText("Hello");
    // The wait is built from the typewriter's own speed, which this test leaves at its default, so
    // it follows if that default changes.
    World::RunFor(typewriter->speed + 0.1);
    EXPECT_EQ(loaded.root->Find("Plate/Label")->GetComponent<Engine::Text>()->GetText(), "Hello");
    EXPECT_FALSE(typewriter->IsTyping());
}

}  // namespace
}  // namespace Orvanta::Story::Testing
