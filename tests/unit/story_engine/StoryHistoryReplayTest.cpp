// The history replay is kept between calls and goes on from where it stopped. These tests play chapters
// step by step and, at every call, compare it with a replay from the start by a new parser on the same
// document: the same states, and the same document, progress and variables afterwards.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/Log.h"
#include "story_engine/StoryDocument.h"
#include "story_engine/StoryParser.h"

namespace Orvanta::Story {
namespace {

using Json::Ordered;
using BubbleType = StoryViewState::BubbleType;

Ordered ReadDocument(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::optional<Ordered> document = ParseJsonText(text.str());
    EXPECT_TRUE(document.has_value()) << path;
    Ordered out = document.value_or(Ordered::object());
    // Story files of the sample stories hold the script only: the player's part is added.
    if (!out.contains("infos")) {
        out["infos"] = Ordered::parse(R"({"userData": {"game_id": 1, "chapters": [{"chapter_slug": "ch",
            "sequence_num": 1, "plan_num": 1, "dialog_num": 0}], "choices": [], "inputs": {"username": "Ann"}}})");
        out["chapter"] = Ordered::parse(R"({"id": 1, "slug": "ch", "mode": "chat"})");
    }
    return out;
}

// Calls, goto back, pick records, prompts, a store read by earlier lines, a black plan and an outfit.
const char* kBranchyChapter = R"({
  "scenario": {"sequences": [
    {"title": "A", "plans": [
      {"dialogs": [
        {"type": "narrative", "display": [{"text": "Hello [username], [mood]"}]},
        {"type": "me", "display": [{"input": {"label": "Name?", "name": "username", "default": "Ann"}}]},
        {"type": "me", "display": [
          {"text": "Yes", "choice": 1, "onclick": [{"action": "store", "params": {"action": "set", "key": "mood", "value": "glad"}}]},
          {"text": "No", "choice": 2}]},
        {"type": "narrative", "display": [
          {"text": "You said yes", "condition": {"type": "choice", "params": {"chapter": "ch", "sequence": 1, "plan": 1, "choice": 1}}},
          {"text": "You said no", "condition": {"type": "choice", "params": {"chapter": "ch", "sequence": 1, "plan": 1, "choice": 2}}}]}]},
      {"mode": "call", "dialogs": [
        {"type": "actor", "name": "Max", "display": [{"text": "Call [mood]"}]},
        {"type": "actor", "name": "Max", "display": [{"text": "Still there?"}]},
        {"type": "me", "display": [{"text": "Again", "choice": 1, "onclick": [
            {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 2}}]},
          {"text": "Bye", "choice": 2}]},
        {"type": "actor", "name": "Max", "display": [{"text": "Bye"}]}]},
      {"mode": "black", "dialogs": [
        {"type": "narrative", "display": [{"text": "Later"}]},
        {"type": "wear", "display": [{"title": "Hats", "items": [{"id": 1, "variant": "red"}]}]},
        {"type": "narrative", "display": []},
        {"type": "narrative", "display": [{"text": "Counted", "onclick": [
            {"action": "store", "params": {"action": "increment", "key": "count", "value": 1}}]}]}]}]},
    {"title": "B", "plans": [
      {"mode": "call", "dialogs": [
        {"type": "actor", "name": "Max", "display": [{"text": "Count [count]"}]},
        {"type": "narrative", "display": [
          {"text": "Many", "condition": {"type": "compare", "params": {"key": "count", "value": 2, "comparator": ">="}}},
          {"text": "Few"}]},
        {"type": "narrative", "display": [{"text": "The end", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]},
  "infos": {"userData": {"game_id": 1, "chapters": [{"chapter_slug": "ch", "sequence_num": 1, "plan_num": 1,
    "dialog_num": 0}], "choices": [], "inputs": {"username": "Ann", "mood": "calm"}}},
  "chapter": {"id": 1, "slug": "ch", "mode": "chat"},
  "assets": {}
})";

// One step as a player would take it: the first option the first time a plan asks, the last after that.
void PlayOneStep(StoryParser& parser, int step) {
    const StoryViewState& state = parser.GetCurrentState();
    switch (state.bubbleType) {
        case BubbleType::ChoicesNormal:
        case BubbleType::ChoicesDirections:
        case BubbleType::ChoicesInventory: {
            const auto& options = *state.choices;
            const int64_t pick = step % 3 == 0 ? options.front().choice : options.back().choice;
            if (state.bubbleType == BubbleType::ChoicesInventory) {
                parser.ProcessInventory(pick, nullptr);
            } else {
                parser.ProcessChoice(pick, nullptr);
            }
            break;
        }
        case BubbleType::InputDialog:
            parser.ProcessInput("Zoe", nullptr);
            break;
        case BubbleType::ChoicesWear:
            parser.ProcessWear(Ordered::parse(R"({"avatar": {"asset": {"path_root": "w/"}}})"), nullptr);
            break;
        default:
            parser.ProcessTap(nullptr);
            break;
    }
}

// Plays `document` for at most `steps` steps, asking for the history every `every` steps; at each ask the
// kept replay must give what a new parser replaying from the start gives.
void ExpectSameAsReplayFromStart(const Ordered& document, int steps, int every, const std::string& name) {
    StoryParser live(document);
    uint64_t lastGeneration = 0;
    size_t lastSize = 0;
    std::vector<StoryViewState> lastStates;
    for (int step = 0; step < steps && !live.IsChapterCompleted(); ++step) {
        if (step % every == 0) {
            StoryParser fresh(live.GetDocument());
            const std::vector<StoryViewState> expected = fresh.FetchHistory();
            const std::vector<StoryViewState>& kept = live.ReplayHistory();
            ASSERT_EQ(kept.size(), expected.size()) << name << " step " << step;
            for (size_t i = 0; i < kept.size(); ++i) {
                ASSERT_EQ(kept[i], expected[i]) << name << " step " << step << " state " << i;
            }
            EXPECT_EQ(live.GetCurrentState(), fresh.GetCurrentState()) << name << " step " << step;
            EXPECT_EQ(live.BuildSavedJson(0), fresh.BuildSavedJson(0)) << name << " step " << step;
            EXPECT_EQ(live.GetDocument(), fresh.GetDocument()) << name << " step " << step;
            // Within a generation the list only grows: what was handed out before is its start.
            if (live.HistoryGeneration() == lastGeneration) {
                ASSERT_GE(kept.size(), lastSize) << name << " step " << step;
                EXPECT_TRUE(std::equal(lastStates.begin(), lastStates.end(), kept.begin()))
                    << name << " step " << step;
            }
            lastGeneration = live.HistoryGeneration();
            lastSize = kept.size();
            lastStates = kept;
        }
        PlayOneStep(live, step);
    }
}

class StoryHistoryReplay : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { Log::SetConsoleOutput(false); }
    void TearDown() override { Log::SetConsoleOutput(true); }
};

TEST_P(StoryHistoryReplay, GoesOnAsAReplayFromTheStartWouldOnFixturesAndSampleStories) {
    const std::string fixtures = std::string(ORVANTA_FIXTURES_DIR) + "/story/";
    const std::string sample = std::string(ORVANTA_STORIES_DIR) + "/01-signal-at-midnight/";
    const std::vector<std::string> files{
        fixtures + "chapter.json",         fixtures + "resume.json",  fixtures + "broken.json",
        fixtures + "wardrobe-answer.json", sample + "chapter-1.json", sample + "chapter-2.json",
        sample + "chapter-3.json",
    };
    for (const std::string& file : files) {
        ExpectSameAsReplayFromStart(ReadDocument(file), 400, GetParam(), file);
    }
}

TEST_P(StoryHistoryReplay, GoesOnAsAReplayFromTheStartWouldThroughCallsGotosPicksAndPrompts) {
    ExpectSameAsReplayFromStart(Ordered::parse(kBranchyChapter), 60, GetParam(), "branchy");
}

INSTANTIATE_TEST_SUITE_P(AskedEveryStepOrEveryThirdStep, StoryHistoryReplay, ::testing::Values(1, 3));

// A pick the replay read is not left behind in the script: a jump back in play to that choice offers its
// options again, whether or not one of them has a condition.
TEST(StoryHistoryReplayEdits, AJumpBackAfterTheHistoryWasReadOffersThePastChoiceAgain) {
    Log::SetConsoleOutput(false);
    for (const std::string condition :
         {"",
          R"(, "condition": {"type": "compare", "params": {"key": "x", "value": 0, "comparator": ">="}})"}) {
        StoryParser parser(Ordered::parse(R"({"scenario": {"sequences": [{"title": "A", "plans": [
          {"dialogs": [
            {"type": "narrative", "display": [{"text": "Start"}]},
            {"type": "me", "display": [
              {"text": "Again", "choice": 1, "onclick": [{"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 2}}]},
              {"text": "Bye", "choice": 2)" +
                                          condition + R"(}]},
            {"type": "narrative", "display": [{"text": "End"}]}]},
          {"dialogs": [{"type": "narrative", "display": [{"text": "Middle", "onclick": [
            {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1}}]}]}]}]}]},
          "infos": {"userData": {"game_id": 1, "chapters": [{"chapter_slug": "ch", "sequence_num": 1,
            "plan_num": 1, "dialog_num": 0}], "choices": [], "inputs": {"username": "Ann"}}},
          "chapter": {"id": 1, "slug": "ch", "mode": "chat"}, "assets": {}})"));
        parser.ProcessTap(nullptr);
        parser.ProcessChoice(1, nullptr);
        ASSERT_EQ(parser.GetCurrentState().bubbleText, "Middle") << condition;
        const std::vector<StoryViewState>& history = parser.ReplayHistory();
        ASSERT_EQ(history.size(), 2u) << condition;
        EXPECT_EQ(history[1].bubbleText, "Again") << condition;  // the pick, read as a line
        parser.ProcessTap(nullptr);                              // back to the start
        parser.ProcessTap(nullptr);
        const StoryViewState& state = parser.GetCurrentState();
        EXPECT_EQ(state.bubbleType, BubbleType::ChoicesNormal) << condition;
        ASSERT_TRUE(state.choices.has_value()) << condition;
        EXPECT_EQ(state.choices->size(), 2u) << condition;
    }
    Log::SetConsoleOutput(true);
}

// Read again within the replay, a past choice is filtered from its options as written, not from the pick
// the first reading narrowed it to: the first pick's condition fails the second time, the other option shows.
TEST(StoryHistoryReplayEdits, AChoiceReadAgainWithinTheReplayIsFilteredFromItsWrittenOptions) {
    Log::SetConsoleOutput(false);
    StoryParser parser(Ordered::parse(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "narrative", "display": [{"text": "A door"}]},
        {"type": "me", "display": [
          {"text": "Knock", "choice": 1, "condition": {"type": "compare", "params": {"key": "knocked", "value": 0, "comparator": "="}},
           "onclick": [{"action": "store", "params": {"action": "set", "key": "knocked", "value": 1}},
                       {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1}}]},
          {"text": "Leave", "choice": 2}]},
        {"type": "narrative", "display": [{"text": "End"}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [{"chapter_slug": "ch", "sequence_num": 1, "plan_num": 1,
        "dialog_num": 2}], "choices": [{"chapter": "ch", "sequence": 1, "plan": 1, "choice": 1},
        {"chapter": "ch", "sequence": 1, "plan": 1, "choice": 2}], "inputs": {"username": "Ann"}}},
      "chapter": {"id": 1, "slug": "ch", "mode": "chat"}, "assets": {}})"));
    const std::vector<StoryViewState>& history = parser.ReplayHistory();
    std::vector<std::string> texts;
    texts.reserve(history.size());
    for (const StoryViewState& state : history) {
        texts.push_back(state.bubbleText.value_or(""));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"A door", "Knock", "A door", "Leave"}));
    EXPECT_EQ(parser.GetCurrentState().bubbleText, "End");
    Log::SetConsoleOutput(true);
}

