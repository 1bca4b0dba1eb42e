/*
 * Drives a StoryPlayer through a chapter of two sequences and checks when progress is saved, on
 * the device or on the server, how picks are paid for, and which view is shown. A tap or pick
 * enters through the current view, the player moves its parser on and writes the local file, and
 * for some steps it also sends a save. The fake server only records a call; the test gives the
 * answer by hand, or leaves it out. Many tests clear server.calls just before the step they look
 * at, so that indexes count from there.
 */
#include <gmock/gmock.h>

#include <functional>

#include "StoryViewsFixture.h"
#include "json/Log.h"
#include "story_views/StoryConfig.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two backgrounds share one address and a third has none, which gives the picture test both a
// duplicate and an empty address to drop.
std::string Chapter(const std::string& mode) {
    return TwoSequenceChapter(mode, R"({"backgrounds": [
    {"title": "Cafe", "asset": {"path_root": "https://cdn.example/bg/", "files": [{"key": "day", "url": "same.png"}]}},
    {"title": "Street", "asset": {"path_root": "https://cdn.example/bg/", "files": [{"key": "day", "url": "same.png"}]}},
    {"title": "Void", "asset": {"path_root": "", "files": [{"key": "day", "url": ""}]}}]})");
}

class StoryPlayerTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        MakePlayer();
    }
    // Needs a started chapter, since Init picks the view. The cast holds because both views the
    // fixture offers, chat and classic, are of this type.
    TestStoryView* Current() const { return static_cast<TestStoryView*>(player->currentStoryView.Get()); }
    std::string Text() const { return player->Parser()->GetCurrentState().bubbleText.value_or(""); }
    void Tap() {
        Current()->ProcessTap();
        World::RunFrames(2);
    }
    // Up to the pick of the Cafe and its free option.
    void PickFree() {
        // Works from the start of the chapter up to Two. The tap after Two leads to the choice,
        // and option 1 at price 0 needs no unlock from the server.
        TapUntil("Two");
        Tap();
        ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
        Current()->ProcessChoice(1, 0, "Free");
        World::RunFrames(2);
        ASSERT_EQ(Text(), "Three");
    }
    // The paid option (5) asked for as its bubble asks, the price already taken off a balance of 5.
    void AskForThePaidOption() {
        // Call it on the choice step. Calls and events are cleared, so calls[0] is the unlock and
        // currencyEvents counts from here. The balance is 0 as if the bubble had taken the 5
        // already: a refund then shows as 5, a purchase as 0.
        server.calls.clear();
        currencyEvents = 0;
        account.hard = 0;
        Current()->ProcessChoice(2, 5, "Paid");
    }
    void TapUntil(const std::string& text) {
        // Ten taps at the most, so a story that is stuck fails below and does not loop. An ASSERT
        // leaves only this helper; the calling test records the failure and goes on.
        for (int i = 0; i < 10 && Text() != text; ++i) {
            Tap();
        }
        ASSERT_EQ(Text(), text);
    }
};

TEST_F(StoryPlayerTest, ChapterModeChoosesTheViewAndSmsPlaysInTheChatView) {
    struct Case {
        const char* mode;
        StoryMode expected;
    };
    // "sms" ends up in the chat view, and "stage", which is no known mode, falls back to classic.
    for (const Case& c : {Case{"classic", StoryMode::Classic}, Case{"chat", StoryMode::Chat},
                          Case{"sms", StoryMode::Chat}, Case{"stage", StoryMode::Classic}}) {
        SCOPED_TRACE(c.mode);
        // The same player is started again without a close, so Init has to hide the view of the
        // round before as well as show its own.
        player->Init(*Json::Parse<Json::Ordered>(Chapter(c.mode)), nullptr, nullptr);
        EXPECT_EQ(player->currentStoryMode, c.expected);
        TestStoryView* view = c.expected == StoryMode::Chat ? chat : classic;
        TestStoryView* other = view == chat ? classic : chat;
        EXPECT_EQ(player->currentStoryView.Get(), view);
        EXPECT_TRUE(view->GetSceneObject().ActiveSelf());
        EXPECT_FALSE(other->GetSceneObject().ActiveSelf());
        EXPECT_EQ(view->storyPlayer.Get(), player);
    }
    // GetStoryMode still keeps SMS apart from Chat; it is Init that joins the two. A missing mode
    // counts as classic.
    EXPECT_EQ(StoryPlayer::GetStoryMode(std::nullopt), StoryMode::Classic);
    EXPECT_EQ(StoryPlayer::GetStoryMode("sms"), StoryMode::SMS);
}

