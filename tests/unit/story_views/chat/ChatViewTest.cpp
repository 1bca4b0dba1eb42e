// The chat view playing chapters through the story player: messages, picks, answers, prompts, the top bar
// and pictures in the history.

#include <gmock/gmock.h>

#include <algorithm>

#include "ChatFixture.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::ElementsAre;

// A chapter text in the given mode with an empty backgrounds list. The resume test edits this text
// by exact substrings, so the spelling and spacing of its progress and choices entries matter.
std::string Chapter(const std::string& mode) {
    return TwoSequenceChapter(mode, R"({"backgrounds": []})");
}

// A chat chapter of one plan with these dialogs (a JSON array's members), at its first step.
std::string OnePlanChapter(const std::string& plan, const std::string& dialogs) {
    // The plan text is spliced in directly before the "dialogs" key, so it must be empty or end
    // with a comma, as in "mode": "call", followed by a space. Anything else breaks the JSON.
    return R"({"scenario": {"sequences": [{"title": "Harbor", "plans": [{)" + plan + R"("dialogs": [)" +
           dialogs +
           R"(]}]}]},
      "infos": {"userData": {"game_id": 12,
        "chapters": [{"chapter_slug": "ch-1", "sequence_num": 1, "plan_num": 1, "dialog_num": 0}],
        "choices": [], "inputs": {}}},
      "chapter": {"id": 345, "slug": "ch-1", "mode": "chat"},
      "assets": {"backgrounds": []}})";
}

// Shared steps for the tests that follow: start a chapter, tap up to its pick, press a row. The
// helpers let 45 frames pass after starting or picking, so a test looks at the screen after the
// step has had time to settle.
class ChatViewTest : public ChatTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and the chat screen is built on top of it.
        ChatTest::SetUp();
        MakeChatScreen();
    }
    void StartChat(const std::string& mode = "chat") {
        Start(Chapter(mode));
        World::RunFrames(45);
    }
    // The start shows "One", the first tap shows "Two" and the second opens the pick. The
    // assertion ends just this helper when it fails, so the calling test still runs on.
    void UpToThePick() {
        StartChat();
        Tap();
        Tap();
        ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    }
    // Presses a row by its zero-based index: in this chapter row 0 is the free option and row 1
    // the paid one, at a price of 5. The rows are read anew on each call, so no pointer from an
    // earlier step is reused.
    void Pick(size_t row) {
        std::vector<ChoiceView*> rows = choices->Rows();
        // Leaves the helper before an index past the end could be used.
        ASSERT_LT(row, rows.size());
        rows[row]->GetComponent<Engine::Button>()->Press();
        World::RunFrames(45);
    }
};

TEST_F(ChatViewTest, ChatAndSmsChaptersPlayAsMessagesAndAnAnswerTakesOneMoreTap) {
    for (const char* mode : {"chat", "sms"}) {
        SCOPED_TRACE(mode);
        // Both modes run in one fixture, so the sms pass must begin with the chat pass closed. On
        // the first pass this closes the player before anything was started.
        player->OnGamePlayClosed();
        StartChat(mode);
        EXPECT_EQ(player->currentStoryView.Get(), view);
        EXPECT_THAT(History(), ElementsAre("One"));
        EXPECT_TRUE(view->isTapable);
        Tap();
        Tap();
        // The pick appends no message of its own, and taps on the history do nothing until a pick.
        EXPECT_THAT(History(), ElementsAre("One", "Two"));
        EXPECT_TRUE(choices->GetSceneObject().ActiveSelf());
        EXPECT_FALSE(view->isTapable);
        // The pick is open here, so this tap must leave the parser where it is.
        Tap();
        EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);

        Pick(0);
        EXPECT_THAT(History(), ElementsAre("One", "Two", "Free"));
        EXPECT_FALSE(choices->GetSceneObject().ActiveSelf());
        EXPECT_TRUE(view->extraTapRequired);
        // A chat line of the player's character never shows its name.
        auto* answer = dynamic_cast<ChatMessageMe*>(view->Messages().back());
        ASSERT_NE(answer, nullptr);
        EXPECT_FALSE(answer->txtName->GetSceneObject().ActiveSelf());
        // The parser is already at the next line; the extra tap shows it without moving on again.
        EXPECT_EQ(ParserText(), "Three");
        Tap();
        EXPECT_THAT(History(), ElementsAre("One", "Two", "Free", "Three"));
        EXPECT_EQ(ParserText(), "Three");
        EXPECT_FALSE(view->extraTapRequired);
    }
    // Closing the chapter empties the history.
    player->OnGamePlayClosed();
    EXPECT_TRUE(History().empty());
}

