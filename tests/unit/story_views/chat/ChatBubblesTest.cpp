// Stage and choice bubbles under a recording story view, on the fixed-step clock.

#include <gmock/gmock.h>

#include <functional>

#include "ChatFixture.h"
#include "content/Utils.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::ElementsAre;

// Records what the bubbles hand to the view; taps are counted, never forwarded.
class RecordingView : public Engine::Cloneable<RecordingView, AbstractStoryView> {
public:
    int taps = 0;
    // One text per pick in order, such as "choice:2:5:Gold" for option 2 at price 5, or "item:7".
    // One list for all kinds lets a test check kind, values and count together.
    std::vector<std::string> picks;
    StoryMode Mode() const override { return StoryMode::Classic; }
    // Does not collect sub-views, so a test must link each bubble with SetParentView itself.
    void Init() override {}
    void UpdateSubViews(const StoryViewState&) override {}
    void HandleEndOfChapter() override {}
    void ProcessTap() override { ++taps; }
    void ProcessInput(const std::string& value) override { picks.push_back("input:" + value); }
    void ProcessChoice(int64_t choice, int cost, const std::string& text) override {
        picks.push_back("choice:" + std::to_string(choice) + ":" + std::to_string(cost) + ":" + text);
    }
    // No price is passed for an item, so tests read the charge from the account instead.
    void ProcessInventory(int64_t choice) override { picks.push_back("item:" + std::to_string(choice)); }
    void ProcessWear(const std::string&) override {}
};

// Puts single bubbles under a recording view and steps them by hand, without a player. Each step
// goes through hide and then show, and the frame count tells whether a fade took place.
class ChatBubblesTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        root = World::CreateObject("Stage");
        root->AddComponent<Engine::RectTransform>();
        view = root->AddComponent<RecordingView>();
        // Set by hand because this view's UpdateSubViews does nothing and would not switch taps
        // on.
        view->isTapable = true;
    }

    // Builds a speech bubble with header, text and typewriter. The parts and the parent view are
    // linked before Init, which may read them; parts a test adds later need a look at whether Init
    // must run again.
    template <class T>
    T* Line(const std::string& name) {
        SceneObject* object = Child(root, name);
        auto* bubble = object->AddComponent<T>();
        bubble->txtHeader = TextChild(object, "Header");
        bubble->txtText = TextChild(object, "Text");
        bubble->typeWriterEffect =
            bubble->txtText->GetSceneObject().template AddComponent<TextTypewriterEffect>();
        // The effect writes into this text, the same one the tests read back.
        bubble->typeWriterEffect->textComponent = bubble->txtText;
        bubble->SetParentView(view);
        bubble->Init();
        return bubble;
    }
    static StoryViewState State(BubbleType type, const std::string& text = "") {
        StoryViewState state;
        state.bubbleType = type;
        state.bubbleHeader = "Ann";
        state.bubbleText = text;
        return state;
    }
    // Hides then shows every bubble for `state`, as the views do; returns the frames until all are shown.
    int Step(const std::vector<AbstractBubbleView*>& bubbles, const StoryViewState& state) {
        // StartTask runs the task up to its first wait, so a step without any wait is done before
        // the loop and gives 0 frames. The limit of 200 turns a step that does not finish into a
        // wrong count instead of a hang.
        bool done = false;
        Engine::StartTask(view, Run(bubbles, state, &done));
        int frames = 0;
        while (!done && frames < 200) {
            World::Tick();
            ++frames;
        }
        return frames;
    }
    // The list and the state are taken by value: callers pass temporaries, and the task reads them
    // again after its waits. `done` is a plain pointer, so the caller's flag must live until the
    // task ends.
    static Engine::Task<void> Run(std::vector<AbstractBubbleView*> bubbles, StoryViewState state,
                                  bool* done) {
        // All hides are finished before the first show starts, so an old bubble that fades out
        // would add its time to the count.
        for (AbstractBubbleView* b : bubbles) {
            co_await b->Hide(state);
        }
        for (AbstractBubbleView* b : bubbles) {
            co_await b->Show(state);
        }
        *done = true;
    }
    // Goes in through the base view's click handler, which decides between completing the line and
    // passing on a tap.
    void Click() { view->OnPointerClick(Engine::PointerEvent{}); }

    SceneObject* root = nullptr;
    RecordingView* view = nullptr;
};

