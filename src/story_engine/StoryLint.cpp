/*
 * Checks a parsed story document and collects findings about content that would misbehave in play.
 * A first pass flattens the script into one list of dialogs and records plan sizes and script
 * order; a second gathers the option numbers and variables the chapter can produce. The checks
 * then go through sequences and dialogs against those tables and the asset catalogue, noting on
 * the way which variables are read. Two closing passes need the whole picture: reads without a
 * setter, and a graph walk for steps that cannot be reached. The findings are then sorted by their
 * place in the script.
 */
#include "story_engine/StoryLint.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

namespace Orvanta::Story {
namespace {

using Json::Find;
using Json::Ordered;
using Json::ReadInt64;
using Json::ReadText;

// A member of the wrong type is treated like an absent one, so callers test for null only and no
// later loop runs over something that is not an array. ObjectMember does the same for objects.
const Ordered* ArrayMember(const Ordered& object, std::string_view key) {
    const Ordered* v = Find(object, key);
    return v != nullptr && v->is_array() ? v : nullptr;
}

const Ordered* ObjectMember(const Ordered& object, std::string_view key) {
    const Ordered* v = Find(object, key);
    return v != nullptr && v->is_object() ? v : nullptr;
}

// An absent text equals nothing, so a missing "type" or "action" fails the comparison without a
// test of its own.
bool Is(const std::optional<std::string>& text, std::string_view value) {
    return text && *text == value;
}

// Callers keep references to the result, so the empty array has to be a static that outlives them
// rather than a temporary.
const Ordered& EmptyArray() {
    static const Ordered empty = Ordered::array();
    return empty;
}

// Position of one dialog plus a pointer to its JSON. The pointer refers into the linted document,
// so it holds only while that document lives unchanged.
struct DialogRef {
    size_t sequence = 0;  // 0-based indexes into the script
    size_t plan = 0;
    size_t dialog = 0;
    const Ordered* value = nullptr;
};

// Sequences and plans are shown counted from 1, dialogs from 0: indexes 0, 1, 2 become "sequence
// 1, plan 2, dialog 2". The text is also the key into the script order, so findings on a dialog
// must use exactly this form.
std::string DialogLocation(const DialogRef& d) {
    return fmt::format("sequence {}, plan {}, dialog {}", d.sequence + 1, d.plan + 1, d.dialog);
}

// Every "[name]" reference in a text.
std::vector<std::string> References(const std::string& text) {
    std::vector<std::string> names;
    for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
        size_t close = text.find(']', open + 1);
        // Without a closing bracket after this point no later reference can be complete either.
        if (close == std::string::npos) {
            break;
        }
        std::string name = text.substr(open + 1, close - open - 1);
        // With "[a [b]" the first opening bracket pairs with the only closing one and yields "a
        // [b", which is dropped; the search resumes one character on and finds "b". Empty brackets
        // are dropped too.
        if (!name.empty() && name.find('[') == std::string::npos) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Holds the state of one lint run. Run moves the findings out, so an instance serves a single
// call.
class Linter {
public:
    explicit Linter(const Ordered& document) : doc(document) {}

    std::vector<LintFinding> Run() {
        if (!doc.is_object()) {
            Add(LintFinding::Severity::Error, "document", "the document is not a JSON object");
            // The list is a member, so a plain return would copy it; the move hands it over.
            return std::move(findings);
        }
        const Ordered* scenario = ObjectMember(doc, "scenario");
        sequences = scenario == nullptr ? nullptr : ArrayMember(*scenario, "sequences");
        if (sequences == nullptr) {
            Add(LintFinding::Severity::Error, "document", "there is no \"scenario\".\"sequences\" array");
            // The later passes dereference the sequences pointer without a test, so the run has to
            // end here.
            return std::move(findings);
        }
        if (const Ordered* chapter = ObjectMember(doc, "chapter")) {
            slug = ReadText(*chapter, "slug");
        }
        // The run goes on without a slug: jumps are then reported as ignored, choice conditions
        // are not compared with the options, and the reachability walk follows no jump.
        if (!slug) {
            Add(LintFinding::Severity::Warning, "document",
                "\"chapter\" has no \"slug\": every jump and choice condition of this chapter is ignored");
        }
        assets = ObjectMember(doc, "assets");
        // The order matters. The producers are gathered from the dialog list built here, the
        // dialog checks look up the producers and record variable reads, and CheckVariables needs
        // those reads complete.
        CollectScript();
        CollectProducers();
        CheckSequences();
        for (const DialogRef& d : dialogs) {
            CheckDialog(d);
        }
        CheckVariables();
        CheckReachability();
        // Findings were added check by check, with reachability last, so script order is made
        // here. The stable sort keeps the order of the checks within one location, and at() finds
        // each location because Add registers it.
        std::stable_sort(findings.begin(), findings.end(), [&](const auto& a, const auto& b) {
            return order.at(a.location) < order.at(b.location);
        });
        return std::move(findings);
    }

private:
    // The first registration of a location fixes its rank, since emplace leaves an existing entry
    // alone. It must come before the push, which moves the location away.
    void Add(LintFinding::Severity severity, std::string location, std::string message) {
        order.emplace(location, order.size());
        findings.push_back(LintFinding{severity, std::move(location), std::move(message)});
    }

    // Registers the locations in reading order before the checks run, so that ranks follow the
    // script and not the order in which problems are found.
    void CollectScript() {
        for (size_t s = 0; s < sequences->size(); ++s) {
            const Ordered& sequence = (*sequences)[s];
            order.emplace(fmt::format("sequence {}", s + 1), order.size());
            const Ordered* plans = ArrayMember(sequence, "plans");
            // A sequence without plans still gets an entry of 0, which keeps the vector aligned
            // with the sequence indexes and makes PlanExists reject any plan number there.
            plansPerSequence.push_back(plans == nullptr ? 0 : plans->size());
            dialogsPerPlan.emplace_back();
            if (plans == nullptr) {
                continue;
            }
            for (size_t p = 0; p < plans->size(); ++p) {
                const Ordered* list = ArrayMember((*plans)[p], "dialogs");
                dialogsPerPlan.back().push_back(list == nullptr ? 0 : list->size());
                // Noted before the test for a missing list, so a plan without dialogs maps to the
                // next dialog of the script. Plans of 3, 0 and 2 dialogs give the entries 0, 3 and
                // 3.
                firstFlat[{s, p}] = dialogs.size();
                if (list == nullptr) {
                    continue;
                }
                for (size_t d = 0; d < list->size(); ++d) {
                    DialogRef ref{s, p, d, &(*list)[d]};
                    order.emplace(DialogLocation(ref), order.size());
                    dialogs.push_back(ref);
                }
            }
        }
    }

    static const Ordered& Display(const DialogRef& d) {
        const Ordered* display = ArrayMember(*d.value, "display");
        return display == nullptr ? EmptyArray() : *display;
    }

    // A single "me" element is a plain line to tap; two or more make a choice between options.
    static bool IsChoiceDialog(const DialogRef& d) {
        return Is(ReadText(*d.value, "type"), "me") && Display(d).size() > 1;
    }

    // Runs over the whole script before any condition is checked, because a condition may stand
    // earlier in the script than the step that produces what it asks for.
    void CollectProducers() {
        for (const DialogRef& d : dialogs) {
            const Ordered& display = Display(d);
            if (IsChoiceDialog(d)) {
                for (const Ordered& element : display) {
                    // Kept counted from 1, the way conditions write sequence and plan, so
                    // CheckCondition can look its numbers up unchanged: option 2 at indexes 0 and
                    // 3 is stored as (1, 4, 2).
                    produced.insert({static_cast<int64_t>(d.sequence + 1), static_cast<int64_t>(d.plan + 1),
                                     ReadInt64(element, "choice")});
                }
            }
            for (const Ordered& element : display) {
                // The parser adds picked items to a variable of this fixed name, so the element
                // itself does not name it.
                if (Is(ReadText(element, "type"), "inventory")) {
                    setVariables.insert("inventory");
                }
                if (const Ordered* input = ObjectMember(element, "input")) {
                    if (auto name = ReadText(*input, "name")) {
                        setVariables.insert(*name);
                    }
                }
                if (const Ordered* onclick = ArrayMember(element, "onclick")) {
                    for (const Ordered& action : *onclick) {
                        const Ordered* params = ObjectMember(action, "params");
                        // The inner action of the "store" is not looked at: an increment creates
                        // its variable just as a set does.
                        if (Is(ReadText(action, "action"), "store") && params != nullptr) {
                            if (auto key = ReadText(*params, "key")) {
                                setVariables.insert(*key);
                            }
                        }
                    }
                }
            }
        }
        // Counted as set even when neither the script nor the player's variables mention it, so a
        // text that uses it draws no warning.
        setVariables.insert("username");
        if (const Ordered* infos = ObjectMember(doc, "infos")) {
            if (const Ordered* user = ObjectMember(*infos, "userData")) {
                if (const Ordered* inputs = ObjectMember(*user, "inputs")) {
                    // Variables the document already carries for the player exist before the first
                    // step.
                    for (auto it = inputs->begin(); it != inputs->end(); ++it) {
                        setVariables.insert(it.key());
                    }
                }
            }
        }
    }

    bool CatalogueHas(std::string_view type, std::string_view key,
                      const std::optional<std::string>& id) const {
        // Without an id, or without this list in the catalogue, the answer is no, so a picture
        // lacking an id is reported instead of skipped.
        const Ordered* entries = assets == nullptr ? nullptr : ArrayMember(*assets, type);
        if (entries == nullptr || !id) {
            return false;
        }
        return std::any_of(entries->begin(), entries->end(),
                           [&](const Ordered& entry) { return Is(ReadText(entry, key), *id); });
    }

    // Matches by number, unlike CatalogueHas, and also asks for the nested data: an entry with the
    // right id but no "appearences" object counts as absent.
    bool HasBoyfriend(int64_t id) const {
        const Ordered* entries = assets == nullptr ? nullptr : ArrayMember(*assets, "boyfriends");
        if (entries == nullptr) {
            return false;
        }
        return std::any_of(entries->begin(), entries->end(), [&](const Ordered& entry) {
            const Ordered* asset = ObjectMember(entry, "asset");
            return ReadInt64(entry, "id") == id && asset != nullptr &&
                   ObjectMember(*asset, "appearences") != nullptr;
        });
    }

    void CheckSequences() {
        for (size_t s = 0; s < sequences->size(); ++s) {
            const std::string location = fmt::format("sequence {}", s + 1);
            auto title = ReadText((*sequences)[s], "title");
            // Kept apart from the catalogue test because CatalogueHas answers no for a missing
            // title too, and that case is only a warning.
            if (!title) {
                Add(LintFinding::Severity::Warning, location, "the sequence names no background (\"title\")");
            } else if (!CatalogueHas("backgrounds", "title", title)) {
                Add(LintFinding::Severity::Error, location,
                    fmt::format("background \"{}\" is not in the catalogue (\"assets\".\"backgrounds\")",
                                *title));
            }
        }
    }

    // Both numbers count from 1. The sequence is bounded before it serves as an index, so the
    // order of the tests matters. With one sequence of 3 plans, (1, 3) exists while (1, 0), (1, 4)
    // and (2, 1) do not.
    bool PlanExists(int64_t sequence, int64_t plan) const {
        return sequence >= 1 && static_cast<size_t>(sequence) <= plansPerSequence.size() && plan >= 1 &&
               static_cast<size_t>(plan) <= plansPerSequence[static_cast<size_t>(sequence - 1)];
    }

    const Ordered* PlanDialogs(int64_t sequence, int64_t plan) const {
        if (!PlanExists(sequence, plan)) {
            return nullptr;
        }
        // PlanExists has shown that this sequence has a "plans" array with enough entries;
        // indexing a constant value needs members that exist.
        const Ordered& plans = (*sequences)[static_cast<size_t>(sequence - 1)]["plans"];
        return ArrayMember(plans[static_cast<size_t>(plan - 1)], "dialogs");
    }

    // Flat index of the dialog a jump lands on, or nullopt when it lands nowhere.
    std::optional<size_t> JumpTarget(const Ordered& params) const {
        // A jump counts only when it names this chapter, the same condition under which the parser
        // moves the position.
        if (!slug || !Is(ReadText(params, "chapter"), *slug)) {
            return std::nullopt;
        }
        const int64_t sequence = ReadInt64(params, "sequence");
        const int64_t plan = ReadInt64(params, "plan");
        if (!PlanExists(sequence, plan)) {
            return std::nullopt;
        }
        size_t dialog = 0;
        auto actor = ReadText(params, "actor");
        if (const Ordered* list = PlanDialogs(sequence, plan); list != nullptr && actor) {
            // The loop goes on after a match because the parser's jump takes the last dialog of
            // the named type: types a, b, a with actor a give 2. Without a match the result stays
            // at the plan's first dialog.
            for (size_t i = 0; i < list->size(); ++i) {
                if (Is(ReadText((*list)[i], "type"), *actor)) {
                    dialog = i;
                }
            }
        }
        // A plan without dialogs passes on to the next dialog of the script.
        return firstFlat.at({static_cast<size_t>(sequence - 1), static_cast<size_t>(plan - 1)}) + dialog;
    }

    // Reports the cases in which JumpTarget finds no target, from chapter to sequence to plan, and
    // stops at the first so that one bad jump gives one finding.
    void CheckJump(const DialogRef& d, size_t index, const Ordered& params) {
        const std::string location = DialogLocation(d);
        auto target = ReadText(params, "chapter");
        if (!slug || !Is(target, *slug)) {
            Add(LintFinding::Severity::Error, location,
                fmt::format("display element {}: jump to another chapter ({}) is ignored", index,
                            target.value_or("none")));
            return;
        }
        const int64_t sequence = ReadInt64(params, "sequence");
        const int64_t plan = ReadInt64(params, "plan");
        // Tested apart from PlanExists so that the message can tell a bad sequence from a bad
        // plan; past this point only the plan number can be at fault.
        if (sequence < 1 || static_cast<size_t>(sequence) > plansPerSequence.size()) {
            Add(LintFinding::Severity::Error, location,
                fmt::format("display element {}: jump to sequence {} that does not exist", index, sequence));
            return;
        }
        if (!PlanExists(sequence, plan)) {
            Add(LintFinding::Severity::Error, location,
                fmt::format("display element {}: jump to plan {} of sequence {} that does not exist", index,
                            plan, sequence));
            return;
        }
        auto actor = ReadText(params, "actor");
        const Ordered* list = PlanDialogs(sequence, plan);
        // Only a warning, since the jump still lands somewhere. A plan without a dialog list is
        // passed over, as there is no type to compare with.
        if (actor && list != nullptr && std::none_of(list->begin(), list->end(), [&](const Ordered& dialog) {
                return Is(ReadText(dialog, "type"), *actor);
            })) {
            Add(LintFinding::Severity::Warning, location,
                fmt::format(
                    "display element {}: no dialog of type \"{}\" in plan {} of sequence {}; the jump lands "
                    "on dialog 0",
                    index, *actor, plan, sequence));
        }
    }

    void CheckCondition(const DialogRef& d, size_t index, const Ordered& condition) {
        const std::string location = DialogLocation(d);
        auto type = ReadText(condition, "type");
        const Ordered* params = ObjectMember(condition, "params");
        const Ordered& p = params == nullptr ? EmptyArray() : *params;
        if (Is(type, "choice")) {
            auto chapter = ReadText(p, "chapter");
            // Only picks of this chapter can be judged; the options of another chapter are not in
            // this document, so a condition on them is passed over.
            if (slug && Is(chapter, *slug) &&
                !produced.count({ReadInt64(p, "sequence"), ReadInt64(p, "plan"), ReadInt64(p, "choice")})) {
                Add(LintFinding::Severity::Error, location,
                    fmt::format(
                        "display element {}: condition on choice {} of sequence {}, plan {} that no option "
                        "in this chapter produces",
                        index, ReadInt64(p, "choice"), ReadInt64(p, "sequence"), ReadInt64(p, "plan")));
            }
        } else if (Is(type, "compare")) {
            // Kept for CheckVariables, which compares reads with setters once all dialogs have
            // been seen.
            if (auto key = ReadText(p, "key")) {
                readVariables.emplace(*key, location);
            }
            auto comparator = ReadText(p, "comparator");
            static const std::set<std::string, std::less<>> known{"=", "<", "<=", ">", ">="};
            if (!comparator || !known.count(*comparator)) {
                Add(LintFinding::Severity::Error, location,
                    fmt::format(
                        "display element {}: comparator {} is not one of = < <= > >=; the condition never "
                        "holds",
                        index, comparator ? "\"" + *comparator + "\"" : "(none)"));
            }
        }
    }

    void CheckPictures(const DialogRef& d) {
        const Ordered& dialog = *d.value;
        const std::string location = DialogLocation(d);
        auto type = ReadText(dialog, "type");
        if (Is(type, "actor")) {
            // Dressable characters are looked up by number among the boyfriends, the other actors
            // by the text of their id among the actors.
            if (Json::ReadBool(dialog, "is_customisable")) {
                if (!HasBoyfriend(ReadInt64(dialog, "id"))) {
                    Add(LintFinding::Severity::Error, location,
                        fmt::format(
                            "dressable character {} is not in the catalogue (\"assets\".\"boyfriends\")",
                            ReadInt64(dialog, "id")));
                }
            } else if (!CatalogueHas("actors", "id", ReadText(dialog, "id"))) {
                Add(LintFinding::Severity::Error, location,
                    fmt::format("actor picture {} is not in the catalogue (\"assets\".\"actors\")",
                                ReadText(dialog, "id").value_or("(no id)")));
            }
        } else if (Is(type, "wear")) {
            for (const Ordered& category : Display(d)) {
                const Ordered* items = ArrayMember(category, "items");
                // Both sides of the conditional are existing objects, so the loop runs over a
                // reference and no item list is copied.
                for (const Ordered& item : items == nullptr ? EmptyArray() : *items) {
                    if (!CatalogueHas("objects", "id", ReadText(item, "id"))) {
                        Add(LintFinding::Severity::Error, location,
                            fmt::format("wardrobe piece {} is not in the catalogue (\"assets\".\"objects\")",
                                        ReadText(item, "id").value_or("(no id)")));
                    }
                }
            }
        }
    }

    void CheckDialog(const DialogRef& d) {
        const Ordered& dialog = *d.value;
        const std::string location = DialogLocation(d);
        // Null is accepted as no display. Any other value that is not an array is reported once
        // here, and Display reads it as empty from then on.
        if (const Ordered* display = Find(dialog, "display");
            display != nullptr && !display->is_array() && !display->is_null()) {
            Add(LintFinding::Severity::Error, location,
                "\"display\" is not an array; the step shows nothing");
        }
        auto type = ReadText(dialog, "type");
        const Ordered& display = Display(d);
        if (IsChoiceDialog(d)) {
            std::map<int64_t, size_t> seen;
            for (const Ordered& element : display) {
                // Comparing with exactly 2 reports a number once however often it repeats: 1, 1, 1
                // gives a single finding. Options without a number are skipped.
                if (Find(element, "choice") != nullptr && ++seen[ReadInt64(element, "choice")] == 2) {
                    Add(LintFinding::Severity::Error, location,
                        fmt::format("option number {} is used more than once", ReadInt64(element, "choice")));
                }
            }
        }
        if (IsChoiceDialog(d)) {
            // Choice records do not name the dialog: a replay reads every choice dialog of a plan through the
            // first record whose number the dialog carries.
            auto& numbers = planOptionNumbers[{d.sequence, d.plan}];
            for (const Ordered& element : display) {
                if (Find(element, "choice") == nullptr) {
                    continue;
                }
                const int64_t number = ReadInt64(element, "choice");
                // The first dialog that used the number stays recorded, so later ones are compared
                // with it. A repeat within the same dialog is left to the check above.
                auto [it, added] = numbers.emplace(number, d.dialog);
                if (!added && it->second != d.dialog) {
                    Add(LintFinding::Severity::Warning, location,
                        fmt::format(
                            "option number {} is also used by dialog {} of this plan; a resumed chapter "
                            "replays both with the first pick",
                            number, it->second));
                }
            }
        }
        // Outside "me" and "wear" the elements are alternatives tried in order, so one without a
        // condition hides those after it.
        const bool usesFirstOnly = !Is(type, "me") && !Is(type, "wear");
        bool unconditionalBefore = false;
        for (size_t i = 0; i < display.size(); ++i) {
            const Ordered& element = display[i];
            const Ordered* condition = ObjectMember(element, "condition");
            if (usesFirstOnly && unconditionalBefore) {
                Add(LintFinding::Severity::Warning, location,
                    fmt::format(
                        "display element {} can never be reached: an earlier element has no condition", i));
            }
            // A condition object without a "type" counts as no condition, here and in
            // CheckReachability.
            if (condition == nullptr || !ReadText(*condition, "type")) {
                unconditionalBefore = true;
            } else {
                CheckCondition(d, i, *condition);
            }
            if (const Ordered* onclick = ArrayMember(element, "onclick")) {
                for (const Ordered& action : *onclick) {
                    if (Is(ReadText(action, "action"), "goto")) {
                        const Ordered* params = ObjectMember(action, "params");
                        CheckJump(d, i, params == nullptr ? EmptyArray() : *params);
                    }
                }
            }
            // The option texts of a choice are left out; a single "me" line and the texts of the
            // other types are scanned for variables.
            if (!Is(type, "me") || display.size() == 1) {
                if (auto text = ReadText(element, "text")) {
                    for (auto& name : References(*text)) {
                        readVariables.emplace(std::move(name), location);
                    }
                }
            }
        }
        CheckPictures(d);
    }

    void CheckVariables() {
        // The map holds one entry per read, so a variable without a setter is reported at each
        // place that reads it.
        for (const auto& [name, location] : readVariables) {
            if (!setVariables.count(name)) {
                Add(LintFinding::Severity::Warning, location,
                    fmt::format(
                        "variable \"{}\" is read but never set in this chapter or the player's variables",
                        name));
            }
        }
    }

    // Breadth-first walk over the flat dialog indexes from dialog 0. Conditions are not evaluated,
    // so a dialog counts as reached as soon as some outcome might lead to it.
    void CheckReachability() {
        if (dialogs.empty()) {
            return;
        }
        std::vector<bool> reached(dialogs.size(), false);
        std::deque<size_t> queue{0};
        reached[0] = true;
        auto visit = [&](size_t index) {
            // The bound covers the step after the last dialog and a jump into an empty plan at the
            // end of the script; both give an index equal to the size.
            if (index < dialogs.size() && !reached[index]) {
                reached[index] = true;
                queue.push_back(index);
            }
        };
        while (!queue.empty()) {
            const size_t index = queue.front();
            queue.pop_front();
            const Ordered& display = Display(dialogs[index]);
            // A dialog that shows nothing passes straight on to the next one.
            bool next = display.empty();
            for (const Ordered& element : display) {
                const Ordered* condition = ObjectMember(element, "condition");
                if (condition != nullptr && ReadText(*condition, "type")) {
                    next = true;  // the element may be filtered out
                }
                bool jumps = false;
                bool ends = false;
                if (const Ordered* onclick = ArrayMember(element, "onclick")) {
                    for (const Ordered& action : *onclick) {
                        auto kind = ReadText(action, "action");
                        const Ordered* params = ObjectMember(action, "params");
                        if (Is(kind, "goto") && params != nullptr) {
                            // Only a jump that resolves counts; an ignored one leaves the element
                            // leading to the next dialog.
                            if (auto target = JumpTarget(*params)) {
                                jumps = true;
                                visit(*target);
                            }
                        } else if (Is(kind, "end") && params != nullptr &&
                                   Is(ReadText(*params, "value"), "chapter")) {
                            ends = true;
                        }
                    }
                }
                // One element that neither jumps nor ends is enough to lead on: of two options,
                // one with a "goto" and one without actions, both the target and the following
                // dialog are reached.
                next = next || (!jumps && !ends);
            }
            if (next) {
                visit(index + 1);
            }
        }
        for (size_t i = 0; i < dialogs.size();) {
            if (reached[i]) {
                ++i;
                continue;
            }
            // Joins neighbouring unreached dialogs into one finding, but only within a plan, since
            // dialog numbers start again at 0 in the next. Unreached dialogs 2, 3 and 4 give
            // "dialogs 2 to 4", reported at dialog 2.
            size_t j = i;
            while (j + 1 < dialogs.size() && !reached[j + 1] &&
                   dialogs[j + 1].sequence == dialogs[i].sequence && dialogs[j + 1].plan == dialogs[i].plan) {
                ++j;
            }
            Add(LintFinding::Severity::Warning, DialogLocation(dialogs[i]),
                j == i ? std::string("the dialog can never be reached")
                       : fmt::format("dialogs {} to {} of this plan can never be reached", dialogs[i].dialog,
                                     dialogs[j].dialog));
            i = j + 1;
        }
    }

    // Held by reference. The pointers below and those in the dialog list also refer into the
    // caller's document, which must outlive the linter.
    const Ordered& doc;
    const Ordered* sequences = nullptr;
    const Ordered* assets = nullptr;
    std::optional<std::string> slug;
    std::vector<DialogRef> dialogs;
    std::vector<size_t> plansPerSequence;
    std::vector<std::vector<size_t>> dialogsPerPlan;
    // (sequence, plan) indexes from 0 -> index in the flat list of the plan's first dialog
    std::map<std::pair<size_t, size_t>, size_t> firstFlat;
    // (sequence, plan, option), with sequence and plan counted from 1, unlike the keys of the maps
    // around it
    std::set<std::tuple<int64_t, int64_t, int64_t>> produced;
    std::map<std::pair<size_t, size_t>, std::map<int64_t, size_t>>
        planOptionNumbers;  // plan -> number -> dialog
    std::unordered_set<std::string> setVariables;
    std::multimap<std::string, std::string> readVariables;  // name -> first location reading it
    std::map<std::string, size_t> order;                    // location -> script order
    std::vector<LintFinding> findings;
};

}  // namespace

// The findings own their text, so they stay usable after the temporary linter and the document are
// gone.
std::vector<LintFinding> LintStory(const Json::Ordered& document) {
    return Linter(document).Run();
}

std::string FormatFinding(const LintFinding& finding) {
    return fmt::format("{}: {}: {}", finding.severity == LintFinding::Severity::Error ? "error" : "warning",
                       finding.location, finding.message);
}

}  // namespace Orvanta::Story