TEST_F(StoryPlayerTest, SubViewsAreCollectedWhileTheScreenIsStillHidden) {
    std::vector<std::string> journal;
    // The bubble sits under an inactive screen, so a search through active objects alone would
    // miss it and it would get no steps.
    auto* sub = chat->GetSceneObject().CreateChild("Bubble")->AddComponent<TestSubView>();
    sub->journal = &journal;
    sub->seconds = 0;
    ASSERT_FALSE(player->GetSceneObject().ActiveSelf());  // hidden until the stack shows it
    Start(Chapter("chat"));
    EXPECT_EQ(sub->inits, 1);
    EXPECT_FALSE(journal.empty());
}

TEST_F(StoryPlayerTest, PicturesAreRequestedOnceAndEmptyAddressesNever) {
    player->Init(
        *Json::Parse<Json::Ordered>(Chapter("chat")), [this] { ++ready; }, nullptr);
    std::vector<std::string> all = player->Parser()->GetAllImageAssets();
    // The parser does list the shared address at least twice. The single entry in the batch below
    // is therefore the player's doing.
    ASSERT_GE(std::count(all.begin(), all.end(), "https://cdn.example/bg/same.png"), 2);
    ASSERT_EQ(loader.batches.size(), 1U);
    EXPECT_THAT(loader.batches[0], ElementsAre("https://cdn.example/bg/same.png"));

    int started = 0;
    player->OnStoryStarted.Add([&] { ++started; });
    Log::Capture log;
    EXPECT_EQ(ready, 0);
    // Reports that a picture is missing. The chapter starts all the same and leaves a warning; a
    // lost picture must not keep the player out of the story.
    loader.finished(false);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "Some asset (image) is missing!!!"));
    // The cover stays 1 s, then goes.
    Engine::Image* cover = player->blackTransition.Get();
    // 0.95 s lies within the hold, so the cover is still opaque; after 1.25 s in all, both the
    // hold and the fade are over.
    World::RunFor(0.95);
    EXPECT_FLOAT_EQ(cover->Alpha(), 1.0f);
    World::RunFor(0.3);
    EXPECT_FALSE(cover->GetSceneObject().ActiveSelf());
}

// Within a sequence a tap writes only the local file. The server hears of a pick and of the step
// into the next sequence, so a long talk does not send a request for each line.
TEST_F(StoryPlayerTest, EveryStepIsSavedOnTheDeviceAndANewSequenceOnTheServer) {
    Start(Chapter("chat"));
    ASSERT_EQ(Text(), "One");
    ASSERT_TRUE(LocalSave());
    // Leave 0 marks progress made while playing; a close writes 1.
    EXPECT_EQ(Json::ReadInt(*Json::Parse(*LocalSave()), "leave"), 0);
    server.calls.clear();

    Tap();  // Two: same sequence
    EXPECT_EQ(Text(), "Two");
    EXPECT_TRUE(server.calls.empty());
    EXPECT_THAT(*LocalSave(), HasSubstr("\"dialog_num\""));
    const std::string before = *LocalSave();

    PickFree();  // one save after the answer
    EXPECT_NE(*LocalSave(), before);
    ASSERT_EQ(server.Of("save").size(), 1U);
    EXPECT_EQ(server.calls[0].method, "POST");
    EXPECT_EQ(server.calls[0].second, 0);
    EXPECT_EQ(server.calls[0].gameId, 12);
    server.calls.clear();

    TapUntil("Four");  // into the street sequence
    ASSERT_EQ(server.Of("save").size(), 1U);
    // A save that isn't the final one of a chapter goes out as POST.
    EXPECT_EQ(server.calls[0].method, "POST");
    EXPECT_EQ(server.calls[0].second, 0);
    // The save is made after the move, so it already names sequence 2, where Four is.
    EXPECT_EQ(Json::ReadInt(Body(server.calls[0])["data"]["chapters"][0], "sequence_num"), 2);
}