TEST_F(ChatViewTest, APaidOptionIsTakenOnceAndOnlyWhenTheBalanceCoversIt) {
    UpToThePick();
    // One below the price of 5: no request goes out, nothing is charged and the rows stay up.
    account.hard = 4;
    Pick(1);
    EXPECT_TRUE(server.Of("choice").empty());
    EXPECT_EQ(account.hard, 4);
    EXPECT_TRUE(choices->GetSceneObject().ActiveSelf());

    // Exactly the price is enough. The charge is made at the press, before the server answers, so
    // the balance reads 0 while the request is open.
    account.hard = 5;
    Pick(1);
    Pick(1);  // still with the server: neither asked nor charged again
    ASSERT_EQ(server.Of("choice").size(), 1u);
    EXPECT_EQ(account.hard, 0);

    // Refused: the player's balance comes back and the option can be picked again.
    server.Of("choice")[0].answer(R"({"errors": {"messages": ["not enough"]}})", 200);
    // The refusal came with status 200, so it is the errors entry in the body that counts. The
    // price returns: 0 + 5 = 5.
    EXPECT_EQ(account.hard, 5);
    EXPECT_THAT(History(), ElementsAre("One", "Two"));
    Pick(1);
    // The server log keeps earlier requests, so the second attempt is entry 1 and the total is 2.
    ASSERT_EQ(server.Of("choice").size(), 2u);
    EXPECT_EQ(account.hard, 0);
    server.Of("choice")[1].answer(R"({"payload": {"user": {"hard_currency": 0}}})", 200);
    World::RunFrames(45);
    EXPECT_THAT(History(), ElementsAre("One", "Two", "Paid"));
    EXPECT_EQ(ParserText(), "Three");
}

TEST_F(ChatViewTest, APaidPickHoldsTheRowsUntilItEndsAndTheNextStepIsShown) {
    UpToThePick();
    // Enough for two paid picks, so a second press that does nothing cannot be put down to a short
    // balance.
    account.hard = 10;
    Pick(1);
    Pick(0);  // the free row while the paid pick is with the server
    ASSERT_EQ(server.Of("choice").size(), 1u);
    // Charged once: 10 - 5 = 5. The free row pressed meanwhile added neither its answer to the
    // history nor a request.
    EXPECT_EQ(account.hard, 5);
    EXPECT_THAT(History(), ElementsAre("One", "Two"));

    // No answer comes: the price is back, the player is told, and the rows take the pick again.
    server.Of("choice")[0].noAnswer();
    // A missing answer gives the price back just as a refusal does: 5 + 5 = 10. The player also
    // gets one network notice.
    EXPECT_EQ(account.hard, 10);
    EXPECT_EQ(networkNotices, 1);
    Pick(1);
    ASSERT_EQ(server.Of("choice").size(), 2u);
    EXPECT_EQ(account.hard, 5);

    // Accepted; presses in the same frame, on the rows of the step just left, are no second pick.
    const std::vector<ChoiceView*> rows = choices->Rows();
    server.Of("choice")[1].answer(R"({"payload": {"user": {"hard_currency": 5}}})", 200);
    // No frame runs between the answer and these presses. The rows were collected before the
    // answer, so the presses land on the buttons of the pick that has just ended.
    for (ChoiceView* row : rows) {
        row->GetComponent<Engine::Button>()->Press();
    }
    // Still the two requests from before, and a balance of 5 rather than 0: the late presses
    // neither asked nor charged.
    EXPECT_EQ(server.Of("choice").size(), 2u);
    EXPECT_EQ(account.hard, 5);
    World::RunFrames(45);
    EXPECT_THAT(History(), ElementsAre("One", "Two", "Paid"));
    EXPECT_EQ(ParserText(), "Three");
}