TEST(StoryHistoryGeneration, StaysWhileThePlayerMovesOnAndChangesOnAnythingThatRewritesThePast) {
    Log::SetConsoleOutput(false);
    StoryParser parser(Ordered::parse(kBranchyChapter));
    // Past the prompt and the pick: each changes a variable or a choice record the past reads.
    parser.ProcessTap(nullptr);
    parser.ProcessInput("Zoe", nullptr);
    parser.ProcessChoice(2, nullptr);
    (void)parser.ReplayHistory();
    const uint64_t first = parser.HistoryGeneration();
    parser.ProcessTap(nullptr);  // past "You said no" to "Call calm"
    parser.ProcessTap(nullptr);  // "Still there?"
    const size_t before = parser.ReplayHistory().size();
    EXPECT_EQ(parser.HistoryGeneration(), first);
    parser.ProcessTap(nullptr);  // the pick "Again" / "Bye"
    EXPECT_EQ(parser.ReplayHistory().size(), before + 1);
    EXPECT_EQ(parser.HistoryGeneration(), first);

    // "Again" jumps back to the start of the call: the replay starts again and stops where it first gets
    // there.
    parser.ProcessChoice(1, nullptr);
    const std::vector<StoryViewState>& afterGoto = parser.ReplayHistory();
    EXPECT_NE(parser.HistoryGeneration(), first);
    ASSERT_FALSE(afterGoto.empty());
    EXPECT_EQ(afterGoto.back().bubbleText, "You said no");
    Log::SetConsoleOutput(true);
}

}  // namespace
}  // namespace Orvanta::Story