// The end is on the device at once, but the server save waits for
// DELAY_BEFORE_COMPLETED_CHAPTER_SAVE. The two checks lie 0.05 s before and 0.05 s after that
// moment.
TEST_F(StoryPlayerTest, ChapterEndSavesByPutHalfASecondLaterAndCloseSendsNoLeaveSave) {
    Start(Chapter("chat"));
    PickFree();
    TapUntil("Five");
    server.calls.clear();
    Tap();  // "end"
    EXPECT_EQ(Current()->ended, 1);
    EXPECT_THAT(*LocalSave(), HasSubstr("\"completed\""));
    EXPECT_TRUE(server.calls.empty());
    World::RunFor(Config::DELAY_BEFORE_COMPLETED_CHAPTER_SAVE - 0.05);
    EXPECT_TRUE(server.calls.empty());
    World::RunFor(0.1);
    ASSERT_EQ(server.calls.size(), 1U);
    // PUT marks the save of a completed chapter.
    EXPECT_EQ(server.calls[0].method, "PUT");
    EXPECT_EQ(server.calls[0].second, 0);

    // With the final save sent, the close only pops the screen. A leave save now would repeat a
    // chapter that is already done.
    player->OnGamePlayClosed();
    EXPECT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(pops, 1);
}

TEST_F(StoryPlayerTest, FinalSaveKeepsTheEndedChapterWhenTheNextOneOpensWithinTheDelay) {
    Start(Chapter("chat"));
    PickFree();
    TapUntil("Five");
    Tap();
    ASSERT_TRUE(player->Parser()->IsChapterCompleted());
    server.calls.clear();
    std::string next = Chapter("chat");
    // 13 is the length of the text being replaced, so only the game number changes, from 12 to 77.
    next.replace(next.find(R"("game_id": 12)"), 13, R"("game_id": 77)");
    Start(next);
    // Drops what the opening of the next chapter may have sent, which leaves the delayed save as
    // the only call.
    server.calls.clear();
    World::RunFor(0.6);
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(server.calls[0].method, "PUT");
    // The delayed save has to carry the data of the chapter that ended. If it read the player's
    // state when the delay runs out, it would send game 77, which isn't completed, and the end of
    // 12 would be lost.
    EXPECT_EQ(server.calls[0].gameId, 12);
    EXPECT_EQ(Json::ReadInt(Body(server.calls[0])["data"]["chapters"][0], "completed"), 1);
}

// The leave flag is given twice, with the call and inside the body, and both must be 1. One close
// also means one call to the view, one event and one pop, as a second pop would remove the screen
// underneath.
TEST_F(StoryPlayerTest, ClosingAnUnfinishedChapterSavesWithLeaveOneThenPopsOnce) {
    Start(Chapter("chat"));
    server.calls.clear();
    int closedEvents = 0;
    player->OnStoryClosed.Add([&] { ++closedEvents; });
    player->OnGamePlayClosed();
    player->OnGamePlayClosed();  // a second close in the same frame (back key and button) does nothing
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(server.calls[0].method, "POST");
    EXPECT_EQ(server.calls[0].second, 1);
    EXPECT_EQ(Json::ReadInt(Body(server.calls[0]), "leave"), 1);
    EXPECT_EQ(chat->closed, 1);
    EXPECT_EQ(closedEvents, 1);
    EXPECT_EQ(pops, 1);
}

// A paused app may be ended by the system without another call, so this is the moment to send
// progress. Leave stays 0 because the chapter is still open.
TEST_F(StoryPlayerTest, PausingDuringAChapterSavesOnTheServer) {
    Start(Chapter("chat"));
    server.calls.clear();
    World::SetApplicationPaused(true);
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(server.calls[0].second, 0);
}