TEST_F(ChatBubblesTest, ATapWhileTypingCompletesTheLineOnly) {
    auto* me = Line<MeBubbleView>("Me");
    // The fade takes 30 frames, so about 50 of the 80 characters are still to come when the step
    // ends.
    const std::string line(80, 'a');  // one character a frame: still typing after the fade
    Step({me}, State(BubbleType::Me, line));
    ASSERT_TRUE(me->typeWriterEffect->IsTyping());
    // The first click is used up by the running typewriter and does not reach ProcessTap; the next
    // one finds the line complete and does.
    Click();
    EXPECT_EQ(view->taps, 0);
    EXPECT_FALSE(me->typeWriterEffect->IsTyping());
    EXPECT_EQ(me->txtText->GetText(), line);
    Click();
    EXPECT_EQ(view->taps, 1);
}

TEST_F(ChatBubblesTest, ASecondLineStaysWithoutFadeAndAThoughtReplacesSpeechAtOnce) {
    auto* me = Line<MeBubbleView>("Me");
    auto* thought = Line<MeThoughtsBubbleView>("Thought");
    const std::vector<AbstractBubbleView*> both{me, thought};
    // 0.5 s in 30 frames puts the fixed step at one sixtieth of a second.
    EXPECT_EQ(Step(both, State(BubbleType::Me, "One")), 30);  // fades in over 0.5 s
    EXPECT_EQ(Step(both, State(BubbleType::Me, "Two")), 0);   // already up: at once
    EXPECT_EQ(me->txtText->GetText(), "T");                   // typing starts again from the first character
    EXPECT_EQ(me->txtHeader->GetText(), "Ann");

    bool done = false;
    // Started directly instead of through Step, so the checks below see the state before a single
    // frame has passed.
    Engine::StartTask(view, Run(both, State(BubbleType::MeThoughts, "Hmm"), &done));
    // Speech goes without fading out; otherwise the thought would have to wait for it.
    EXPECT_FALSE(me->GetSceneObject().ActiveSelf());
    // The view must follow the new bubble's typewriter, or a tap would try to complete the hidden
    // line.
    EXPECT_EQ(view->currentTypeWriter.Get(), thought->typeWriterEffect.Get());
    EXPECT_FLOAT_EQ(thought->canvasGroup->Alpha(), 0.0f);
    World::RunFor(0.5);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(thought->canvasGroup->Alpha(), 1.0f);
}

TEST_F(ChatBubblesTest, NpcPlateTintFollowsTheColourTextAndAnEmptyOneKeepsIt) {
    auto* npc = Line<NPCBubbleView>("Npc");
    // Linked after Init has run, so the plate has to be read when the bubble is shown.
    npc->bubbleHeaderImage = Child(&npc->GetSceneObject(), "Plate")->AddComponent<Engine::Image>();
    struct Case {
        std::string colour;
        Engine::Color expected;
    };
    const Engine::Color red = Helpers::Utils::GetColor(std::string("#FF0000"));
    // The order of the rows matters: all steps use one bubble, and the empty colour expects the
    // green left by the row before it. The first two rows show that the # may be there or not, and
    // "zz", which is no colour, gives grey.
    for (const Case& c : std::vector<Case>{{"FF0000", red},
                                           {"#00FF00", Helpers::Utils::GetColor(std::string("00FF00"))},
                                           {"", Helpers::Utils::GetColor(std::string("00FF00"))},
                                           {"zz", Helpers::Utils::GREY}}) {
        SCOPED_TRACE(c.colour);
        StoryViewState state = State(BubbleType::Actor, "Hi");
        state.bubbleHeaderColor = c.colour;
        Step({npc}, state);
        const Engine::Color tint = npc->bubbleHeaderImage->GetColor();
        EXPECT_FLOAT_EQ(tint.r, c.expected.r);
        EXPECT_FLOAT_EQ(tint.g, c.expected.g);
        EXPECT_FLOAT_EQ(tint.b, c.expected.b);
    }
}