TEST_F(ChatViewTest, APromptShowsItsLabelAndKeepsTheEarlierText) {
    // The prompt is driven directly here, with no chapter started, so the test itself hands it its
    // parent view and initialises it before the first Show.
    input->SetParentView(view);
    input->Init();
    StoryViewState prompt;
    prompt.bubbleType = BubbleType::InputDialog;
    prompt.inputLabel = "Your name?";
    prompt.inputDefaultValue = "Unused";
    Engine::StartTask(input, input->Show(prompt));
    // Enough frames for the prompt to fade in fully, which the alpha of 1 confirms.
    World::RunFrames(31);
    EXPECT_TRUE(input->GetSceneObject().ActiveSelf());
    EXPECT_FLOAT_EQ(input->canvasGroup->Alpha(), 1.0f);
    auto* placeholder = input->inputField->placeholder->GetComponent<Engine::Text>();
    EXPECT_EQ(placeholder->GetText(), "Your name?");
    // The default value "Unused" is not put into the field: the label goes to the placeholder and
    // the text stays empty.
    EXPECT_EQ(input->inputField->GetText(), "");

    input->inputField->SetText("Ann");
    StoryViewState line;
    line.bubbleType = BubbleType::Me;
    Engine::StartTask(input, input->Hide(line));
    // Checked with no frame run in between: Hide switches the object off as soon as its task is
    // started.
    EXPECT_FALSE(input->GetSceneObject().ActiveSelf());
    prompt.inputLabel = "Your town?";
    Engine::StartTask(input, input->Show(prompt));
    World::RunFrames(31);
    // Hide and Show leave the typed text alone, while the placeholder takes the new label.
    EXPECT_EQ(input->inputField->GetText(), "Ann");
    EXPECT_EQ(placeholder->GetText(), "Your town?");
}

TEST_F(ChatViewTest, AHeaderWithoutSubtitleKeepsThePreviousOneAndTheNewestThumbnailWins) {
    topBar->Init();
    EXPECT_FALSE(topBar->GetSceneObject().ActiveSelf());
    StoryViewState first;
    first.phoneTitle = "Max";
    first.phoneSubtitle = "online";
    first.phoneThumbnail = "old.png";
    Engine::StartTask(topBar, topBar->Show(first));
    // The subtitle is left empty on purpose. An empty one does not clear the label, so "online"
    // from the first header must remain.
    StoryViewState second;
    second.phoneTitle = "Mia";
    second.phoneThumbnail = "new.png";
    Engine::StartTask(topBar, topBar->Show(second));
    World::RunFrames(2);
    EXPECT_TRUE(topBar->GetSceneObject().ActiveSelf());
    EXPECT_EQ(topBar->txtNPCName->GetText(), "Mia");
    EXPECT_EQ(topBar->txtSubtitle->GetText(), "online");
    // Each Show asked for one picture: fetch 0 is "old.png" and fetch 1 is "new.png". They are
    // finished in reverse order, so a view that took whichever came last would end on the old one.
    pictures.fetches[1].done(true);
    pictures.fetches[0].done(true);  // the older picture arrives last and is not shown
    EXPECT_EQ(pictures.loaded[topBar->imgThumbnail.Get()], "new.png");
}