TEST_F(StoryPlayerTest, PaidOptionGoesThroughTheServerAndIsDroppedOnAnErrorAnswer) {
    Start(Chapter("chat"));
    TapUntil("Two");
    Tap();
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    server.calls.clear();
    account.hard = 5;
    account.hard -= 5;  // the option's bubble takes the price off the local balance before it asks

    Log::Capture log;
    Current()->ProcessChoice(2, 5, "Paid");
    Current()->ProcessChoice(2, 5, "Paid");  // a second tap while the first is with the server
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(server.calls[0].kind, "choice");
    EXPECT_EQ(server.calls[0].second, 345);
    // The position in the story is part of the request along with the option and its price, so the
    // same pick asked for again gives the same body.
    EXPECT_EQ(server.calls[0].body, R"({"chapter":"ch-1","sequence":1,"plan":1,"choice":2,"price":5})");
    const std::string savedBefore = *LocalSave();

    // The status is 200, yet the messages under errors make it a refusal. The step, the local file
    // and the calls must then look as if the pick had not been asked for, and the 5 comes back.
    server.calls[0].answer(R"({"errors": {"messages": ["not enough gems"]}})", 200);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Error at unlock choice: "));
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    EXPECT_EQ(*LocalSave(), savedBefore);
    EXPECT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(account.hard, 5);  // not charged: the local balance is restored

    // Asked again, accepted: the pick is made, saved, and the user updated from the answer.
    account.hard = 0;
    Current()->ProcessChoice(2, 5, "Paid");
    ASSERT_EQ(server.calls.size(), 2U);
    // Only this answer makes the pick. It moves the story to Three, passes the user to the account
    // and sends a save with leave 0.
    server.calls[1].answer(R"({"payload": {"user": {"hard_currency": 0}}})", 200);
    EXPECT_EQ(Text(), "Three");
    EXPECT_EQ(account.updates.size(), 1U);
    ASSERT_EQ(server.Of("save").size(), 1U);
    EXPECT_EQ(server.Of("save")[0].second, 0);
}

TEST_F(StoryPlayerTest, PaidOptionAnswerWithoutPayloadOrErrorsGivesThePriceBack) {
    Start(Chapter("chat"));
    TapUntil("Two");
    Tap();
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    const std::string savedBefore = *LocalSave();
    // Each answer is neither a payload nor a list of error messages: the pick is not made.
    for (const char* answer : {"<html><body>502 Bad Gateway</body></html>", "", "{}", "[1]",
                               R"({"payload": null})", R"({"errors": {"messages": []}})"}) {
        SCOPED_TRACE(answer);
        Log::Capture log;
        AskForThePaidOption();
        ASSERT_EQ(server.calls.size(), 1U);
        // Whatever its shape, an answer that isn't understood must not cost the player the price:
        // the 5 comes back with one currency event and the choice stays open.
        server.calls[0].answer(answer, 502);
        World::RunFrames(2);
        EXPECT_EQ(account.hard, 5);
        EXPECT_EQ(currencyEvents, 1);
        EXPECT_TRUE(log.Contains(Log::Level::Error, "Error at unlock choice: "));
        EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
        EXPECT_EQ(*LocalSave(), savedBefore);
        EXPECT_TRUE(server.Of("save").empty());
    }
    // The pick can still be bought afterwards; an accepted answer gives nothing back.
    AskForThePaidOption();
    ASSERT_EQ(server.calls.size(), 1U);
    // An empty payload object is enough to count as accepted, while the null payload above was
    // not.
    server.calls[0].answer(R"({"payload": {}})", 200);
    World::RunFrames(2);
    EXPECT_EQ(Text(), "Three");
    EXPECT_EQ(account.hard, 0);
}

TEST_F(StoryPlayerTest, PaidPickWithoutAnAnswerEndsWithThePriceBackAndTheNotice) {
    Start(Chapter("chat"));
    TapUntil("Two");
    Tap();
    Log::Capture log;
    AskForThePaidOption();
    ASSERT_EQ(server.calls.size(), 1U);
    // Checked before the call, because calling an empty function would throw and hide the real
    // cause.
    ASSERT_TRUE(server.calls[0].noAnswer);
    server.calls[0].noAnswer();
    World::RunFrames(2);
    // The pending mark has to go as well as the price come back; with it left on, asking again
    // would be taken for a second tap and ignored.
    EXPECT_FALSE(player->IsChoiceUnlockPending());
    EXPECT_EQ(account.hard, 5);
    EXPECT_EQ(currencyEvents, 1);
    EXPECT_EQ(networkNotices, 1);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Error at unlock choice: "));
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    EXPECT_TRUE(server.Of("save").empty());

    // The same pick is asked for again, unchanged (the server does not charge a position twice), and made.
    const std::string firstBody = server.calls[0].body;
    AskForThePaidOption();
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(server.calls[0].body, firstBody);
    server.calls[0].answer(R"({"payload": {}})", 200);
    World::RunFrames(2);
    EXPECT_EQ(Text(), "Three");
    EXPECT_EQ(account.hard, 0);
    // Still the one notice from the failure: the accepted pick adds none.
    EXPECT_EQ(networkNotices, 1);
}

