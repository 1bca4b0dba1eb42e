/*
 * Drives StoryParser through small chapters and checks the view state, position, variables, choice
 * records and log after each step. MakeDocument and OnePlan wrap a piece of script in a complete
 * story document, and a merge patch adds saved progress, variables or a catalogue. A parser reads
 * its first dialog while it is constructed, so many tests check the state at once and then move on
 * with ProcessTap, ProcessChoice, ProcessInput, ProcessInventory or ProcessWear. The groups go
 * from stepping and jumps to answers, history replay, saved state, documents of the wrong shape
 * and finally what a scene shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/Log.h"
#include "story_engine/StoryParser.h"

namespace Orvanta::Story {
namespace {

using Json::Ordered;
using BubbleType = StoryViewState::BubbleType;
using PlanMode = StoryViewState::PlanMode;
using Level = Log::Level;

// A story document around `sequences`; `patch` is merged over it (JSON merge patch).
Ordered MakeDocument(std::string_view sequences, std::string_view patch = "{}") {
    // The defaults many expected values rest on: the player is Ann, the chapter is "ch", and the
    // saved position is the first dialog of sequence 1, plan 1. There are no choice records and
    // the catalogue is empty.
    Ordered document = Ordered::parse(R"({
      "scenario": {"sequences": []},
      "infos": {"userData": {"game_id": 12,
        "chapters": [{"chapter_slug": "ch", "sequence_num": 1, "plan_num": 1, "dialog_num": 0}],
        "choices": [], "inputs": {"username": "Ann"}}},
      "chapter": {"id": 3, "slug": "ch", "mode": "chat"},
      "assets": {}})");
    // The script goes in before the patch, so a patch can still replace or remove it.
    document["scenario"]["sequences"] = Ordered::parse(sequences);
    // A merge patch joins objects member by member, replaces arrays whole and removes a member
    // given as null. Patching "inputs" with {"love": "3"} therefore keeps the username, while
    // patching "chapters" drops the default progress record.
    document.merge_patch(Ordered::parse(patch));
    return document;
}

// One sequence with one plan holding `dialogs`.
Ordered OnePlan(std::string_view dialogs, std::string_view patch = "{}") {
    // The title "Bg" matches a background of kCatalogue, so a test that passes the catalogue as
    // its patch gets a picture behind the scene.
    return MakeDocument(R"([{"title": "Bg", "plans": [{"dialogs": )" + std::string(dialogs) + "}]}]", patch);
}

// Collects what the parser sends to its reporter. The callback holds a pointer to this object, so
// a Recorder has to stay in place and outlive the parser that was given its settings.
struct Recorder {
    std::vector<std::string> reports;
    StoryParserSettings Settings() {
        return {.reporter = [this](const std::string& m) { reports.push_back(m); }};
    }
};

// Written as sequence/plan/dialog, with the first two counted from 1 and the dialog from 0, so a
// fresh document stands at "1/1/0".
std::string Position(const StoryParser& parser) {
    return std::to_string(parser.GetCurrentSequenceNumber()) + "/" +
           std::to_string(parser.GetCurrentPlanNumber()) + "/" +
           std::to_string(parser.GetCurrentDialogNumber());
}

// The dialog of the document at a position (sequence and plan from 1, dialog from 0).
const Ordered& Dialog(const StoryParser& parser, size_t sequence, size_t plan, size_t dialog) {
    // The script arrays count from 0, hence the -1 on the sequence and the plan; the dialog number
    // already does.
    return parser.GetDocument()["scenario"]["sequences"][sequence - 1]["plans"][plan - 1]["dialogs"][dialog];
}

// Taps and reports whether the completion was called.
bool Tap(StoryParser& parser) {
    // The flag is a local captured by reference and read straight after the call, so this sees a
    // completion that runs before ProcessTap returns.
    bool called = false;
    parser.ProcessTap([&] { called = true; });
    return called;
}

// Each text spells out its own position, so a wrong landing can be read from the failure message:
// s1p2d0 is sequence 1, plan 2, dialog 0.
const char* kTwoSequences = R"([
  {"title": "Bg", "plans": [
    {"dialogs": [{"type": "narrative", "display": [{"text": "s1p1d0"}]},
                 {"type": "narrative", "display": [{"text": "s1p1d1"}]}]},
    {"dialogs": [{"type": "narrative", "display": [{"text": "s1p2d0"}]}]}]},
  {"title": "Bg", "plans": [
    {"dialogs": [{"type": "narrative", "display": [{"text": "s2p1d0"}]}]}]}])";

// ------------------------------------------------------------------------------------------------------
// Position and stepping

TEST(StoryParserStepping, TapsWalkDialogsPlansAndSequencesWithTheirFlags) {
    StoryParser parser(MakeDocument(kTwoSequences));
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "s1p1d0");
    struct Step {
        std::string position, text;
        bool sequenceChanged, planChanged;
    };
    // The flags describe the latest step alone. Moving to the next dialog leaves both false,
    // entering plan 2 sets the plan flag, and entering sequence 2 sets both, because a new
    // sequence also means a new plan.
    const std::vector<Step> steps{
        {"1/1/1", "s1p1d1", false, false}, {"1/2/0", "s1p2d0", false, true}, {"2/1/0", "s2p1d0", true, true}};
    for (const auto& step : steps) {
        EXPECT_TRUE(Tap(parser));
        EXPECT_EQ(Position(parser), step.position);
        EXPECT_EQ(parser.GetCurrentState().bubbleText, step.text);
        EXPECT_EQ(parser.HasChangedSequence(), step.sequenceChanged) << step.position;
        EXPECT_EQ(parser.HasChangedPlan(), step.planChanged) << step.position;
    }
    // The parser stands on the last dialog but has not been tapped past it, so the chapter is
    // still open.
    EXPECT_FALSE(parser.IsChapterCompleted());
}

TEST(StoryParserStepping, RunningOutOfScriptCompletesLogsAndReports) {
    Recorder recorder;
    Log::Capture log;
    StoryParser parser(OnePlan(R"([{"type": "narrative", "display": [{"text": "last"}]}])"),
                       recorder.Settings());
    // Going past the end still answers the tap, so a caller waiting for the completion is not left
    // hanging.
    EXPECT_TRUE(Tap(parser));
    EXPECT_TRUE(parser.IsChapterCompleted());
    EXPECT_EQ(Position(parser), "2/1/0");  // one past the last sequence
    EXPECT_TRUE(log.Contains(Level::Error, "Out of plans/sequences, no end action encountered"));
    // One report for one overrun. It consists of the logged message, a blank line and the progress
    // record as JSON, in which "completed" has been set to 1 and the position is already the one
    // past the end.
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0],
              "Out of plans/sequences, no end action encountered\n\n"
              R"({"chapter_slug":"ch","sequence_num":2,"plan_num":1,"dialog_num":0,"completed":1})");
    // Past the end every part of the record is empty.
    EXPECT_FALSE(parser.GetCurrentState().bubbleText.has_value());
    EXPECT_FALSE(parser.GetCurrentState().background.has_value());
}

// The end action stands before the store action on purpose: finding x set afterwards shows that
// the list was run through to its last entry, although the result is that of the end.
TEST(StoryParserStepping, EndActionEndsTheChapterButLaterActionsStillRun) {
    StoryParser parser(OnePlan(R"([
      {"type": "narrative", "display": [{"text": "bye", "onclick": [
        {"action": "end", "params": {"value": "chapter"}},
        {"action": "store", "params": {"action": "set", "key": "x", "value": 1}}]}]},
      {"type": "narrative", "display": [{"text": "never"}]}])"));
    // No action result is expected to be -1, so a callback that did not run would show up in the
    // comparison below.
    int result = -1;
    // Runs the element's actions directly, without a tap, to see the result code. The tap that
    // follows runs them again, which does no harm here because "set" gives the same value each
    // time.
    parser.HandleDisplayActionsAll(&parser.GetCurrentDialog()->at("display")[0], [&](int r) { result = r; });
    EXPECT_EQ(result, StoryParser::ACTION_CHAPTER_ENDED);
    EXPECT_TRUE(Tap(parser));
    EXPECT_TRUE(parser.IsChapterCompleted());
    // An ended chapter does not advance: the record still shows "bye" and the second dialog is not
    // reached.
    EXPECT_EQ(Position(parser), "1/1/0");
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "bye");
    // "set" stores the number 1 as text.
    EXPECT_EQ(parser.GetInputs()["x"], "1");
    // A finished chapter still answers taps: the end runs again and the position stays.
    EXPECT_TRUE(Tap(parser));
    EXPECT_EQ(Position(parser), "1/1/0");
}

TEST(StoryParserStepping, OtherActionKindsAndEndWithoutChapterDoNothing) {
    // Five actions that must leave the flow alone: an end for something other than the chapter, an
    // unknown action, one without a name, an unknown store operation and a purchase. The tap then
    // advances as if the line had no actions.
    StoryParser parser(OnePlan(R"([
      {"type": "narrative", "display": [{"text": "a", "onclick": [
        {"action": "end", "params": {"value": "story"}}, {"action": "dance"}, {"params": {}},
        {"action": "store", "params": {"action": "multiply", "key": "x", "value": 2}},
        {"action": "purchase", "params": {"value": 3}}]}]},
      {"type": "narrative", "display": [{"text": "b"}]}])"));
    EXPECT_TRUE(Tap(parser));
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "b");
    EXPECT_FALSE(parser.IsChapterCompleted());
    // The unknown "multiply" must not even create the variable.
    EXPECT_FALSE(parser.GetInputs().contains("x"));
}

TEST(StoryParserStepping, StoreSetIncrementAndDecrement) {
    // Worked through: "love" is unset and counts as 0, then 0 + 3 + 2 = 5, with the text "3" read
    // as a number. "hate" becomes 0 - 4 = -4, and "count" starts as the text "7" and becomes 8.
    StoryParser parser(OnePlan(R"([
      {"type": "narrative", "display": [{"text": "a", "onclick": [
        {"action": "store", "params": {"action": "set", "key": "name", "value": 42}},
        {"action": "store", "params": {"action": "increment", "key": "love", "value": "3"}},
        {"action": "store", "params": {"action": "increment", "key": "love", "value": 2}},
        {"action": "store", "params": {"action": "decrement", "key": "hate", "value": 4}},
        {"action": "store", "params": {"action": "increment", "key": "count", "value": 1}}]}]},
      {"type": "narrative", "display": [{"text": "[name] [love] [hate] [count]"}]}])",
                               R"({"infos": {"userData": {"inputs": {"count": "7"}}}})"));
    EXPECT_TRUE(Tap(parser));
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "42 5 -4 8");
    // Increments leave an integer even when the operand was text, whereas "set" turns the number
    // 42 into the text "42".
    EXPECT_TRUE(parser.GetInputs()["love"].is_number_integer());
    EXPECT_EQ(parser.GetInputs()["name"], "42");
}

// ------------------------------------------------------------------------------------------------------
// Jumps

const char* kJumpScript = R"([{"title": "Bg", "plans": [
  {"dialogs": [{"type": "narrative", "display": [{"text": "start", "onclick": [
     {"action": "goto", "params": {"chapter": "ch", "sequence": "1", "plan": "2", "actor": "me"}}]}]},
               {"type": "narrative", "display": [{"text": "next"}]}]},
  {"dialogs": [{"type": "narrative", "display": [{"text": "p2d0"}]},
               {"type": "me", "display": [{"text": "p2d1"}]},
               {"type": "narrative", "display": [{"text": "p2d2"}]},
               {"type": "narrative", "display": [{"text": "p2d3"}]},
               {"type": "me", "display": [{"text": "p2d4"}]},
               {"type": "narrative", "display": [{"text": "p2d5"}]}]}]}])";

TEST(StoryParserGoto, LandsOnTheLastDialogOfTheActorTypeAndKeepsTextNumbers) {
    // The jump asks for actor "me" in plan 2, where dialogs 1 and 4 have that type. The last match
    // wins, so it lands on dialog 4 and not on the first one.
    StoryParser parser(MakeDocument(kJumpScript));
    EXPECT_TRUE(Tap(parser));
    EXPECT_EQ(Position(parser), "1/2/4");
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "p2d4");
    EXPECT_TRUE(parser.HasChangedPlan());
    // Jumping within the same sequence changes the plan flag only.
    EXPECT_FALSE(parser.HasChangedSequence());
    // The target numbers are stored exactly as the action gave them.
    EXPECT_EQ(parser.GetCurrentProgress()["plan_num"], "2");
    EXPECT_EQ(parser.GetCurrentProgress()["sequence_num"], "1");
    // The saved state passes the numbers on as the progress record holds them, so the text "2" is
    // saved as text as well.
    const auto saved = Ordered::parse(parser.BuildSavedJson(0));
    EXPECT_EQ(saved["data"]["chapters"][0]["plan_num"], "2");
    // The next tap advances normally from there.
    EXPECT_TRUE(Tap(parser));
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "p2d5");
    // The advance writes the dialog number itself, so this one is a real number.
    EXPECT_EQ(parser.GetCurrentProgress()["dialog_num"], 5);
}

TEST(StoryParserGoto, WithoutAnActorLandsOnTheFirstDialogOfTheTargetPlan) {
    // The jump leaves from dialog 1 and the target plan also has a dialog 1. Had the old dialog
    // number been kept, the text would be p2d1, so p2d0 shows that the number is reset to 0.
    StoryParser parser(MakeDocument(R"([{"title": "Bg", "plans": [
      {"dialogs": [{"type": "narrative", "display": [{"text": "d0"}]},
                   {"type": "narrative", "display": [{"text": "d1", "onclick": [
                      {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 2}}]}]}]},
      {"dialogs": [{"type": "narrative", "display": [{"text": "p2d0"}]},
                   {"type": "narrative", "display": [{"text": "p2d1"}]}]}]}])"));
    EXPECT_TRUE(Tap(parser));
    // The jump under test belongs to the second dialog, so the test is pointless unless the first
    // tap arrived there.
    ASSERT_EQ(Position(parser), "1/1/1");
    EXPECT_TRUE(Tap(parser));
    EXPECT_EQ(Position(parser), "1/2/0");
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "p2d0");
}

TEST(StoryParserGoto, AnotherChapterIsLoggedAndTheTapAdvances) {
    Log::Capture log;
    std::string script = kJumpScript;
    // Swaps the chapter of the one jump in the script. 15 is the length of the text searched for,
    // quotes and space included, and the replacement is just as long.
    script.replace(script.find("\"chapter\": \"ch\""), 15, "\"chapter\": \"c2\"");
    StoryParser parser(MakeDocument(script));
    EXPECT_TRUE(Tap(parser));
    // A jump to another chapter is logged as information, not as an error, and then dropped. The
    // tap goes on to the next dialog, as for a line without actions.
    EXPECT_TRUE(log.Contains(Level::Info, "We need to change the chapter"));
    EXPECT_EQ(Position(parser), "1/1/1");
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "next");
}

TEST(StoryParserGoto, MissingTargetIsSteppedOver) {
    // The jump is accepted first and found to have no dialog afterwards, so it ends like any other
    // run past the last plan.
    StoryParser parser(OnePlan(R"([
      {"type": "narrative", "display": [{"text": "a", "onclick": [
        {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 9}}]}]}])"));
    EXPECT_TRUE(Tap(parser));
    // Plan 9 does not exist: the advance moves on to the next sequence, which is past the end.
    EXPECT_TRUE(parser.IsChapterCompleted());
}

// ------------------------------------------------------------------------------------------------------
// Answers, options and items

TEST(StoryParserAnswers, TextAnswerIsStoredUnlessTheElementEndsTheChapter) {
    // The %s is a plain marker that the lambda below replaces with an "onclick" member or with
    // nothing; it is not a format string.
    const char* prompt =
        R"([{"type": "me", "display": [{"input": {"label": "Name?", "name": "nick", "default": "Bo"}%s}]},
                            {"type": "narrative", "display": [{"text": "Hi [nick]"}]}])";
    auto script = [&](const char* onclick) {
        std::string s = prompt;
        s.replace(s.find("%s"), 2, onclick);
        return s;
    };
    {
        StoryParser parser(OnePlan(script("")));
        EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::InputDialog);
        EXPECT_EQ(parser.GetCurrentState().inputLabel, "Name?");
        EXPECT_EQ(parser.GetCurrentState().inputDefaultValue, "Bo");
        EXPECT_EQ(parser.GetCurrentState().inputVariableName, "nick");
        // The dialog names neither an emotion nor an appearance, and both then read "default"
        // instead of being empty.
        EXPECT_EQ(parser.GetCurrentState().emotion, "default");
        EXPECT_EQ(parser.GetCurrentState().appearance, "default");
        bool called = false;
        // The answer is stored under "nick" before the next dialog is read; otherwise that line
        // would still show [nick].
        parser.ProcessInput("Zed", [&] { called = true; });
        EXPECT_TRUE(called);
        EXPECT_EQ(parser.GetCurrentState().bubbleText, "Hi Zed");
    }
    {
        // The same prompt, now with an end action on it. The actions decide first: once the
        // chapter has ended the answer is not stored, yet the completion is still called.
        StoryParser parser(
            OnePlan(script(R"(, "onclick": [{"action": "end", "params": {"value": "chapter"}}])")));
        bool called = false;
        parser.ProcessInput("Zed", [&] { called = true; });
        EXPECT_TRUE(called);
        EXPECT_TRUE(parser.IsChapterCompleted());
        EXPECT_FALSE(parser.GetInputs().contains("nick"));
    }
}

// Option 2 costs something and jumps to plan 2, which the tests must supply themselves if they
// pick it. Option 1 has no actions, and option 3 sets a variable but does not jump.
const char* kChoiceScript = R"([
  {"type": "me", "display": [
    {"text": "One", "choice": 1},
    {"text": "Two [username]", "choice": 2, "onclick": [
      {"action": "purchase", "params": {"value": 3}}, {"action": "purchase", "params": {"value": "2"}},
      {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 2}}]},
    {"text": "Three", "choice": 3, "onclick": [{"action": "store", "params": {"action": "set", "key": "k", "value": "v"}}]}]},
  {"type": "narrative", "display": [{"text": "after one"}]}])";

TEST(StoryParserAnswers, OptionsArePricedAndPickingRecordsTheChoiceFirst) {
    // Adds the second plan that option 2 jumps to.
    StoryParser parser(
        MakeDocument(R"([{"title": "Bg", "plans": [{"dialogs": )" + std::string(kChoiceScript) +
                     R"(}, {"dialogs": [{"type": "narrative", "display": [{"text": "plan two"}]}]}]}])"));
    const auto& state = parser.GetCurrentState();
    EXPECT_EQ(state.bubbleType, BubbleType::ChoicesNormal);
    ASSERT_TRUE(state.choices.has_value());
    ASSERT_EQ(state.choices->size(), 3u);
    EXPECT_EQ((*state.choices)[1].text, "Two [username]");  // options are not substituted
    // The price is the sum of the option's purchase actions, 3 + 2 = 5, with the text "2" read as
    // a number. The jump adds nothing, and option 3, which has no purchase, costs 0.
    EXPECT_EQ((*state.choices)[1].price, 5);
    EXPECT_EQ((*state.choices)[2].price, 0);
    bool called = false;
    parser.ProcessChoice(2, [&] { called = true; });
    EXPECT_TRUE(called);
    // The record carries the position before the option's jump.
    EXPECT_EQ(parser.GetChoices().dump(), R"([{"chapter":"ch","sequence":1,"plan":1,"choice":2}])");
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "plan two");
}

TEST(StoryParserAnswers, APickRecordsTheSequenceAndPlanItWasMadeIn) {
    const std::string firstPlan = R"({"dialogs": [{"type": "narrative", "display": [{"text": "s1p1"}]}]})";
    // The choice is placed in plan 2, because in plan 1 a record with the wrong plan number could
    // not be told from a right one.
    StoryParser parser(MakeDocument(R"([{"title": "Bg", "plans": [)" + firstPlan + R"(, {"dialogs": )" +
                                    kChoiceScript + "}]}]"));
    EXPECT_TRUE(Tap(parser));
    ASSERT_EQ(Position(parser), "1/2/0");
    // Option 3 does not jump, so the record 1/2 comes from where the pick was made and not from a
    // jump target.
    parser.ProcessChoice(3, [] {});
    EXPECT_EQ(parser.GetChoices().dump(), R"([{"chapter":"ch","sequence":1,"plan":2,"choice":3}])");
}

// A refused pick leaves no choice record and does not call the completion, so a caller can't take
// the completion as a sign that the call was handled.
TEST(StoryParserAnswers, RefusedPicksLogAndDoNotComplete) {
    Log::Capture log;
    StoryParser parser(OnePlan(kChoiceScript));
    bool called = false;
    parser.ProcessChoice(7, [&] { called = true; });
    parser.ProcessInventory(7, [&] { called = true; });
    EXPECT_FALSE(called);
    // The last entry comes from the ProcessInventory call, so this also shows that both ways of
    // picking refuse an unknown number with the same message.
    EXPECT_EQ(log.Entries().back().message, "WARNING : Choice 7 choice do not exist in this dialog");
    EXPECT_EQ(parser.GetChoices().size(), 0u);

    // A dialog without "display" has no options at all, which takes a different path and logs a
    // different message than an unknown number.
    StoryParser empty(OnePlan(R"([{"type": "voice", "name": "V"}])"));
    empty.ProcessChoice(1, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.Contains(Level::Info, "WARNING : We tried to process choice on empty dialog"));
}

TEST(StoryParserAnswers, ItemPickAppendsToInventoryWithoutAChoiceRecord) {
    // In the first dialog both options are of type "inventory". The second mixes "inventory" with
    // "direction", which shows how the bubble type is settled when the options disagree.
    const char* items = R"([
      {"type": "me", "display": [{"text": "Key", "choice": 1, "type": "inventory", "value": "key"},
                                 {"text": "Map", "choice": 2, "type": "inventory", "value": "map", "file": "map.png"}]},
      {"type": "me", "display": [{"text": "A", "choice": 1, "type": "inventory", "value": "apple"},
                                 {"text": "B", "choice": 2, "type": "direction", "value": "north"}]},
      {"type": "narrative", "display": [{"text": "Bag: [inventory]"}]}])";
    StoryParser parser(OnePlan(items));
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::ChoicesInventory);
    EXPECT_EQ((*parser.GetCurrentState().choices)[1].file, "map.png");
    EXPECT_EQ((*parser.GetCurrentState().choices)[1].value, "map");
    bool called = false;
    // Option 2 carries the value "map". It is this value that goes into the inventory, not the
    // text "Map" or the option number.
    parser.ProcessInventory(2, [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(parser.GetCurrentState().bubbleType,
              BubbleType::ChoicesDirections);  // the last typed element decides
    // The bubble is now of the directions kind, but ProcessInventory still takes the pick and
    // appends "apple". Passing no completion is allowed.
    parser.ProcessInventory(1, nullptr);
    EXPECT_EQ(parser.GetChoices().size(), 0u);
    // The inventory is an array, and in a line it appears as compact JSON in the order the items
    // were picked.
    EXPECT_EQ(parser.GetCurrentState().bubbleText, R"(Bag: ["map","apple"])");
}

TEST(StoryParserAnswers, WardrobeOutfitReplacesAvatarAndCharactersAndAdvances) {
    // The ids differ in type on purpose: the wardrobe asks for the number 31 and the text "32",
    // while the catalogue has the text "31" and the number 32. Both must still be found.
    StoryParser parser(OnePlan(R"([
      {"type": "wear", "display": [{"title": "Dress", "options": {"slot": 1}, "items": [
        {"id": 31, "variant": "red", "currency": "hard", "amount": 5}, {"id": "32", "variant": "x"}]}]},
      {"type": "me", "emotion": "happy", "display": [{"text": "Done"}]}])",
                               R"({"assets": {"objects": [
        {"id": "31", "asset": {"path_root": "o/", "files": [{"key": "red", "url": "31r.png"}]}},
        {"id": 32, "asset": {"path_root": "o/", "files": [{"key": "default", "url": "32.png"}]}}],
        "avatar": {"asset": {"path_root": "old/", "files": {}, "appearence": {}}}}})"));
    const auto& wear = parser.GetCurrentState();
    EXPECT_EQ(wear.bubbleType, BubbleType::ChoicesWear);
    ASSERT_EQ(wear.wearChoices->size(), 1u);
    const auto& category = (*wear.wearChoices)[0];
    EXPECT_EQ(category.title, "Dress");
    EXPECT_EQ(category.options.dump(), R"({"slot":1})");
    ASSERT_EQ(category.choices.size(), 2u);
    // A picture is the path_root followed by the url of the variant: "o/" and "31r.png".
    EXPECT_EQ(category.choices[0].image, "o/31r.png");
    EXPECT_EQ(category.choices[0].currencyType, "hard");
    EXPECT_EQ(category.choices[0].cost, 5);
    EXPECT_EQ(category.choices[1].image, "o/32.png");  // variant fallback "default"

    bool called = false;
    // The outfit brings a new avatar and new characters. The catalogue's old avatar had the
    // path_root "old/", which must not show up in any picture below.
    parser.ProcessWear(
        Ordered::parse(R"({"avatar": {"asset": {"path_root": "me/", "files": {"happy": "h.png"},
        "appearence": {"default": ["body.png", "dress.png"]}}}, "boyfriends": [{"id": 4}]})"),
        [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "Done");
    EXPECT_EQ(parser.GetAssets()["boyfriends"].dump(), R"([{"id":4}])");
    const auto& me = parser.GetCurrentState();
    // The layers of the appearance come first, exactly as written, and the face for the emotion
    // comes last with the path_root before it. "happy" and "default" thus give body.png, dress.png
    // and me/h.png.
    auto layers = parser.GetAvatarImage(*me.emotion, *me.appearance);
    ASSERT_TRUE(layers.has_value());
    EXPECT_EQ(*layers, (std::vector<std::string>{"body.png", "dress.png", "me/h.png"}));
    // Neither the emotion nor the appearance is known here. No layers are added, and the face
    // shrinks to the bare path_root.
    EXPECT_EQ(*parser.GetAvatarImage("sad", "gala"), std::vector<std::string>{"me/"});
}

// ------------------------------------------------------------------------------------------------------
// History replay

const char* kReplayScript = R"([{"title": "Bg", "plans": [{"dialogs": [
  {"type": "narrative", "display": [{"text": "intro", "onclick": [
    {"action": "store", "params": {"action": "increment", "key": "visits", "value": 1}}]}]},
  {"type": "me", "display": [{"text": "A", "choice": 1}, {"text": "B [username]", "choice": 2},
                             {"text": "C", "choice": 3}]},
  {"type": "me", "display": [{"text": "X", "choice": 1}, {"text": "Y", "choice": 2}]},
  {"type": "narrative", "display": [{"text": "end"}]}]}]}])";

TEST(StoryParserHistory, SavedFirstStepGivesAnEmptyListAndKeepsThePosition) {
    StoryParser parser(MakeDocument(kReplayScript));
    // The replay stops before the saved dialog, and here that is the very first one, so there is
    // nothing to list.
    EXPECT_TRUE(parser.FetchHistory().empty());
    EXPECT_EQ(Position(parser), "1/1/0");
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "intro");
}

TEST(StoryParserHistory, ReplaysPickedOptionsAsLinesAndLeavesProgressAsSaved) {
    // Saved at the second choice, after picking option 2 of the first one; "visits" already counted once.
    StoryParser parser(MakeDocument(kReplayScript, R"({"infos": {"userData": {
        "chapters": [{"chapter_slug": "ch", "sequence_num": 1, "plan_num": 1, "dialog_num": 2}],
        "choices": [{"chapter": "other", "sequence": 1, "plan": 1, "choice": 1},
                    {"chapter": "ch", "sequence": 1, "plan": 1, "choice": 2}],
        "inputs": {"username": "Ann", "visits": 1}}}})"));
    // Dialogs 0 and 1 come before the saved dialog 2, hence two states. The record for chapter
    // "other" also names sequence 1 and plan 1, with option 1, and must be passed over.
    const auto history = parser.FetchHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].bubbleType, BubbleType::Narrative);
    EXPECT_EQ(history[1].bubbleType, BubbleType::Me);
    // Read as a line, the picked option has its variables filled in: "B [username]" becomes "B
    // Ann". Offered as an option it would keep the brackets.
    EXPECT_EQ(history[1].bubbleText, "B Ann");
    // The replay read the pick from a narrowed copy of the dialog's options; the dialog has all of them
    // again.
    EXPECT_EQ(Dialog(parser, 1, 1, 1)["display"].size(), 3u);
    // The saved step is read in normal mode with all its options, although option numbers repeat in the plan.
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    // The recorded pick, option 2, also exists in this second choice. Both X and Y must still be
    // offered, because the player has not answered here yet.
    EXPECT_EQ(parser.GetCurrentState().choices->size(), 2u);
    EXPECT_EQ(Position(parser), "1/1/2");
    // The replay ran the increment again, but the player's variables are those of the saved step.
    EXPECT_EQ(parser.GetInputs()["visits"], 1);
}

TEST(StoryParserHistory, UnreachableSavedPositionsStopWithAnErrorAndKeepTheProgress) {
    // The three ways a replay can miss its target. The progress is the saved record that the
    // script can't lead to.
    struct Case {
        const char* name;
        std::string script;
        const char* progress;
    };
    // Dialog 1 jumps back to dialog 0, so a replay goes a, b, a, b and never gets to the saved
    // dialog 2.
    const std::string loop = R"([{"title": "Bg", "plans": [{"dialogs": [
      {"type": "narrative", "display": [{"text": "a"}]},
      {"type": "narrative", "display": [{"text": "b", "onclick": [
        {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1}}]}]},
      {"type": "narrative", "display": [{"text": "c"}]}]}]}])";
    // The end action on dialog 0 stops the replay before it reaches the saved dialog 1.
    const std::string ending = R"([{"title": "Bg", "plans": [{"dialogs": [
      {"type": "narrative", "display": [{"text": "a", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]},
      {"type": "narrative", "display": [{"text": "b"}]}]}]}])";
    const std::vector<Case> cases{
        {"goto loop", loop, R"({"chapter_slug": "ch", "sequence_num": 1, "plan_num": 1, "dialog_num": 2})"},
        {"past the script", loop,
         R"({"chapter_slug": "ch", "sequence_num": 7, "plan_num": 1, "dialog_num": 0})"},
        {"end action", ending,
         R"({"chapter_slug": "ch", "sequence_num": 1, "plan_num": 1, "dialog_num": 1})"},
    };
    for (const auto& c : cases) {
        Log::Capture log;
        Recorder recorder;
        Ordered document = MakeDocument(c.script);
        // Set before the parser is built, because the constructor already reads the dialog at the
        // saved position.
        document["infos"]["userData"]["chapters"][0] = Ordered::parse(c.progress);
        StoryParserSettings settings = recorder.Settings();
        // The loop has no end of its own, so this limit is what stops it. A small number keeps the
        // test quick and gives the size check below its bound.
        settings.historyStepLimit = 50;
        StoryParser parser(std::move(document), settings);
        // A copy, taken before the replay moves the position, so that the comparison below is with
        // the saved values.
        const Ordered before = parser.GetCurrentProgress();
        const auto history = parser.FetchHistory();
        // The steps replayed before the stop are still returned; the error does not throw them
        // away.
        EXPECT_FALSE(history.empty()) << c.name;
        EXPECT_LE(history.size(), 50u) << c.name;
        EXPECT_TRUE(log.Contains(Level::Error, "History replay stopped")) << c.name;
        // The replay ran jumps, and in one case an end action, yet the position is the saved one
        // again and the chapter is not marked as completed.
        EXPECT_EQ(parser.GetCurrentProgress(), before) << c.name;
        EXPECT_FALSE(parser.IsChapterCompleted()) << c.name;
    }
}

// ------------------------------------------------------------------------------------------------------
// Saved state

TEST(StoryParserSavedState, HoldsTheMembersInOrderAndOnlyTheFirstProgressRecord) {
    // The id is given as the text "12", the first record has a member the parser has no use for,
    // and "b" stands before "a", so that conversion, copying and order each leave a trace in the
    // output.
    StoryParser parser(OnePlan(R"([{"type": "narrative", "display": [{"text": "a"}]}])",
                               R"({"infos": {"userData": {"game_id": "12",
        "chapters": [{"chapter_slug": "ch", "sequence_num": 1, "plan_num": 1, "dialog_num": 0, "extra": true},
                     {"chapter_slug": "old"}],
        "choices": [{"chapter": "ch", "sequence": 1, "plan": 1, "choice": 2}],
        "inputs": {"username": "Ann", "b": 1, "a": 2}}}})"));
    // The text is compared whole because the order of the members matters. The id has become a
    // number, "extra" has been carried along, the variables keep their written order, and the
    // second progress record is gone.
    EXPECT_EQ(
        parser.BuildSavedJson(1),
        R"({"data":{"game_id":12,"inputs":{"username":"Ann","b":1,"a":2},)"
        R"("choices":[{"chapter":"ch","sequence":1,"plan":1,"choice":2}],)"
        R"("chapters":[{"chapter_slug":"ch","sequence_num":1,"plan_num":1,"dialog_num":0,"extra":true}]},)"
        R"("leave":1})");
    // The argument goes straight into "leave".
    EXPECT_EQ(Ordered::parse(parser.BuildSavedJson(0))["leave"], 0);
}

// ------------------------------------------------------------------------------------------------------
// Documents of the wrong shape

TEST(StoryParserShapes, WrongShapesYieldEmptyFieldsAndAnError) {
    // Each case breaks one part of a working document. The last field is a piece of the error that
    // must be logged while the parser is being built.
    struct Case {
        const char* name;
        std::string document;
        const char* logged;
    };
    // Kept as text so that every case starts from an unchanged document.
    const std::string base =
        OnePlan(R"([{"type": "narrative", "display": [{"text": "ok [username]"}]}])").dump();
    // A null in the patch removes the member, which is how the cases without a scenario or without
    // infos are made.
    auto patched = [&](const char* patch) {
        Ordered d = Ordered::parse(base);
        d.merge_patch(Ordered::parse(patch));
        return d.dump();
    };
    // The first case is not a patch: an array in place of the whole document leaves no member to
    // look up at all. The others keep the outer object and spoil one member inside it.
    const std::vector<Case> cases{
        {"not an object", "[1, 2]", "not a JSON object"},
        {"missing scenario", patched(R"({"scenario": null})"), "no \"scenario\""},
        {"sequences not an array", patched(R"({"scenario": {"sequences": {"a": 1}}})"), "is not an array"},
        {"display not an array",
         patched(
             R"({"scenario": {"sequences": [{"plans": [{"dialogs": [{"type": "narrative", "display": "x"}]}]}]}})"),
         "\"display\" is not an array"},
        {"inputs not an object", patched(R"({"infos": {"userData": {"inputs": "x"}}})"),
         "\"inputs\" is not an object"},
        {"positions not numbers",
         patched(
             R"({"infos": {"userData": {"chapters": [{"sequence_num": "one", "plan_num": {}, "dialog_num": []}]}}})"),
         "is not a number"},
        {"no progress record", patched(R"({"infos": {"userData": {"chapters": []}}})"), "no progress record"},
        {"no infos", patched(R"({"infos": null})"), "no \"infos\""},
    };
    for (const auto& c : cases) {
        Log::Capture log;
        Ordered document = Ordered::parse(c.document);
        // An optional lets the construction happen inside the no-throw check while the parser
        // stays alive for the calls after it.
        std::optional<StoryParser> parser;
        ASSERT_NO_THROW(parser.emplace(std::move(document))) << c.name;
        EXPECT_TRUE(log.Contains(Level::Error, c.logged)) << c.name;
        // Every operation keeps working on what is there.
        ASSERT_NO_THROW({
            parser->ProcessTap(nullptr);
            parser->ProcessChoice(1, nullptr);
            parser->ProcessInput("x", nullptr);
            parser->AddInventory("key");
            (void)parser->FetchHistory();
            EXPECT_TRUE(Ordered::parse(parser->BuildSavedJson(0)).is_object());
            (void)parser->GetAllImageAssets();
        }) << c.name;
    }
}

TEST(StoryParserShapes, InventoryThatIsNotAnArrayIsReplacedKeepingASingleItemName) {
    Log::Capture log;
    // The patch turns the inventory into the text "rope". A single text is taken as one item's
    // name, so adding "key" gives both, with the old item first.
    StoryParser parser(OnePlan(R"([{"type": "narrative", "display": [{"text": "[inventory]"}]}])",
                               R"({"infos": {"userData": {"inputs": {"inventory": "rope"}}}})"));
    // The error is logged by the constructor, before any item is added.
    EXPECT_TRUE(log.Contains(Level::Error, "\"inventory\" variable is not an array"));
    parser.AddInventory("key");
    EXPECT_EQ(parser.GetInputs()["inventory"].dump(), R"(["rope","key"])");
    // A number can't be an item's name, so the 5 is dropped and the list starts with "key". The
    // empty dialog list is no obstacle to adding items.
    StoryParser numbers(OnePlan("[]", R"({"infos": {"userData": {"inputs": {"inventory": 5}}}})"));
    numbers.AddInventory("key");
    EXPECT_EQ(numbers.GetInputs()["inventory"].dump(), R"(["key"])");
}

TEST(StoryParserShapes, EmptyArrayOrNullInputsReadAsNoVariables) {
    Log::Capture log;
    // The empty array replaces the default variables, so there is no username left. It counts as
    // an empty set of variables and not as a wrong shape, which is why no error is logged and the
    // brackets stay in the text.
    StoryParser parser(OnePlan(R"([{"type": "narrative", "display": [{"text": "[username]"}]}])",
                               R"({"infos": {"userData": {"inputs": []}}})"));
    EXPECT_EQ(log.Count(Level::Error), 0u);
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "[username]");
}

// ------------------------------------------------------------------------------------------------------
// Scene elements

const char* kCatalogue = R"({"assets": {
  "actors": [{"id": 7, "title": "Max", "phone": "+1 555", "asset": {"path_root": "max/", "files": [
     {"key": "stay", "url": "stay.png"}, {"key": "smile", "url": "smile.png"}, {"key": "thumb", "url": "thumb.png"}]}}],
  "backgrounds": [{"title": "Bg", "asset": {"path_root": "bg/", "files": [
     {"key": "day", "url": "day.png"}, {"key": "night", "url": "night.png"}]}},
                  {"title": "Dark", "asset": {"path_root": "dark/", "files": [{"key": "night", "url": "n.png"}]}}],
  "boyfriends": [{"id": 4}, {"id": 4, "asset": {"path_root": "leo/", "files": {"smile": "f.png"},
     "appearences": {"default": ["leo-body.png"], "suit": ["leo-body.png", "leo-suit.png"]}}}]}})";

TEST(StoryParserScene, CallPlanTakesThePhoneFromTheFirstActorAndTheHeaderReplacesIt) {
    // The current dialog is the narrative line. The phone details come from the actor in the
    // second dialog, so the parser looks ahead through the plan for them.
    const std::string sequences = R"([{"title": "Bg", "plans": [{"mode": "call", "dialogs": [
        {"type": "narrative", "display": [{"text": "ring"}]},
        {"type": "actor", "name": "Max", "id": 7, "options": {"surname": "Maxi"}, "display": [{"text": "hi"}]}]}]}])";
    // The catalogue is passed as the patch, which replaces the empty "assets" of the default
    // document.
    StoryParser call(MakeDocument(sequences, kCatalogue));
    EXPECT_EQ(call.GetCurrentState().mode, PlanMode::Call);
    EXPECT_EQ(call.GetCurrentState().phoneTitle, "Max");  // the raw name, not the surname
    EXPECT_EQ(call.GetCurrentState().phoneThumbnail, "max/thumb.png");
    EXPECT_EQ(call.GetCurrentState().phoneNumber, "+1 555");

    Ordered withHeader = MakeDocument(sequences, kCatalogue);
    // The header is added after the catalogue. Its title and thumb replace those of the actor; it
    // gives no number, so the actor's number stays.
    withHeader["topbar"] = Ordered::parse(R"({"title": "Chapter 1", "thumb": "top.png"})");
    StoryParser header(std::move(withHeader));
    EXPECT_EQ(header.GetCurrentState().phoneTitle, "Chapter 1");
    EXPECT_EQ(header.GetCurrentState().phoneThumbnail, "top.png");
    EXPECT_FALSE(header.GetCurrentState().phoneSubtitle.has_value());
    EXPECT_EQ(header.GetCurrentState().phoneNumber, "+1 555");
}

TEST(StoryParserScene, EmptyActorsStandOnStageForTheNextLine) {
    Log::Capture log;
    // Four actor dialogs without a line: one has no "display", two have an empty one, and the
    // third loses its only element because x is unset and 0 is not 1. The constructor passes over
    // them all and stops at the narrative line, with no tap needed.
    StoryParser parser(OnePlan(R"([
      {"type": "actor", "name": "Max", "id": 7, "emotion": "smile"},
      {"type": "actor", "name": "Eve", "id": 8, "display": []},
      {"type": "actor", "name": "Leo", "id": 4, "is_customisable": true, "emotion": "smile",
       "options": {"appearence": "suit"}, "display": [{"text": "gone", "condition": {"type": "compare",
         "params": {"key": "x", "value": 1, "comparator": "="}}}]},
      {"type": "actor", "name": "Max", "id": 7, "display": []},
      {"type": "narrative", "display": [{"text": "Night falls"}]}])",
                               kCatalogue));
    const auto& state = parser.GetCurrentState();
    EXPECT_EQ(state.bubbleType, BubbleType::Narrative);
    EXPECT_EQ(state.bubbleText, "Night falls");
    // Max, Eve and Max again: an actor who appears twice is listed twice. Leo is marked as
    // customisable and goes to the other list.
    ASSERT_EQ(state.actors.size(), 3u);
    EXPECT_EQ(state.actors[0].image, "max/smile.png");
    EXPECT_EQ(state.actors[1].image, std::nullopt);    // not in the catalogue
    EXPECT_EQ(state.actors[2].image, "max/stay.png");  // emotion absent: fallback "stay"
    ASSERT_EQ(state.customizableActors.size(), 1u);
    // The layers of the "suit" appearance come first and the face for "smile" last, with the
    // path_root "leo/". The catalogue has two entries with id 4; the first has no asset, and the
    // pictures come from the second.
    EXPECT_EQ(state.customizableActors[0].images,
              (std::vector<std::string>{"leo-body.png", "leo-suit.png", "leo/f.png"}));
    // One entry for each dialog that was passed over.
    EXPECT_EQ(log.Count(Level::Info), 4u);
    EXPECT_EQ(log.Entries()[0].message, "No dialog to show");
    // No dialog asks for a time of day, and the "day" picture is taken although "night" exists
    // too.
    EXPECT_EQ(state.background->image, "bg/day.png");
    EXPECT_EQ(Position(parser), "1/1/4");
    // The filtered-out display is written back as null.
    EXPECT_TRUE(Dialog(parser, 1, 1, 2)["display"].is_null());
}

TEST(StoryParserScene, FilteredChoiceWithOneElementLeftIsALine) {
    // "love" is unset and reads as 0, and 0 > 3 fails, so "Go" is filtered out. With a single
    // element left the dialog is shown as a line to tap through, not as a choice with one option.
    StoryParser parser(
        OnePlan(R"([{"type": "me", "name": "", "emotion": "sad", "options": {"appearence": "gala"},
      "display": [{"text": "Stay", "choice": 1},
                  {"text": "Go", "choice": 2, "condition": {"type": "compare", "params": {"key": "love", "value": 3, "comparator": ">"}}}]}])"));
    const auto& state = parser.GetCurrentState();
    EXPECT_EQ(state.bubbleType, BubbleType::Me);
    EXPECT_EQ(state.bubbleText, "Stay");
    EXPECT_EQ(state.bubbleHeader, "Ann");  // empty name: the player's name
    EXPECT_EQ(state.emotion, "sad");
    EXPECT_EQ(state.appearance, "gala");
    EXPECT_FALSE(state.choices.has_value());
}

TEST(StoryParserScene, ConditionsOnChoicesAndComparisons) {
    struct Case {
        const char* condition;
        bool kept;
    };
    // An unset variable and a text without a number both read as 0. A missing or unknown
    // comparator fails the condition, while a missing or unknown condition type lets the element
    // through. Numbers written as text match real numbers on either side, for comparisons as well
    // as for choices.
    const std::vector<Case> cases{
        {R"({"type": "compare", "params": {"key": "unset", "value": 0, "comparator": ">="}})", true},
        {R"({"type": "compare", "params": {"key": "unset", "value": 0, "comparator": "=>"}})", false},
        {R"({"type": "compare", "params": {"key": "unset", "value": 0}})", false},
        {R"({"type": "compare", "params": {"key": "love", "value": "3", "comparator": "="}})", true},
        {R"({"type": "compare", "params": {"key": "love", "value": 3, "comparator": "<"}})", false},
        {R"({"type": "compare", "params": {"key": "love", "value": 4, "comparator": "<="}})", true},
        {R"({"type": "compare", "params": {"key": "love", "value": 3, "comparator": "<="}})", true},
        {R"({"type": "compare", "params": {"key": "love", "value": 2, "comparator": "<="}})", false},
        {R"({"type": "compare", "params": {"key": "word", "value": 0, "comparator": "="}})", true},
        {R"({"params": {"key": "love"}})", true},
        {R"({"type": "weather"})", true},
        {R"({"type": "choice", "params": {"chapter": "ch", "sequence": 1, "plan": 2, "choice": 3}})", true},
        {R"({"type": "choice", "params": {"chapter": "ch", "sequence": "1", "plan": "2", "choice": "3"}})",
         true},
        {R"({"type": "choice", "params": {"chapter": "c2", "sequence": 1, "plan": 2, "choice": 3}})", false},
        {R"({"type": "choice", "params": {"chapter": "ch", "sequence": 1, "plan": 2, "choice": 1}})", false},
    };
    for (const auto& c : cases) {
        // The first element that passes is shown. "other" has no condition, so it appears exactly
        // when the tested condition fails.
        StoryParser parser(OnePlan(R"([{"type": "narrative", "display": [{"text": "kept", "condition": )" +
                                       std::string(c.condition) + R"(}, {"text": "other"}]}])",
                                   R"({"infos": {"userData": {"inputs": {"love": "3", "word": "abc"},
            "choices": [{"chapter": "ch", "sequence": 1, "plan": 2, "choice": 3}]}}})"));
        EXPECT_EQ(parser.GetCurrentState().bubbleText, c.kept ? "kept" : "other") << c.condition;
    }
}

// A dialog read again (a loop back to it) is filtered afresh from its written elements: an element whose
// condition holds by now shows, although an earlier reading left it out, and the other way round.
TEST(StoryParserScene, ADialogReadAgainIsFilteredFromWhatWasWritten) {
    // At first "key" is unset, so 0 = 1 fails and the door is locked. The tap on that line sets
    // the key and jumps to the same plan, where the condition now holds.
    StoryParser parser(MakeDocument(R"([{"title": "Bg", "plans": [{"dialogs": [
      {"type": "narrative", "display": [
         {"text": "The door is open.", "condition": {"type": "compare", "params": {"key": "key", "value": 1, "comparator": "="}}},
         {"text": "The door is locked.", "onclick": [
            {"action": "store", "params": {"action": "set", "key": "key", "value": 1}},
            {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1}}]}]}]}]}])"));
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "The door is locked.");
    EXPECT_TRUE(Tap(parser));
    // The position is the same as before the tap, so the new text comes from reading the dialog
    // again and not from moving on.
    EXPECT_EQ(Position(parser), "1/1/0");
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "The door is open.");

    // Kept at the first reading, left out at the second, back at the third.
    StoryParser lamp(MakeDocument(R"([{"title": "Bg", "plans": [{"dialogs": [
      {"type": "narrative", "display": [
         {"text": "The lamp is off.", "condition": {"type": "compare", "params": {"key": "lamp", "value": 0, "comparator": "="}},
          "onclick": [{"action": "store", "params": {"action": "set", "key": "lamp", "value": 1}},
                      {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1}}]},
         {"text": "The lamp is on.", "onclick": [
            {"action": "store", "params": {"action": "set", "key": "lamp", "value": 0}},
            {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1}}]}]}]}]}])"));
    // Each tap flips the variable and jumps back to the same dialog, so the two texts take turns.
    // The first reading works without "lamp" being set, because an unset variable counts as 0.
    for (const char* shown : {"The lamp is off.", "The lamp is on.", "The lamp is off.", "The lamp is on."}) {
        EXPECT_EQ(lamp.GetCurrentState().bubbleText, shown);
        EXPECT_TRUE(Tap(lamp));
    }
    // The fourth tap sets "lamp" to 0, so this fifth reading keeps both elements. Had the readings
    // in between cut the first one out of the script, a single element would be left.
    EXPECT_EQ(Dialog(lamp, 1, 1, 0)["display"].size(), 2u);
}

TEST(StoryParserScene, VariablesAreReplacedInObjectOrder) {
    struct Case {
        const char* inputs;
        const char* text;
        const char* shown;
    };
    // The variables are applied one after another, each to the result of the one before. With a
    // first, [a] becomes [b] and then B; with b first, nothing is left to turn the later [b] into
    // B. Likewise "x]" has to come before "x", or [x]] would become X].
    const std::vector<Case> cases{
        {R"({"username": "Ann", "mood": "hi"})", "[username] says [mood] [missing] [username]",
         "Ann says hi [missing] Ann"},
        {R"({"inventory": ["key", "map"]})", "Bag [inventory]", R"(Bag ["key","map"])"},
        {R"({"n": 5, "f": 1.5})", "[n]/[f]", "5/1.5"},
        {R"({"a": "[b]", "b": "B"})", "[a]", "B"},    // a later variable replaces what an earlier produced
        {R"({"b": "B", "a": "[b]"})", "[a]", "[b]"},  // an earlier one does not
        {R"({"x]": "odd", "x": "X"})", "[x]] [x]", "odd X"},  // names with brackets
        {R"({})", "[[username]]", "[[username]]"},
    };
    for (const auto& c : cases) {
        Ordered document =
            OnePlan(R"([{"type": "narrative", "display": [{"text": ")" + std::string(c.text) + R"("}]}])");
        // Assigned and not merged, so that the default username is gone and the variables stand in
        // exactly the order of the case.
        document["infos"]["userData"]["inputs"] = Ordered::parse(c.inputs);
        StoryParser withInputs(std::move(document));
        EXPECT_EQ(withInputs.GetCurrentState().bubbleText, c.shown) << c.text;
    }
}

TEST(StoryParserScene, SpeakerNamesAndTheUsernameRule) {
    // The same name, [username], is given to an "actor" and to a "voice". It is replaced by the
    // player's name for the actor, and for the voice it stays as written.
    StoryParser parser(OnePlan(R"([
      {"type": "actor", "name": "[username]", "id": 7, "display": [{"text": "me?"}]},
      {"type": "voice", "name": "[username]", "display": [{"text": "voice"}]},
      {"type": "me", "name": "Hero", "options": {"display": "thoughts"}, "display": [{"text": "hmm"}]}])",
                               kCatalogue));
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::Actor);
    EXPECT_EQ(parser.GetCurrentState().bubbleHeader, "Ann");
    // The figure on stage gets the replaced name as well, not just the bubble's header.
    EXPECT_EQ(parser.GetCurrentState().actors.at(0).name, "Ann");
    parser.ProcessTap(nullptr);
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::Actor);
    EXPECT_EQ(parser.GetCurrentState().bubbleHeader, "[username]");
    // A voice is shown with an actor's bubble but puts nobody on stage, and Max is gone with his
    // own line.
    EXPECT_TRUE(parser.GetCurrentState().actors.empty());
    parser.ProcessTap(nullptr);
    // The "thoughts" option turns the player's line into a thought. The name given in the dialog
    // is used in place of the player's.
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::MeThoughts);
    EXPECT_EQ(parser.GetCurrentState().bubbleHeader, "Hero");
}

TEST(StoryParserScene, MediaAndEffects) {
    // The effects hide under the media type "unknown" and are told apart by their name. The
    // purchase on the first dialog sits in a display element without text, so it serves only to
    // set the price.
    StoryParser parser(OnePlan(R"([
      {"type": "media", "media": {"type": "audios", "params": {"file": "s.mp3", "token": "t1"}},
       "display": [{"onclick": [{"action": "purchase", "params": {"value": 4}}]}]},
      {"type": "media", "media": {"type": "unknown", "name": "shaking", "params": {"milliseconds": [200, "100"]}}},
      {"type": "media", "media": {"type": "unknown", "name": "vibrate", "params": {}}},
      {"type": "media", "media": {"type": "gif"}},
      {"type": "media", "media": {"type": "videos", "params": {"file": "v.mp4"}}}])"));
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::CollectioAudio);
    EXPECT_EQ(parser.GetCurrentState().collectionFile, "s.mp3");
    EXPECT_EQ(parser.GetCurrentState().collectionToken, "t1");
    EXPECT_EQ(parser.GetCurrentState().collectionPrice, 4);
    parser.ProcessTap(nullptr);
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::Shaking);
    // Durations may be numbers or text; 200 and "100" both arrive as integers, in their written
    // order.
    EXPECT_EQ(parser.GetCurrentState().vibrations, (std::vector<int32_t>{200, 100}));
    parser.ProcessTap(nullptr);
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::Vibrations);
    // Without "milliseconds" the effect is still shown, with an empty list of durations.
    EXPECT_EQ(parser.GetCurrentState().vibrations, std::vector<int32_t>{});
    parser.ProcessTap(nullptr);
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::Me);  // unknown media: record unchanged
    parser.ProcessTap(nullptr);
    EXPECT_EQ(parser.GetCurrentState().bubbleType, BubbleType::CollectionVideo);
    // The video has no display element and so no purchase, which makes its price 0. The 4 from the
    // audio dialog does not linger.
    EXPECT_EQ(parser.GetCurrentState().collectionPrice, 0);
}

TEST(StoryParserScene, CataloguePicturesUseTheVariantThenTheFallbackThenPathRoot) {
    // An empty dialog list is enough here: the lookups need the catalogue and not a scene.
    StoryParser parser(OnePlan("[]", kCatalogue));
    // "night" exists and is used. "dusk" does not, so "Bg" falls back to its day picture. "Dark"
    // has neither "dusk" nor "day", which leaves the bare path_root.
    EXPECT_EQ(parser.GetAssetImage("backgrounds", "Bg", "night", "day", "title"), "bg/night.png");
    EXPECT_EQ(parser.GetAssetImage("backgrounds", "Bg", "dusk", "day", "title"), "bg/day.png");
    EXPECT_EQ(parser.GetAssetImage("backgrounds", "Dark", "dusk", "day", "title"), "dark/");
    // An entry that is not in the catalogue gives no value, which differs from an entry that lacks
    // the picture and gives its path_root.
    EXPECT_EQ(parser.GetAssetImage("backgrounds", "None", "day", "day", "title"), std::nullopt);
    // Without a variant the fallback is used right away. The text "7" finds the actor whose id is
    // the number 7.
    EXPECT_EQ(parser.GetAssetImage("actors", "7", std::nullopt, "stay", "id"), "max/stay.png");
    // Here the actor is found by title. "call" is not among his files, and the result is again the
    // path_root alone.
    EXPECT_EQ(parser.GetActorImage(std::optional<std::string>("Max"), "thumb"), "max/thumb.png");
    EXPECT_EQ(parser.GetActorImage(std::optional<std::string>("Max"), "call"), "max/");
    EXPECT_EQ(parser.GetActorImage(std::optional<std::string>("Nobody"), "thumb"), std::nullopt);
    // Backgrounds come first although the catalogue lists the actors before them; within each kind
    // the files keep their written order. Both variants of a background are in the list, and the
    // pictures of the customisable characters are not.
    EXPECT_EQ(parser.GetAllImageAssets(),
              (std::vector<std::string>{"bg/day.png", "bg/night.png", "dark/n.png", "max/stay.png",
                                        "max/smile.png", "max/thumb.png"}));
}

}  // namespace
}  // namespace Orvanta::Story