TEST_F(ChatViewTest, AChatPictureUnlocksForItsOwnChapter) {
    // A running chapter is needed although the picture is made by hand: the game id 12 and chapter
    // id 345 checked below come from it.
    StartChat();
    // Copies the view's own template into its message container, then prepares the copy by hand:
    // parent view, Init, Show.
    SceneObject* copy = World::Instantiate(*view->imageTemplate.Get(), view->messagesContainer.Get());
    auto* picture = copy->GetComponent<ChatMessageImage>();
    picture->SetParentView(view);
    picture->Init();
    StoryViewState media;
    media.bubbleType = BubbleType::CollectionImage;
    media.collectionFile = "preview.png";
    media.collectionToken = "tok";
    media.collectionPrice = 15;
    Engine::StartTask(picture, picture->Show(media));
    World::RunFrames(31);
    EXPECT_TRUE(picture->unlockMessage->ActiveSelf());
    EXPECT_EQ(picture->txtCost->GetText(), "15");
    EXPECT_EQ(picture->gameId, 12);
    EXPECT_EQ(picture->chapterId, 345);

    account.hard = 15;
    // Pressed twice with a balance that covers the price of 15 exactly once. One request in the
    // log shows that the second press was ignored.
    picture->OnUnlockClickEvent();
    picture->OnUnlockClickEvent();  // the first unlock is still under way
    ASSERT_EQ(server.Of("media").size(), 1u);
    EXPECT_EQ(server.Of("media")[0].gameId, 12);
    // For a media request the field "second" carries the chapter id.
    EXPECT_EQ(server.Of("media")[0].second, 345);
    server.Of("media")[0].answer(R"({"payload": {"file": "full.png", "user": {"hard_currency": 0}}})", 200);
    // The price drops to 0 on the answer itself, before the full picture has arrived, and the
    // unlock overlay goes with it.
    EXPECT_EQ(picture->price, 0);
    EXPECT_FALSE(picture->unlockMessage->ActiveSelf());
    pictures.ArriveAll();
    EXPECT_EQ(pictures.loaded[picture->image.Get()], "full.png");
    picture->OnUnlockClickEvent();  // unlocked: nothing more to ask
    EXPECT_EQ(server.Of("media").size(), 1u);
}

TEST_F(ChatViewTest, ResumingAtStepFiveRebuildsTheEarlierMessagesThenShowsTheSavedStep) {
    std::string text = Chapter("chat");
    // Saved at the first step of the street sequence, after the free pick.
    const std::string at = R"("sequence_num": 1, "plan_num": 1, "dialog_num": 0)";
    // The text must be found exactly as spelled: a failed find gives npos, and
    // std::string::replace then throws std::out_of_range instead of quietly testing the unchanged
    // chapter.
    text.replace(text.find(at), at.size(), R"("sequence_num": 2, "plan_num": 1, "dialog_num": 0)");
    // Saved choices count from 1 while Pick counts from 0, so "choice": 1 is the free option that
    // Pick(0) takes.
    text.replace(text.find(R"("choices": [])"), std::string(R"("choices": [])").size(),
                 R"("choices": [{"chapter": "ch-1", "sequence": 1, "plan": 1, "choice": 1}])");
    Start(text);
    World::RunFrames(45);
    EXPECT_EQ(ParserText(), "Four");
    // "Free" is rebuilt from the saved choice. The pick is a step of its own but leaves no
    // message, so five steps give "One", "Two", the answer "Free", "Three" and "Four" without
    // "Paid".
    EXPECT_THAT(History(), ElementsAre("One", "Two", "Free", "Three", "Four"));
    EXPECT_TRUE(view->isTapable);
}

// Two lines, then a call plan of three lines: each step of the call sets the view up again.
constexpr const char* CALL_CHAPTER = R"({
  "scenario": {"sequences": [{"title": "Phone", "plans": [
    {"dialogs": [{"type": "narrative", "display": [{"text": "One"}]},
                 {"type": "actor", "name": "Max", "display": [{"text": "Two"}]}]},
    {"mode": "call", "dialogs": [{"type": "actor", "name": "Max", "display": [{"text": "Call 1"}]},
                                 {"type": "actor", "name": "Max", "display": [{"text": "Call 2"}]},
                                 {"type": "actor", "name": "Max", "display": [{"text": "Call 3"}]}]}]}]},
  "infos": {"userData": {"game_id": 12,
    "chapters": [{"chapter_slug": "ch-1", "sequence_num": 1, "plan_num": 1, "dialog_num": 0}],
    "choices": [], "inputs": {}}},
  "chapter": {"id": 345, "slug": "ch-1", "mode": "chat"},
  "assets": {"backgrounds": []}
})";