TEST_F(StoryPlayerTest, PaidPickRefusedBeforeItIsSentGivesThePriceBack) {
    Start(Chapter("chat"));
    TapUntil("Two");
    Tap();
    // Two reasons to turn a pick down before a request exists: no server at all, and a soft
    // balance one below the cost of a step. The bubble has taken its price by then, so this path
    // must give it back too.
    const std::function<void()> refusals[] = {
        [this] { Services().server = nullptr; },
        [this] { account.soft = Config::DIALOG_TAP_COST - 1; },
    };
    for (size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(i);
        // Server and soft balance are put right first, so that a round meets its own refusal and
        // not the one before.
        Services().server = &server;
        account.soft = 10;
        refusals[i]();
        AskForThePaidOption();
        EXPECT_TRUE(server.calls.empty());
        EXPECT_EQ(account.hard, 5);
        EXPECT_EQ(currencyEvents, 1);
        EXPECT_FALSE(player->IsChoiceUnlockPending());
        EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    }
}

TEST_F(StoryPlayerTest, LateUnlockAnswerOfAClosedChapterIsDropped) {
    Start(Chapter("chat"));
    TapUntil("Two");
    Tap();
    Current()->ProcessChoice(2, 5, "Paid");
    player->OnGamePlayClosed();
    // Counted after the close, which sends a leave save of its own, so only a call caused by the
    // late answer would change the number.
    const size_t calls = server.calls.size();
    // A good answer, but for a chapter that is closed: it must neither make the pick nor send a
    // save.
    server.calls[0].answer(R"({"payload": {}})", 200);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    EXPECT_EQ(server.calls.size(), calls);
}

TEST_F(StoryPlayerTest, MediaUnlockNeedsTheHardBalanceAndHandsBackTheFile) {
    Start(Chapter("chat"));
    std::vector<std::string> files;
    // 2 is less than the price of 5, so the unlock ends before a request is sent.
    account.hard = 2;
    player->UnlockMedia("tok", 5, 12, 345, [&](const std::string& f) { files.push_back(f); });
    EXPECT_TRUE(server.Of("media").empty());

    account.hard = 5;
    player->UnlockMedia("tok", 5, 12, 345, [&](const std::string& f) { files.push_back(f); });
    // The same unlock while the first is still with the server is dropped, so the file is asked
    // for, and handed back, once.
    player->UnlockMedia("tok", 5, 12, 345, [&](const std::string& f) { files.push_back(f); });
    auto media = server.Of("media");
    ASSERT_EQ(media.size(), 1U);
    EXPECT_EQ(media[0].body, R"({"token":"tok"})");
    media[0].answer(R"({"payload": {"file": "https://cdn.example/p.png", "user": {"hard_currency": 0}}})",
                    200);
    EXPECT_THAT(files, ElementsAre("https://cdn.example/p.png"));
    EXPECT_EQ(account.hard, 0);

    // An answer with errors stops silently.
    player->UnlockMedia("tok2", 0, 12, 345, [&](const std::string& f) { files.push_back(f); });
    // Messages under errors count for more than the payload beside them: the file "x" is not
    // handed back.
    server.Of("media")[1].answer(R"({"payload": {"file": "x"}, "errors": {"messages": ["no"]}})", 200);
    EXPECT_EQ(files.size(), 1U);

    // The whole envelope as the server sends it on success: "errors" is there with no messages.
    player->UnlockMedia("tok3", 0, 12, 345, [&](const std::string& f) { files.push_back(f); });
    server.Of("media")[2].answer(
        R"({"status": "success", "errors": {"messages": []}, "callbacks": [], "payload": {"file": "y"}})",
        200);
    EXPECT_THAT(files, ElementsAre("https://cdn.example/p.png", "y"));

    // An unlock that gets no answer tells the player and can be asked for again.
    account.hard = 5;
    player->UnlockMedia("tok4", 5, 12, 345, [&](const std::string& f) { files.push_back(f); });
    ASSERT_EQ(server.Of("media").size(), 4U);
    ASSERT_TRUE(server.Of("media")[3].noAnswer);
    server.Of("media")[3].noAnswer();
    EXPECT_EQ(networkNotices, 1);
    // The call without an answer has freed the unlock, so the same token goes to the server a
    // second time.
    player->UnlockMedia("tok4", 5, 12, 345, [&](const std::string& f) { files.push_back(f); });
    ASSERT_EQ(server.Of("media").size(), 5U);
    server.Of("media")[4].answer(R"({"payload": {"file": "z"}})", 200);
    EXPECT_THAT(files, ElementsAre("https://cdn.example/p.png", "y", "z"));
}