TEST_F(ChatBubblesTest, OptionRowsShowPriceBadgesAndAnyOtherStepEmptiesThem) {
    ChoicesBubbleView* bubble = MakeChoices(root);
    bubble->SetParentView(view);
    bubble->Init();
    StoryViewState state = State(BubbleType::ChoicesNormal);
    // The second value is the option's number and the third its price: "Free" is number 1 at 0,
    // "Gold" number 2 at 5.
    state.choices = std::vector<ChoiceBubble>{{"Free", 1, 0, {}, {}}, {"Gold", 2, 5, {}, {}}};
    Step({bubble}, state);
    std::vector<ChoiceView*> rows = bubble->Rows();
    ASSERT_EQ(rows.size(), 2u);
    struct Expect {
        float padding;
        bool badge;
        std::string cost;
    };
    // A paid row has a right padding of 175 instead of 20, which keeps its text clear of the
    // badge.
    const Expect expected[] = {{20, false, ""}, {175, true, "5"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_FLOAT_EQ(rows[i]->GetComponent<Engine::HorizontalLayoutGroup>()->GetPadding().right,
                        expected[i].padding);
        EXPECT_EQ(rows[i]->txtCostContainer->ActiveSelf(), expected[i].badge);
        EXPECT_EQ(rows[i]->txtCost->GetText(), expected[i].cost);
    }
    // The price equal to the balance is taken and leaves 0.
    account.hard = 5;
    // 5 - 5 = 0: a price equal to the balance must pass, so the test for enough money may not be a
    // strict "greater than".
    rows[1]->GetComponent<Engine::Button>()->Press();
    EXPECT_EQ(account.hard, 0);
    EXPECT_THAT(view->picks, ElementsAre("choice:2:5:Gold"));

    Step({bubble}, State(BubbleType::Narrative, "x"));
    // Removed rows leave at the end of a frame, so one has to pass before the list is read.
    World::RunFrames(1);
    EXPECT_TRUE(bubble->Rows().empty());
    EXPECT_FALSE(bubble->GetSceneObject().ActiveSelf());
}

TEST_F(ChatBubblesTest, DirectionButtonsMatchByLowerCaseNameAndOneTapIsOnePick) {
    SceneObject* object = Child(root, "Directions");
    auto* bubble = object->AddComponent<DirectionsBubbleView>();
    std::map<std::string, DirectionView*> buttons;
    // The objects are named with a capital while the options below say "left" and "right". They
    // are created before Init so that the bubble can find them among its children.
    for (const char* name : {"Left", "Right", "Up"}) {
        SceneObject* b = Child(object, name);
        b->AddComponent<Engine::Button>();
        buttons[name] = b->AddComponent<DirectionView>();
        buttons[name]->costObj = Child(b, "Badge");
        buttons[name]->txtCost = TextChild(b, "Cost");
    }
    bubble->SetParentView(view);
    bubble->Init();
    StoryViewState state = State(BubbleType::ChoicesDirections);
    // "Up" has no option here, so its button must be hidden.
    state.choices = std::vector<ChoiceBubble>{{{}, 1, 0, "left", {}}, {{}, 2, 3, "right", {}}};
    Step({bubble}, state);
    // A step of another kind in between hides the buttons, and the repeat must bring back the
    // right two.
    Step({bubble}, State(BubbleType::Narrative, "x"));
    Step({bubble}, state);  // shown a second time in the chapter
    EXPECT_TRUE(buttons["Left"]->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(buttons["Right"]->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(buttons["Up"]->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(buttons["Left"]->costObj->ActiveSelf());
    EXPECT_TRUE(buttons["Right"]->costObj->ActiveSelf());
    buttons["Left"]->GetComponent<Engine::Button>()->Press();
    buttons["Left"]->GetComponent<Engine::Button>()->Press();  // the story has moved on
    // One entry for two presses. It ends in a colon because a direction has no text to pass on.
    EXPECT_THAT(view->picks, ElementsAre("choice:1:0:"));
}

TEST_F(ChatBubblesTest, ItemCellsChargeLocallyAndDropPicturesArrivingAfterTheirCell) {
    SceneObject* object = Child(root, "Inventory");
    auto* bubble = object->AddComponent<InventoryBubbleView>();
    bubble->inventoryContainer = Child(object, "Grid");
    // The template cell; the bubble puts its copies into the grid, so child 0 of the grid is the
    // first option.
    SceneObject* cell = Child(object, "Cell");
    cell->AddComponent<Engine::Button>();
    auto* templ = cell->AddComponent<InventoryView>();
    templ->image = Child(cell, "Picture")->AddComponent<Engine::Image>();
    templ->costObj = Child(cell, "Badge");
    templ->txtCost = TextChild(cell, "Cost");
    bubble->inventoryTemplate = cell;
    bubble->SetParentView(view);
    bubble->Init();

    StoryViewState state = State(BubbleType::ChoicesInventory);
    // "key" is number 7 at price 4 and "map" is number 8 for free; each has a picture to fetch.
    state.choices = std::vector<ChoiceBubble>{{{}, 7, 4, "key", "key.png"}, {{}, 8, 0, "map", "map.png"}};
    Step({bubble}, state);
    ASSERT_EQ(pictures.fetches.size(), 2u);
    // The first picture arrives while its cell is on screen; the second is held back until the
    // cells are gone.
    pictures.fetches[0].done(true);
    EXPECT_EQ(pictures.loaded.size(), 1u);
    account.hard = 10;
    InventoryView* first = bubble->inventoryContainer->Child(0)->GetComponent<InventoryView>();
    first->GetComponent<Engine::Button>()->Press();
    // 10 - 4 = 6, taken from the account by the bubble, as this view charges nothing.
    EXPECT_EQ(account.hard, 6);
    EXPECT_THAT(view->picks, ElementsAre("item:7"));

    Step({bubble}, State(BubbleType::Narrative, "x"));  // the cells go
    // Lets the removed cells really go, so that the late answer meets a cell that no longer
    // exists.
    World::RunFrames(1);
    pictures.fetches[1].done(true);  // too late: dropped
    // Still the one picture from before: the late answer must not touch the image of a destroyed
    // cell.
    EXPECT_EQ(pictures.loaded.size(), 1u);
}

// Runs one double-press check over the three kinds of paid pick, since a quick second press could
// otherwise charge twice.
TEST_F(ChatBubblesTest, APaidOptionDirectionOrItemPressedTwiceIsOnePickAndOneCharge) {
    ChoicesBubbleView* answers = MakeChoices(root);
    SceneObject* directionsObject = Child(root, "Directions");
    auto* directions = directionsObject->AddComponent<DirectionsBubbleView>();
    SceneObject* right = Child(directionsObject, "Right");
    right->AddComponent<Engine::Button>();
    // No badge or cost text is linked, although the option is paid, so the bubble has to do
    // without them. The same holds for the item cell below.
    right->AddComponent<DirectionView>();
    SceneObject* itemsObject = Child(root, "Inventory");
    auto* items = itemsObject->AddComponent<InventoryBubbleView>();
    items->inventoryContainer = Child(itemsObject, "Grid");
    SceneObject* cell = Child(itemsObject, "Cell");
    cell->AddComponent<Engine::Button>();
    cell->AddComponent<InventoryView>();
    items->inventoryTemplate = cell;

    struct Case {
        AbstractBubbleView* bubble;
        BubbleType type;
        ChoiceBubble option;
        // A function instead of a pointer, because rows and cells are made anew with each show and
        // an earlier pointer would be stale.
        std::function<Engine::Button*()> button;
        std::string pick;
    };
    const Case cases[] = {
        {answers,
         BubbleType::ChoicesNormal,
         {"Gold", 2, 5, {}, {}},
         [&] { return answers->Rows().at(0)->GetComponent<Engine::Button>(); },
         "choice:2:5:Gold"},
        {directions,
         BubbleType::ChoicesDirections,
         {{}, 3, 3, "right", {}},
         [&] { return right->GetComponent<Engine::Button>(); },
         "choice:3:3:"},
        {items,
         BubbleType::ChoicesInventory,
         {{}, 7, 4, "key", {}},
         [&] { return items->inventoryContainer->Child(0)->GetComponent<Engine::Button>(); },
         "item:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        c.bubble->SetParentView(view);
        c.bubble->Init();
        StoryViewState state = State(c.type);
        state.choices = std::vector<ChoiceBubble>{c.option};
        Step({c.bubble}, state);
        // The view is shared by the cases, so the picks of the case before are dropped.
        view->picks.clear();
        // 10 covers two picks in each case, 5 + 5 at most, so a second press is not turned away
        // for lack of money.
        account.hard = 10;
        c.button()->Press();
        c.button()->Press();  // the story is moving on with the first pick
        EXPECT_THAT(view->picks, ElementsAre(c.pick));
        // Leaves 5, 7 and 6 for the three cases; a double charge would leave 0, 4 and 2.
        EXPECT_EQ(account.hard, 10 - c.option.price);

        // The same state again counts as a new step, so the lock set by the first pick must be
        // lifted by the show.
        Step({c.bubble}, state);  // the next step's bubble takes a pick again
        // Old rows or cells leave within this frame, so index 0 below is a button of the new show.
        World::RunFrames(1);
        c.button()->Press();
        // One pick from the double press and one from the new step.
        EXPECT_EQ(view->picks.size(), 2U);
    }
}

TEST_F(ChatBubblesTest, AvatarLayersOfAnEarlierShowAreReplacedByTheNewestInOrder) {
    auto* me = Line<MeBubbleView>("Me");
    SceneObject* avatar = Child(&me->GetSceneObject(), "Avatar");
    // This layer is the pattern for the others and is not drawn itself, so it must stay hidden
    // throughout.
    me->imgAvatar = Child(avatar, "Layer")->AddComponent<Engine::Image>();
    // Init ran once inside Line, before the avatar was linked; it has to run again to take in the
    // layer.
    me->Init();
    EXPECT_FALSE(me->imgAvatar->GetSceneObject().ActiveSelf());
    me->avatarImages = std::vector<std::string>{"body.png", "dress.png", "smile.png"};
    me->OnAvatarImagesLoaded(true);
    me->avatarImages = std::vector<std::string>{"body.png", "coat.png", "sad.png"};
    // Reports a failed load, yet the layers must still be replaced by those of the newest list.
    me->OnAvatarImagesLoaded(false);
    World::RunFrames(1);
    std::vector<std::string> drawn;
    // Child order is drawing order, body at the back. The hidden pattern layer is skipped, so a
    // leftover from the first list would show up here as an extra name.
    for (size_t i = 0; i < avatar->ChildCount(); ++i) {
        SceneObject* layer = avatar->Child(i);
        if (layer->ActiveSelf()) {
            drawn.push_back(pictures.SpriteUrl(layer->GetComponent<Engine::Image>()));
        }
    }
    EXPECT_THAT(drawn, ElementsAre("body.png", "coat.png", "sad.png"));
    EXPECT_FALSE(me->imgAvatar->GetSceneObject().ActiveSelf());
}

TEST_F(ChatBubblesTest, AFreePictureShowsWithoutBadgeAndMediaPanelsFadeOnTheirOwnSteps) {
    SceneObject* object = Child(root, "Picture");
    auto* picture = object->AddComponent<CollectionImageView>();
    picture->image = Child(object, "Image")->AddComponent<Engine::Image>();
    picture->unlockMessage = Child(object, "Badge");
    picture->txtCost = TextChild(object, "Cost");
    auto* video = Child(root, "Video")->AddComponent<CollectionVideoView>();
    auto* audio = Child(root, "Audio")->AddComponent<CollectionAudioView>();
    // Every step goes to all three panels, as each decides from the bubble type whether it is
    // meant.
    const std::vector<AbstractBubbleView*> all{picture, video, audio};
    for (AbstractBubbleView* b : all) {
        b->SetParentView(view);
        b->Init();
    }
    StoryViewState free = State(BubbleType::CollectionImage);
    free.collectionFile = "free.png";
    // 30 frames is a single fade, so the two panels not meant add no time.
    EXPECT_EQ(Step(all, free), 30);
    EXPECT_FALSE(picture->unlockMessage->ActiveSelf());
    pictures.ArriveAll();
    EXPECT_EQ(pictures.loaded[picture->image.Get()], "free.png");
    // The price is 0 in this state, so the click must not send an unlock request.
    picture->OnUnlockClickEvent();  // free: nothing to unlock
    EXPECT_TRUE(server.calls.empty());

    for (BubbleType type : {BubbleType::CollectionVideo, BubbleType::CollectioAudio}) {
        // Still 30 although another panel was up: the outgoing panel disappears without a fade of
        // its own.
        EXPECT_EQ(Step(all, State(type)), 30);
        EXPECT_FALSE(picture->GetSceneObject().ActiveSelf());
        EXPECT_EQ(video->GetSceneObject().ActiveSelf(), type == BubbleType::CollectionVideo);
        EXPECT_EQ(audio->GetSceneObject().ActiveSelf(), type == BubbleType::CollectioAudio);
    }
    // A picture that fails to arrive leaves the previous one.
    StoryViewState missing = State(BubbleType::CollectionImage);
    missing.collectionFile = "gone.png";
    Step(all, missing);
    pictures.ArriveAll(false);
    // `loaded` is keyed by image, so this is the picture set at the start of the test, still in
    // place after the panel was hidden and shown again.
    EXPECT_EQ(pictures.loaded[picture->image.Get()], "free.png");
}

}  // namespace
}  // namespace Orvanta::Story::Testing