// Wraps raw message pointers in handles, which read null once their object is destroyed. A test
// can then ask whether old messages are gone without touching freed memory. Take the handles while
// the messages are still alive.
std::vector<Engine::Handle<AbstractBubbleView>> Handles(const std::vector<AbstractBubbleView*>& messages) {
    return {messages.begin(), messages.end()};
}

TEST_F(ChatViewTest, ACallPlanStepKeepsTheEarlierMessagesAndANewOpeningOrChangedHistoryRebuilds) {
    Start(CALL_CHAPTER);
    World::RunFrames(45);
    Tap();
    Tap();
    ASSERT_EQ(ParserText(), "Call 1");
    const std::vector<AbstractBubbleView*> before = view->Messages();
    // Two chat lines and the first line of the call: entering the call plan kept the earlier
    // messages.
    ASSERT_EQ(before.size(), 3u);

    // A step inside the call: the same objects stay, one message is added.
    Tap();
    EXPECT_THAT(History(), ElementsAre("One", "Two", "Call 1", "Call 2"));
    std::vector<AbstractBubbleView*> after = view->Messages();
    ASSERT_EQ(after.size(), 4u);
    // Compares pointers, not texts: the first three messages must be the very same objects, not
    // equal copies.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_TRUE(view->isTapable);

    // The history on screen no longer matches (a message went away): built anew, nothing lost or doubled.
    World::DestroyImmediate(&after[1]->GetSceneObject());
    // Taken after "Two" was destroyed, so these are "One", "Call 1" and "Call 2". The rebuild has
    // to replace them as well, not just fill the gap.
    const auto survivors = Handles(view->Messages());
    Tap();
    EXPECT_THAT(History(), ElementsAre("One", "Two", "Call 1", "Call 2", "Call 3"));
    for (const auto& old : survivors) {
        EXPECT_EQ(old.Get(), nullptr);
    }

    // The same chapter opened again: its history is built anew although it shows the same lines.
    const auto previous = Handles(view->Messages());
    // Started again without closing the player first, so it is the new start that has to drop the
    // old messages.
    Start(CALL_CHAPTER);
    World::RunFrames(45);
    EXPECT_THAT(History(), ElementsAre("One"));
    for (const auto& old : previous) {
        EXPECT_EQ(old.Get(), nullptr);
    }
}