// ProcessWear gets the raw text of the wardrobe's answer. A failure code and a text that isn't
// JSON are handled alike: the step stays and no save is sent.
TEST_F(StoryPlayerTest, WardrobeAnswerWithoutSuccessLeavesTheStep) {
    Start(Chapter("chat"));
    server.calls.clear();
    const std::string text = Text();
    Current()->ProcessWear(R"({"payload": {"message": {"code": "STORE_UPDATE_FAILED"}}})");
    Current()->ProcessWear("not json");
    EXPECT_EQ(Text(), text);
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(StoryPlayerTest, AnsweredStepsAreSavedOnTheServerUnlessTheChapterEnded) {
    // A prompt, an outfit, an item pick, then a last line that ends the chapter.
    Start(R"({"scenario": {"sequences": [{"plans": [{"dialogs": [
        {"type": "me", "display": [{"input": {"label": "Name", "name": "username", "default": "Ann"}}]},
        {"type": "wear", "display": [{"title": "Dress", "items": [{"id": 31, "variant": "red", "amount": 0}]}]},
        {"type": "me", "display": [{"text": "Key", "choice": 1, "type": "inventory", "value": "key"},
                                    {"text": "Map", "choice": 2, "type": "inventory", "value": "map"}]},
        {"type": "me", "display": [{"text": "Go", "choice": 1, "onclick": [{"action": "end", "params": {"value": "chapter"}}]},
                                    {"text": "Run", "choice": 2, "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]},
      "infos": {"userData": {"game_id": 3, "chapters": [{"chapter_slug": "c", "sequence_num": 1, "plan_num": 1, "dialog_num": 0}]}},
      "chapter": {"id": 4, "slug": "c", "mode": "chat"}})");
    server.calls.clear();
    Current()->ProcessInput("Bo");
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesWear);
    // The step moves on only because of the success code; the failure code in the test above
    // leaves it where it is.
    Current()->ProcessWear(R"({"payload": {"message": {"code": "STORE_UPDATE_SUCCESS"},
        "assets": {"avatar": {"asset": {"path_root": "me/", "files": {"default": "face.png"}}}}}})");
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesInventory);
    Current()->ProcessInventory(1);
    // One save for each answered step, although all of them lie in the same sequence. A plain tap
    // there would stay on the device; what the player typed or picked goes to the server at once.
    ASSERT_EQ(server.calls.size(), 3U);
    for (const FakeServer::Call& call : server.calls) {
        EXPECT_EQ(call.method, "POST");
        EXPECT_EQ(call.second, 0);
    }
    // The typed name is already in the first body, so the input is stored before the save is
    // built.
    EXPECT_THAT(server.calls[0].body, HasSubstr("\"Bo\""));
    // The option ends the chapter, and the save an answer would send is held back in favour of the
    // final one half a second later.
    Current()->ProcessChoice(1, 0, "Go");  // ends the chapter: only the delayed final save
    EXPECT_EQ(server.calls.size(), 3U);
    World::RunFor(0.6);
    ASSERT_EQ(server.calls.size(), 4U);
    EXPECT_EQ(server.calls[3].method, "PUT");
}

// A save asked for directly and the leave save of a close are both skipped without a token. The
// local file stays, as it is the only copy of the progress.
TEST_F(StoryPlayerTest, WithoutATokenNothingIsSentAndTheLocalFileStays) {
    server.token = false;
    Start(Chapter("chat"));
    Tap();
    player->SaveProgressOnServer(0);
    player->OnGamePlayClosed();
    EXPECT_TRUE(server.calls.empty());
    EXPECT_TRUE(LocalSave());
}

TEST_F(StoryPlayerTest, ShortSoftBalanceRefusesEveryInteraction) {
    Start(Chapter("chat"));
    account.soft = -1;  // below DIALOG_TAP_COST
    Tap();
    Current()->ProcessInput("Ann");
    EXPECT_EQ(Text(), "One");
    // A balance equal to the cost is enough: -1 was refused and 0 goes through.
    account.soft = 0;
    currencyEvents = 0;
    Tap();
    EXPECT_EQ(Text(), "Two");
    EXPECT_EQ(currencyEvents, 1);  // the step cost was taken once
}

