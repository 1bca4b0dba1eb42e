/*
 * Runs LintStory over small chapters written as JSON text and compares the formatted findings with
 * the expected lines. The Lint helper does the parsing and formatting, and the chapters that need
 * a catalogue append the same kCatalogue fragment. One chapter resolves every reference and must
 * give nothing, one gathers many faults, and two look at a single rule each. Because whole lists
 * are compared, an extra finding fails a test just as a lost one does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "story_engine/StoryLint.h"

namespace Orvanta::Story {
namespace {

using Json::Ordered;

// Keeps the findings in the order LintStory returned them, so the callers check the order along
// with the text.
std::vector<std::string> Lint(const char* text) {
    std::vector<std::string> lines;
    for (const auto& finding : LintStory(Ordered::parse(text))) {
        lines.push_back(FormatFinding(finding));
    }
    return lines;
}

// A bare member, not a complete JSON document: each chapter ends in a comma, appends this and then
// adds the closing brace. The actor's id is the text "7" while the chapter asks for the number 7,
// which must count as the same id.
const char* kCatalogue = R"("assets": {
    "backgrounds": [{"title": "Bg", "asset": {"path_root": "", "files": [{"key": "day", "url": "d.png"}]}}],
    "actors": [{"id": "7", "title": "Max", "asset": {"path_root": "", "files": []}}],
    "objects": [{"id": 31, "asset": {"path_root": "", "files": []}}]})";

TEST(StoryLint, CleanChapterHasNoFindings) {
    // Each reference has its target: background "Bg", actor 7, piece 31, plan 2, option 1 for the
    // condition, and "k", which is set by option 1 before [k] is read. [username] is read without
    // being set in the script and still gives no finding.
    const std::string text =
        R"({"chapter": {"slug": "ch"}, "scenario": {"sequences": [{"title": "Bg", "plans": [
      {"dialogs": [
        {"type": "actor", "id": 7, "display": [{"text": "Hi [username]"}]},
        {"type": "me", "display": [
          {"text": "A", "choice": 1, "onclick": [{"action": "store", "params": {"action": "set", "key": "k", "value": "a"}}]},
          {"text": "B", "choice": 2, "onclick": [{"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 2}}]}]},
        {"type": "narrative", "display": [{"text": "[k]", "condition": {"type": "choice",
          "params": {"chapter": "ch", "sequence": 1, "plan": 1, "choice": 1}}}]}]},
      {"dialogs": [{"type": "wear", "display": [{"items": [{"id": 31}]}]},
                   {"type": "narrative", "display": [{"text": "end", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]},
      )" +
        std::string(kCatalogue) + "}";
    EXPECT_EQ(Lint(text.c_str()), std::vector<std::string>{});
}

TEST(StoryLint, ReportsEveryKindOfFaultWithItsLocation) {
    // Dialog 0 carries five jumps. The last two differ in the actor type alone: the plan has a
    // "me" dialog, so that jump passes, but no "voice" dialog, so the other is a warning. The
    // "end" in dialog 6 cuts off dialogs 7 and 8, which are reported together as one range.
    const std::string text =
        R"({"chapter": {"slug": "ch"}, "scenario": {"sequences": [{"title": "Night", "plans": [
      {"dialogs": [
        {"type": "narrative", "display": [{"text": "a", "onclick": [
          {"action": "goto", "params": {"chapter": "ch", "sequence": 3, "plan": 1}},
          {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 4}},
          {"action": "goto", "params": {"chapter": "ch2", "sequence": 1, "plan": 1}},
          {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1, "actor": "voice"}},
          {"action": "goto", "params": {"chapter": "ch", "sequence": 1, "plan": 1, "actor": "me"}}]}]},
        {"type": "me", "display": [{"text": "A", "choice": 1}, {"text": "B", "choice": 1}]},
        {"type": "narrative", "display": [
          {"text": "[mood]", "condition": {"type": "choice", "params": {"chapter": "ch", "sequence": 1, "plan": 1, "choice": 5}}},
          {"text": "x", "condition": {"type": "compare", "params": {"key": "love", "value": 1, "comparator": "=="}}}]},
        {"type": "actor", "id": 9, "display": [{"text": "who"}, {"text": "never shown"}]},
        {"type": "wear", "display": [{"items": [{"id": 99}]}]},
        {"type": "narrative", "display": "broken"},
        {"type": "narrative", "display": [{"text": "stop", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]},
        {"type": "narrative", "display": [{"text": "dead 1"}]},
        {"type": "narrative", "display": [{"text": "dead 2"}]}]}]}]},
      )" +
        std::string(kCatalogue) + "}";
    // Findings follow the script: the sequence first, then its dialogs by number. Faults of one
    // display element name the element, while those of the dialog as a whole, such as a repeated
    // option number, name the dialog alone.
    const std::vector<std::string> expected{
        R"(error: sequence 1: background "Night" is not in the catalogue ("assets"."backgrounds"))",
        "error: sequence 1, plan 1, dialog 0: display element 0: jump to sequence 3 that does not exist",
        "error: sequence 1, plan 1, dialog 0: display element 0: jump to plan 4 of sequence 1 that does not "
        "exist",
        "error: sequence 1, plan 1, dialog 0: display element 0: jump to another chapter (ch2) is ignored",
        "warning: sequence 1, plan 1, dialog 0: display element 0: no dialog of type \"voice\" in plan 1 of "
        "sequence 1; "
        "the jump lands on dialog 0",
        "error: sequence 1, plan 1, dialog 1: option number 1 is used more than once",
        "error: sequence 1, plan 1, dialog 2: display element 0: condition on choice 5 of sequence 1, plan 1 "
        "that no "
        "option in this chapter produces",
        "error: sequence 1, plan 1, dialog 2: display element 1: comparator \"==\" is not one of = < <= > "
        ">=; the "
        "condition never holds",
        "warning: sequence 1, plan 1, dialog 2: variable \"love\" is read but never set in this chapter or "
        "the "
        "player's variables",
        "warning: sequence 1, plan 1, dialog 2: variable \"mood\" is read but never set in this chapter or "
        "the "
        "player's variables",
        "warning: sequence 1, plan 1, dialog 3: display element 1 can never be reached: an earlier element "
        "has no "
        "condition",
        R"(error: sequence 1, plan 1, dialog 3: actor picture 9 is not in the catalogue ("assets"."actors"))",
        R"(error: sequence 1, plan 1, dialog 4: wardrobe piece 99 is not in the catalogue ("assets"."objects"))",
        "error: sequence 1, plan 1, dialog 5: \"display\" is not an array; the step shows nothing",
        "warning: sequence 1, plan 1, dialog 7: dialogs 7 to 8 of this plan can never be reached",
    };
    // Indexes 8 and 9 hold the two variable findings of dialog 2, "love" and "mood". The other
    // lines are left as they came, so their order is checked.
    auto lines = Lint(text.c_str());
    // Variable findings come in name order within one location; compare as sets of lines where order is free.
    std::sort(lines.begin() + 8, lines.begin() + 10);
    EXPECT_EQ(lines, expected);
}

TEST(StoryLint, WarnsWhenChoiceDialogsOfOnePlanShareOptionNumbers) {
    // Option 2 appears in dialogs 0 and 1 of plan 1, which gives one warning, placed on the later
    // dialog. Plan 2 uses numbers 1 and 2 again without a warning, because the numbers are
    // compared within a plan.
    const std::string text =
        R"({"chapter": {"slug": "ch"}, "scenario": {"sequences": [{"title": "Bg", "plans": [
      {"dialogs": [{"type": "me", "display": [{"text": "A", "choice": 1}, {"text": "B", "choice": 2}]},
                   {"type": "me", "display": [{"text": "C", "choice": 3}, {"text": "D", "choice": 2}]}]},
      {"dialogs": [{"type": "me", "display": [{"text": "E", "choice": 1}, {"text": "F", "choice": 2}]}]}]}]},
      )" +
        std::string(kCatalogue) + "}";
    EXPECT_EQ(Lint(text.c_str()),
              std::vector<std::string>{
                  "warning: sequence 1, plan 1, dialog 1: option number 2 is also used by dialog 0 "
                  "of this plan; a resumed chapter replays both with the first pick"});
}

// Without a script there is nothing to walk, so the result is a single error whose location is the
// document itself and not a sequence.
TEST(StoryLint, DocumentWithoutScriptIsAnError) {
    EXPECT_EQ(Lint(R"({"chapter": {"slug": "x"}})"),
              std::vector<std::string>{R"(error: document: there is no "scenario"."sequences" array)"});
}

}  // namespace
}  // namespace Orvanta::Story
