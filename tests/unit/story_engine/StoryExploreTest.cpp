#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/Log.h"
#include "story_engine/StoryExplore.h"

namespace Orvanta::Story {
namespace {

using Json::Ordered;

// A chapter "c" of one sequence whose plans are the given dialog arrays, started at its first step.
Ordered Chapter(const std::vector<std::string>& plans) {
    std::string text = R"({"chapter": {"id": 1, "slug": "c"}, "infos": {"userData": {"game_id": 1,
        "chapters": [{"chapter_slug": "c", "sequence_num": 1, "plan_num": 1, "dialog_num": 0}],
        "choices": [], "inputs": {}}}, "scenario": {"sequences": [{"title": "S", "plans": [)";
    for (size_t i = 0; i < plans.size(); ++i) {
        text += (i > 0 ? "," : "") + std::string(R"({"dialogs": [)") + plans[i] + "]}";
    }
    return Ordered::parse(text + "]}]}}");
}

std::string Say(const std::string& text) {
    return R"({"type": "narrative", "display": [{"text": ")" + text + R"("}]})";
}
constexpr const char* kEnd =
    R"({"type": "narrative", "display": [{"text": "The end", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]})";
std::string Goto(int plan) {
    return R"({"action": "goto", "params": {"chapter": "c", "sequence": 1, "plan": )" + std::to_string(plan) +
           "}}";
}
std::string Option(int choice, const std::string& actions, const std::string& extra = "") {
    return R"({"text": "Option )" + std::to_string(choice) + R"(", "choice": )" + std::to_string(choice) +
           R"(, "onclick": [)" + actions + "]" + extra + "}";
}
std::string Options(const std::vector<std::string>& options) {
    std::string text = R"({"type": "me", "display": [)";
    for (size_t i = 0; i < options.size(); ++i) {
        text += (i > 0 ? "," : "") + options[i];
    }
    return text + "]}";
}

std::vector<ExplorePosition> Positions(const std::vector<ExploreReport::Finding>& findings) {
    std::vector<ExplorePosition> out;
    out.reserve(findings.size());
    for (const auto& finding : findings) {
        out.push_back(finding.position);
    }
    return out;
}

class StoryExplore : public testing::Test {
protected:
    void SetUp() override { Log::SetConsoleOutput(false); }
    void TearDown() override { Log::SetConsoleOutput(true); }
};

TEST_F(StoryExplore, ABranchReachesBothEndingsWithThePathToEach) {
    const ExploreReport report = ExploreStory(Chapter({
        Say("Hello") + "," + Options({Option(1, Goto(2)), Option(2, Goto(3))}),
        Say("Left") + "," + kEnd,
        Say("Right") + "," + kEnd,
    }));
    EXPECT_TRUE(report.complete);
    EXPECT_FALSE(report.HasErrors());
    EXPECT_EQ(report.dialogsReached, 6);
    EXPECT_EQ(report.dialogsTotal, 6);
    ASSERT_EQ(report.endings.size(), 2U);
    EXPECT_EQ(report.endings[0].position, (ExplorePosition{1, 2, 1}));
    EXPECT_EQ(report.endings[0].path, (std::vector<std::string>{"tap", "choice=1", "tap", "tap"}));
    EXPECT_EQ(report.endings[1].path, (std::vector<std::string>{"tap", "choice=2", "tap", "tap"}));
}

TEST_F(StoryExplore, LoopsWithAndWithoutAnExit) {
    // A hub the player may leave: picking "again" repeats it; the repeated choice record makes no new state.
    const ExploreReport withExit = ExploreStory(Chapter({
        Options({Option(1, Goto(1)), Option(2, Goto(2))}),
        kEnd,
    }));
    EXPECT_TRUE(withExit.complete);
    EXPECT_TRUE(withExit.loops.empty());
    EXPECT_EQ(withExit.endings.size(), 1U);
    EXPECT_FALSE(withExit.HasErrors());

    // Two plans that jump to each other for ever; the last plan is never reached.
    const ExploreReport without = ExploreStory(Chapter({
        R"({"type": "narrative", "display": [{"text": "Round", "onclick": [)" + Goto(2) + "]}]}",
        R"({"type": "narrative", "display": [{"text": "And round", "onclick": [)" + Goto(1) + "]}]}",
        kEnd,
    }));
    EXPECT_TRUE(without.complete);
    EXPECT_TRUE(without.HasErrors());
    EXPECT_EQ(Positions(without.loops), (std::vector<ExplorePosition>{{1, 1, 0}}));
    EXPECT_TRUE(without.endings.empty());
    ASSERT_EQ(without.unreached.size(), 1U);
    EXPECT_EQ(without.unreached[0].position, (ExplorePosition{1, 3, 0}));
}

TEST_F(StoryExplore, AStepThatOnlyLeadsBackToItselfIsADeadEnd) {
    // Options hidden by a condition that cannot hold leave nothing to show, and the step is passed over; the
    // step after it jumps to itself whatever the player does.
    const std::string never =
        R"(, "condition": {"type": "compare", "params": {"key": "gold", "value": 5, "comparator": ">="}})";
    const ExploreReport report = ExploreStory(Chapter({
        Say("Pay up") + "," + Options({Option(1, "", never), Option(2, "", never)}) + "," + Say("Hm"),
        R"({"type": "narrative", "display": [{"text": "Stuck", "onclick": [)" + Goto(2) + "]}]}",
    }));
    EXPECT_TRUE(report.HasErrors());
    EXPECT_TRUE(report.loops.empty());
    EXPECT_EQ(report.dialogsReached, 4);
    ASSERT_EQ(report.deadEnds.size(), 1U);
    EXPECT_EQ(report.deadEnds[0].position, (ExplorePosition{1, 2, 0}));
    EXPECT_EQ(report.deadEnds[0].path, (std::vector<std::string>{"tap", "tap"}));
}

TEST_F(StoryExplore, AConditionOnAVariableSetOnOnePathOnlyIsTakenThere) {
    // Only option 1 sets "key"; later the door to plan 2 opens only for it.
    const std::string set = R"({"action": "store", "params": {"action": "set", "key": "key", "value": "1"}})";
    const std::string hasKey =
        R"(, "condition": {"type": "compare", "params": {"key": "key", "value": 1, "comparator": "="}})";
    const ExploreReport report = ExploreStory(Chapter({
        Options({Option(1, set), Option(2, "")}) + "," +
            R"({"type": "narrative", "display": [{"text": "The door opens", "onclick": [)" + Goto(2) + "]" +
            hasKey + R"(}, {"text": "The door is shut"}]},)" + kEnd,
        Say("Inside") + "," + kEnd,
    }));
    EXPECT_FALSE(report.HasErrors());
    EXPECT_EQ(report.dialogsReached, report.dialogsTotal);
    ASSERT_EQ(report.endings.size(), 2U);
    EXPECT_EQ(report.endings[0].position, (ExplorePosition{1, 1, 2}));
    EXPECT_EQ(report.endings[1].position, (ExplorePosition{1, 2, 1}));
    EXPECT_EQ(report.endings[1].path, (std::vector<std::string>{"choice=1", "tap", "tap", "tap"}));
}

TEST_F(StoryExplore, AConditionReadAgainInALoopIsDecidedAfresh) {
    // The second option shows once "x" is set, which the first does before coming back to the same step.
    // The parser narrows a dialog as it reads it, so the step is searched on from its saved state.
    const std::string set = R"({"action": "store", "params": {"action": "set", "key": "x", "value": "1"}})";
    const std::string once =
        R"(, "condition": {"type": "compare", "params": {"key": "x", "value": 1, "comparator": "="}})";
    const ExploreReport report = ExploreStory(Chapter({
        Options({Option(1, set + "," + Goto(1)), Option(2, Goto(2), once)}),
        kEnd,
    }));
    EXPECT_FALSE(report.HasErrors());
    EXPECT_EQ(report.dialogsReached, report.dialogsTotal);
    ASSERT_EQ(report.endings.size(), 1U);
    EXPECT_EQ(report.endings[0].path, (std::vector<std::string>{"tap", "choice=2", "tap"}));
}

TEST_F(StoryExplore, UnreachedDialogsSayWhy) {
    const std::string later =
        R"(, "condition": {"type": "compare", "params": {"key": "trust", "value": 3, "comparator": ">="}})";
    const ExploreReport report = ExploreStory(Chapter({
        Options({Option(1, Goto(3), later), Option(2, "")}) + "," + kEnd + "," + Say("After the end"),
        Say("Nobody comes here") + "," + kEnd,
        Say("Only the trusted") + "," + kEnd,
    }));
    EXPECT_FALSE(report.HasErrors());
    EXPECT_EQ(report.dialogsReached, 2);
    ASSERT_EQ(report.unreached.size(), 5U);
    EXPECT_EQ(report.unreached[0].position, (ExplorePosition{1, 1, 2}));
    EXPECT_EQ(report.unreached[0].reason,
              "the steps before it in its plan always jump away or end the chapter");
    EXPECT_EQ(report.unreached[1].position, (ExplorePosition{1, 2, 0}));
    EXPECT_EQ(report.unreached[1].reason,
              "no \"goto\" names its plan and the plan before it never runs to its end");
    EXPECT_EQ(report.unreached[3].position, (ExplorePosition{1, 3, 0}));
    EXPECT_NE(
        report.unreached[3].reason.find("sequence 1, plan 1, dialog 0 is on an element whose condition"),
        std::string::npos)
        << report.unreached[3].reason;
}

TEST_F(StoryExplore, TheStateBoundIsReported) {
    // 2^12 paths through twelve two-way picks that all go on to the next step.
    std::string plan;
    for (int i = 0; i < 12; ++i) {
        plan += Options({Option(1, ""), Option(2, "")}) + ",";
    }
    const ExploreReport report = ExploreStory(Chapter({plan + kEnd}), {.maxStates = 40});
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.bound, "states");
    EXPECT_EQ(report.states, 40);
    // New positions come first: every step is reached long before the paths are.
    EXPECT_EQ(report.dialogsReached, report.dialogsTotal);
    const Ordered json = ExploreReportJson(report);
    EXPECT_EQ(json["complete"], false);
    EXPECT_EQ(json["bound"], "states");
}

TEST_F(StoryExplore, EngineErrorsAndPassedOverDialogs) {
    // An actor entering the stage shows nothing and is passed over; the script then runs out without an end.
    const ExploreReport report = ExploreStory(Chapter({
        R"({"type": "actor", "name": "Max", "display": []},)" + Say("Max walks in"),
    }));
    EXPECT_EQ(report.dialogsReached, 2);
    ASSERT_EQ(report.errors.size(), 1U);
    EXPECT_EQ(report.errors[0].message, "Out of plans/sequences, no end action encountered");
    EXPECT_EQ(report.errors[0].position, (ExplorePosition{1, 1, 1}));
    EXPECT_EQ(report.errors[0].path, std::vector<std::string>{"tap"});
    EXPECT_TRUE(report.HasErrors());
}

TEST_F(StoryExplore, PaidOptionsAndTheMostExpensivePath) {
    const std::string price2 = R"({"action": "purchase", "params": {"value": 2}})";
    const std::string price5 = R"({"action": "purchase", "params": {"value": 5}})";
    const ExploreReport report = ExploreStory(Chapter({
        Options({Option(1, price2), Option(2, price5 + "," + Goto(2))}) + "," +
            Options({Option(1, price2), Option(2, "")}) + "," + kEnd,
        kEnd,
    }));
    EXPECT_FALSE(report.HasErrors());
    EXPECT_EQ(report.paidOptions.size(), 3U);
    EXPECT_EQ(report.mostExpensivePath, 5);
    EXPECT_EQ(report.mostExpensivePicks,
              std::vector<std::string>{"sequence 1, plan 1, dialog 0: choice=2 (5)"});

    // A paid option the player can pick again and again has no most expensive path.
    const ExploreReport loop = ExploreStory(Chapter({
        Options({Option(1, price2 + "," + Goto(1)), Option(2, Goto(2))}),
        kEnd,
    }));
    EXPECT_EQ(loop.mostExpensivePath, -1);
    EXPECT_EQ(ExploreReportJson(loop)["paid"]["unbounded"], true);
}

}  // namespace
}  // namespace Orvanta::Story