TEST_F(StoryPlayerTest, LocalFileIsDeletedOnlyWhenTheServerAcceptedWhatItHolds) {
    Start(Chapter("chat"));
    server.calls.clear();
    PickFree();  // save sent for the step after the pick
    ASSERT_EQ(server.calls.size(), 1U);
    // A copy, because later saves make the list grow and may move its elements while this answer
    // is still to come.
    FakeServer::Call first = server.calls[0];
    Tap();  // a newer step is on the device before the first answer comes

    int saved = 0;
    player->OnStorySavedOnServer.Add([&] { ++saved; });
    // The answer covers the step after the pick, but the device holds one more. Deleting the file
    // now would lose that tap if the game stopped before the next save.
    first.answer(R"({"payload": {}})", 200);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(LocalSave()) << "the newer progress must stay for its own save";

    player->SaveProgressOnServer(0);
    // Errors mean the server did not take the save, so the file stays although the progress is the
    // same.
    server.calls.back().answer(R"({"errors": {"messages": ["busy"]}})", 200);
    EXPECT_TRUE(LocalSave());
    // The close flag does not make the progress a different one: after the accepted answer the
    // file can go.
    player->SaveProgressOnServer(1);  // the close save carries the same progress
    server.calls.back().answer(R"({"payload": {}})", 200);
    EXPECT_FALSE(LocalSave());
}

// The chat view shows a picked answer and sets the next step up only at the tap after it; the pick is sent
// to the server at once.
TEST_F(StoryPlayerTest, APickSentToTheServerIsOnTheDeviceSoTheStepBeforeItIsNeverPushedOverIt) {
    Start(Chapter("chat"));
    TapUntil("Two");
    Tap();
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    server.calls.clear();
    // Asks the player directly with a callback that does nothing, so the following step is not set
    // up and the local file gets no write from it. The pick itself has to write the file.
    player->ProcessChoice(1, 0, [] {});  // the answer is on show; the next step waits for a tap
    ASSERT_EQ(server.calls.size(), 1U);
    // Only the data part is compared; the fields around it, such as leave, are not progress.
    const auto data = [](const std::string& json) { return Json::Parse(json)->at("data"); };
    ASSERT_TRUE(LocalSave());
    EXPECT_EQ(data(*LocalSave()), data(server.calls[0].body)) << "the device must not hold the step before";

    // The game closes before the answer: the next start pushes what the device holds.
    const std::string sent = server.calls[0].body;
    server.calls.clear();
    // If the file still held the step before the pick, this push would overwrite the newer state
    // on the server with the older one.
    player->PushLocalStateOnServer();
    ASSERT_EQ(server.calls.size(), 1U);
    EXPECT_EQ(data(server.calls[0].body), data(sent));
    server.calls[0].answer(R"({"payload": {}})", 200);
    EXPECT_FALSE(LocalSave()) << "the server has it all";
}

TEST_F(StoryPlayerTest, LocalFileIsPushedAtSignIn) {
    Start(Chapter("chat"));
    const std::string text = *LocalSave();
    server.calls.clear();
    player->PushLocalStateOnServer();
    ASSERT_EQ(server.calls.size(), 1U);
    // The file is sent as it was written, without being parsed and built again. The game number
    // for the call is found in it, as the next check shows.
    EXPECT_EQ(server.calls[0].body, text);
    EXPECT_EQ(server.calls[0].gameId, 12);
    EXPECT_EQ(server.calls[0].method, "POST");
    server.calls[0].answer(R"({"payload": {}})", 200);
    EXPECT_FALSE(LocalSave());
    // With the file deleted there is nothing left to push, so a second sign-in sends no request.
    player->PushLocalStateOnServer();
    EXPECT_EQ(server.calls.size(), 1U);
}

TEST_F(StoryPlayerTest, ASaveAnsweredWithAFailureStatusKeepsTheLocalFile) {
    Start(Chapter("chat"));
    // The body alone would count as accepted; the failure status has to outweigh it, or the only
    // other copy of the progress would be deleted.
    for (int status : {400, 409, 422}) {
        SCOPED_TRACE(status);
        server.calls.clear();
        player->SaveProgressOnServer(0);
        ASSERT_EQ(server.calls.size(), 1U);
        server.calls[0].answer(R"({"payload": {}})", status);
        EXPECT_TRUE(LocalSave());
    }
}