TEST_F(ChatViewTest, ACallPlanStepThatChangesWhatEarlierLinesReadRebuildsThem) {
    std::string text = CALL_CHAPTER;
    // Swaps the first match only. A text that is not found makes replace throw, so a changed
    // chapter constant cannot go unnoticed.
    const auto replace = [&](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    // The bracketed name is filled from the player's inputs, so with mood set to "calm" the line
    // reads "One calm".
    replace(R"({"text": "One"})", R"({"text": "One [mood]"})");
    replace(
        R"({"text": "Call 2"})",
        R"({"text": "Call 2", "onclick": [{"action": "store", "params": {"action": "set", "key": "mood", "value": "glad"}}]})");
    replace(R"("inputs": {})", R"("inputs": {"mood": "calm"})");
    Start(text);
    World::RunFrames(45);
    Tap();
    Tap();
    Tap();
    ASSERT_EQ(ParserText(), "Call 2");
    // "Call 2" is on screen but its onclick action has not run yet, so the first line still reads
    // "calm". The tap that leaves the step runs it.
    EXPECT_THAT(History(), ElementsAre("One calm", "Two", "Call 1", "Call 2"));
    const auto before = Handles(view->Messages());

    // The line of "Call 2" sets the variable the first line reads: the history reads it anew.
    Tap();
    EXPECT_THAT(History(), ElementsAre("One glad", "Two", "Call 1", "Call 2", "Call 3"));
    // The first line's text changed, yet the whole history is built anew: none of the four old
    // objects survives.
    for (const auto& old : before) {
        EXPECT_EQ(old.Get(), nullptr);
    }
}

TEST_F(ChatViewTest, LeavingAnSmsPlanForTheClassicViewClearsTheMessages) {
    std::string text = CALL_CHAPTER;
    // Swaps the opening brace of the first plan for a brace plus a mode entry. The search hits
    // that plan because the second one has "mode", not "dialogs", right after its brace.
    text.replace(text.find(R"({"dialogs")"), 1, R"({"mode": "sms", )");
    // Without a mode of its own the second plan plays in the chapter's mode, which the next edit
    // makes classic.
    text.replace(text.find(R"("mode": "call", )"), std::string(R"("mode": "call", )").size(), "");
    text.replace(text.find(R"("mode": "chat")"), std::string(R"("mode": "chat")").size(),
                 R"("mode": "classic")");
    Start(text);
    World::RunFrames(45);
    Tap();
    ASSERT_THAT(History(), ElementsAre("One", "Two"));
    Tap();
    ASSERT_EQ(ParserText(), "Call 1");
    EXPECT_TRUE(History().empty());
    // Looks at the container too: the message objects must be gone from the scene, not just
    // missing from the view's list.
    EXPECT_EQ(view->messagesContainer->ChildCount(), 0u);
}

TEST_F(ChatViewTest, AVibrationStepWithoutAnEffectBubbleIsTappedPast) {
    // The chapter opens directly on the vibration step, and AddEffectBubbles is not called, so
    // nothing on this screen can play the effect.
    Start(OnePlanChapter(R"("mode": "call", )", R"(
        {"type": "media", "media": {"type": "unknown", "name": "vibrate",
          "params": {"milliseconds": [400, 200]}}, "display": [{"text": "Buzz"}]},
        {"type": "narrative", "display": [{"text": "After"}]})"));
    World::RunFrames(45);
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::Vibrations);
    EXPECT_TRUE(view->isTapable) << "no effect bubble plays the step, so a tap must move on";
    Tap();
    EXPECT_EQ(ParserText(), "After");
    // The vibration step's own text, "Buzz", does not become a message.
    EXPECT_THAT(History(), ElementsAre("After"));
}

// One frame at a time until `done` holds (at most `seconds` of game time); the game time then.
template <class Done>
double RunUntil(Done done, double seconds) {
    const double end = World::GetClock().Time() + seconds;
    // The condition is tested before the first frame, so one that already holds costs no time.
    // Running out of time is not reported, so the caller has to check the outcome itself.
    while (!done() && World::GetClock().Time() < end) {
        World::RunFrames(1);
    }
    return World::GetClock().Time();
}

TEST_F(ChatViewTest, VibrationAndShakeStepsPlayTheirEffectsForTheirLengthAndMoveOnWithoutATap) {
    // Adds the bubbles that play the effects. Without them a vibration step waits for a tap, as in
    // the test above.
    AddEffectBubbles();
    Start(OnePlanChapter("", R"(
        {"type": "narrative", "display": [{"text": "Before"}]},
        {"type": "media", "media": {"type": "unknown", "name": "vibrate", "params": {"milliseconds": [200, 300]}},
         "display": [{"text": "Buzz"}]},
        {"type": "media", "media": {"type": "unknown", "name": "shaking", "params": {"milliseconds": [500]}},
         "display": [{"text": "Quake"}]},
        {"type": "narrative", "display": [{"text": "After"}]})"));
    World::RunFrames(45);
    ASSERT_EQ(ParserText(), "Before");
    auto* area = view->messagesScroll->GetComponent<Engine::RectTransform>();
    // The resting place of the scroll area, which the shake moves and must restore exactly.
    const Engine::Vec2 rest = area->AnchoredPosition();
    const double frame = World::GetClock().Step();
    struct Case {
        BubbleType type;
        std::vector<int> pattern;
        double seconds;
        bool shakes;
    };
    // Tap to the vibration; each effect then hands the story on by itself.
    view->OnPointerClick(Engine::PointerEvent{});
    // The pattern begins with a 0 wait and puts 100 ms between pulses: [200, 300] becomes 0, 200,
    // 100, 300, which is 0.6 s. The step lasts half a second longer than its pattern, so 1.1 s
    // here, and 0.5 + 0.5 = 1.0 s for the shake.
    for (const Case& c : {Case{BubbleType::Vibrations, {0, 200, 100, 300}, 1.1, false},
                          Case{BubbleType::Shaking, {0, 500}, 1.0, true}}) {
        ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, c.type);
        // Drops what the previous effect left, so the wait below ends on this effect's pattern and
        // the count of one is its own.
        haptics.patterns.clear();
        const double started = RunUntil([this] { return !haptics.patterns.empty(); }, 1);
        ASSERT_EQ(haptics.patterns.size(), 1u);
        EXPECT_EQ(haptics.patterns[0], c.pattern);
        // Taps during the effect neither move the story on nor cut the effect short.
        bool moved = false;
        // Three looks a quarter of the length apart, so the last falls at three quarters, 0.825 s
        // of 1.1 s, while the effect still runs. The position is sampled several times because a
        // shake may pass near its resting place.
        for (int i = 0; i < 3; ++i) {
            World::RunFor(c.seconds / 4);
            EXPECT_FALSE(view->isTapable);
            view->OnPointerClick(Engine::PointerEvent{});
            moved = moved || (area->AnchoredPosition().x != rest.x || area->AnchoredPosition().y != rest.y);
        }
        EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, c.type);
        EXPECT_EQ(moved, c.shakes) << "only a shake moves the history";
        const double ended =
            RunUntil([this, &c] { return player->Parser()->GetCurrentState().bubbleType != c.type; }, 2);
        // Start and end are each noticed at a frame boundary, hence a tolerance of two frames.
        EXPECT_NEAR(ended - started, c.seconds, 2 * frame);
    }
    EXPECT_EQ(ParserText(), "After");
    World::RunFrames(45);
    EXPECT_EQ(area->AnchoredPosition().x, rest.x);
    EXPECT_EQ(area->AnchoredPosition().y, rest.y);
    EXPECT_TRUE(view->isTapable);
    // Neither "Buzz" nor "Quake" is in the history: effect steps leave no message.
    EXPECT_THAT(History(), ElementsAre("Before", "After"));
}