TEST_F(StoryPlayerTest, ALocalCopyOfAFinishedChapterIsPushedAtSignInAsCompleted) {
    Start(Chapter("chat"));
    Json::Value saved = *Json::Parse(*LocalSave());
    // Written into the file by hand, as if the game had stopped during the delay before the final
    // save.
    saved["data"]["chapters"][0]["completed"] = 1;
    ASSERT_TRUE(folder->WriteText(StoryPlayer::LOCAL_SAVE_PATH, saved.dump()).Ok());
    server.calls.clear();
    player->PushLocalStateOnServer();
    ASSERT_EQ(server.calls.size(), 1U);
    // The method follows from the completed mark in the file, so the push closes the chapter just
    // as the final save would have done.
    EXPECT_EQ(server.calls[0].method, "PUT");
    EXPECT_EQ(Body(server.calls[0]), saved);
}

// The second sequence of this chapter opens in an SMS plan, so the step from Three to Four changes
// the view. The chat view had not been shown before; it is cleared and gets the steps so far
// before Four appears.
TEST_F(StoryPlayerTest, SmsPlanOfAClassicChapterSwitchesToTheChatViewAndBack) {
    std::string text = Chapter("classic");
    Start(text);
    EXPECT_EQ(player->currentStoryView.Get(), classic);
    PickFree();
    TapUntil("Four");
    EXPECT_EQ(player->currentStoryView.Get(), chat);
    EXPECT_EQ(player->currentPlanMode, PlanMode::SMS);
    EXPECT_TRUE(chat->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(classic->GetSceneObject().ActiveSelf());
    EXPECT_EQ(chat->cleared, 1);
    EXPECT_EQ(chat->historySize, 4U);  // the chapter's history: One, Two, the pick, Three
    EXPECT_EQ(chat->shown.back().bubbleText, "Four");

    // Going back clears the chat view a second time, so the next SMS plan starts without old
    // bubbles.
    player->SwitchPlanMode(PlanMode::Default);
    EXPECT_EQ(player->currentStoryView.Get(), classic);
    EXPECT_EQ(chat->cleared, 2);
    EXPECT_TRUE(classic->GetSceneObject().ActiveSelf());
}

// The view stays the same object, yet entering the plan still clears it, runs Init once more and
// gives it the four past steps again.
TEST_F(StoryPlayerTest, ChatChapterEnteringAnSmsPlanKeepsTheChatViewAndRebuildsIt) {
    Start(Chapter("chat"));
    const int inits = chat->inits;
    PickFree();
    TapUntil("Four");
    EXPECT_EQ(player->currentStoryView.Get(), chat);
    EXPECT_EQ(chat->cleared, 1);
    EXPECT_EQ(chat->inits, inits + 1);
    EXPECT_EQ(chat->historySize, 4U);
}

// Call is not kept as the current mode, which reads Default afterwards. The second switch to Call
// is therefore not taken for "no change", and the view is set up again each time.
TEST_F(StoryPlayerTest, CallPlansRunTheSwitchOnEveryStep) {
    Start(Chapter("chat"));
    const int inits = chat->inits;
    player->SwitchPlanMode(PlanMode::Call);
    player->SwitchPlanMode(PlanMode::Call);
    EXPECT_EQ(player->currentPlanMode, PlanMode::Default);
    EXPECT_EQ(chat->inits, inits + 2);
}

// The save holds only a position and the picks made. The steps before it are found by going
// through the chapter again.
TEST_F(StoryPlayerTest, ResumeAtStepFiveRebuildsStepsOneToFour) {
    std::string text = Chapter("chat");
    // Saved at the first step of the street sequence after the free pick.
    text.replace(text.find(R"("sequence_num": 1, "plan_num": 1, "dialog_num": 0)"),
                 std::string(R"("sequence_num": 1, "plan_num": 1, "dialog_num": 0)").size(),
                 R"("sequence_num": 2, "plan_num": 1, "dialog_num": 0)");
    // The rebuild needs the pick of sequence 1 to know which option was taken there. With it, the
    // history has the same four entries as a played chapter: One, Two, the pick and Three.
    text.replace(text.find(R"("choices": [])"), std::string(R"("choices": [])").size(),
                 R"("choices": [{"chapter": "ch-1", "sequence": 1, "plan": 1, "choice": 1}])");
    Start(text);
    EXPECT_EQ(Text(), "Four");
    EXPECT_EQ(chat->historySize, 4U);
    ASSERT_FALSE(chat->shown.empty());
    EXPECT_EQ(chat->shown.back().bubbleText, "Four");
}

}  // namespace
}  // namespace Orvanta::Story::Testing