TEST_F(ChatViewTest, AChapterClosedDuringAVibrationIsNotMovedOnWhenTheEffectEnds) {
    AddEffectBubbles();
    Start(OnePlanChapter("", R"(
        {"type": "narrative", "display": [{"text": "Before"}]},
        {"type": "media", "media": {"type": "unknown", "name": "vibrate", "params": {"milliseconds": [900]}},
         "display": [{"text": "Buzz"}]},
        {"type": "narrative", "display": [{"text": "After"}]})"));
    World::RunFrames(45);
    view->OnPointerClick(Engine::PointerEvent{});
    // Half a second into a pattern of 900 ms, so the chapter is closed in the middle of the
    // effect.
    World::RunFor(0.5);
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::Vibrations);
    player->OnGamePlayClosed();
    // Runs well past the point where the effect would have ended: 0.9 s of pattern plus the half
    // second after it is 1.4 s, and 2.5 s have gone by.
    World::RunFor(2);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::Vibrations)
        << "the closed chapter stays at the step it was left at";
}

TEST_F(ChatViewTest, AThoughtIsMadeFromItsOwnTemplateAndFallsBackToTheSpokenOne) {
    Start(OnePlanChapter("", R"(
        {"type": "me", "display": [{"text": "Hello"}]},
        {"type": "me", "options": {"display": "thoughts"}, "display": [{"text": "Odd."}]})"));
    World::RunFrames(45);
    Tap();
    ASSERT_THAT(History(), ElementsAre("Hello", "Odd."));
    std::vector<std::string> made;
    for (AbstractBubbleView* message : view->Messages()) {
        // A message object carries the name of the template it was copied from, which shows which
        // one was used.
        made.push_back(message->GetSceneObject().Name());
    }
    EXPECT_THAT(made, ElementsAre("Me", "MeThought"));
    EXPECT_EQ(view->GetTemplate(BubbleType::MeThoughts), view->meThoughtsTemplate.Get());
    // With the thought template unset, GetTemplate hands out the spoken one instead of null, so a
    // screen without a thought template can still show the line.
    view->meThoughtsTemplate = nullptr;
    EXPECT_EQ(view->GetTemplate(BubbleType::MeThoughts), view->meTemplate.Get());
}

}  // namespace
}  // namespace Orvanta::Story::Testing
