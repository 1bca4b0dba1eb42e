/*
 * Plays a story document: it holds the player's position, variables and picks inside the document
 * itself and moves through the script as the player acts. Construction first brings the document
 * into a fixed shape, so that pointers into it can be kept. A player action then runs the
 * "onclick" actions of the element concerned and, unless they ended the chapter, steps to the next
 * dialog or a jump's target and parses it into the current state. ReplayHistory rebuilds the list
 * of past steps by tapping through the script again on a separate copy of the variables, and
 * continues its last run when nothing since has made that run stale. Variables and picks have
 * indexes beside the JSON that must change together with it.
 */
#include "story_engine/StoryParser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "json/Log.h"
#include "story_engine/StoryParserSupport.h"

namespace Orvanta::Story {
namespace {

using namespace ParserSupport;  // NOLINT(google-build-using-namespace): the parser's own readers

// Where a progress record stands: its sequence, plan and dialog numbers as they are written.
std::array<Ordered, 3> Position(const Ordered* progress) {
    // Returns copies of the raw values, so ReplayHistory can hold the position from before a step
    // against the one after it.
    return {MemberOrNull(progress, "sequence_num"), MemberOrNull(progress, "plan_num"),
            MemberOrNull(progress, "dialog_num")};
}

// Null covers each way of missing: no array, a negative index, an index past the end. The sign is
// tested before the cast, which would turn -1 into a huge unsigned number.
const Ordered* Element(const Ordered* array, int64_t index) {
    if (array == nullptr || !array->is_array() || index < 0 ||
        static_cast<uint64_t>(index) >= array->size()) {
        return nullptr;
    }
    return &(*array)[static_cast<size_t>(index)];
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty search text is found at every position without moving on, so the loop below would
    // not end.
    if (from.empty()) {
        return;
    }
    size_t pos = text.find(from);
    if (pos == std::string::npos) {
        return;
    }
    // The result is built in a second string and the search goes on behind each match in the old
    // one, so inserted text is not searched again, even when it contains the text being replaced.
    std::string out;
    out.reserve(text.size() + to.size());
    size_t last = 0;
    while (pos != std::string::npos) {
        out.append(text, last, pos - last);
        out.append(to);
        last = pos + from.size();
        pos = text.find(from, last);
    }
    out.append(text, last, std::string::npos);
    text = std::move(out);
}

// Variable names with brackets of their own defeat the reference scan in ReplaceInputsData, which
// then takes its slower path.
bool HasBrackets(std::string_view name) {
    return name.find_first_of("[]") != std::string_view::npos;
}

// Members of an ordered object by position (the object is a vector of pairs underneath).
using Members = Ordered::object_t::Container;
// Needs a value that is an object; NormalizeDocument makes sure of that for the variables before
// anything calls this.
Members& MembersOf(Ordered& object) {
    return object.get_ref<Ordered::object_t&>();
}

bool IsPositionValue(const Ordered& v) {
    return Json::AsInt64(v).has_value();
}

}  // namespace

namespace {
constexpr size_t kHashSeed = 0x9e3779b97f4a7c15ULL;

// Mixes the hash so far with shifted copies of itself, so the order of the values counts: sequence
// 1, plan 2 does not simply equal sequence 2, plan 1.
size_t CombineHash(size_t h, int64_t value) {
    return h ^ (std::hash<int64_t>{}(value) + kHashSeed + (h << 6) + (h >> 2));
}
}  // namespace

// A key without a chapter starts from the seed instead of a text hash, so records that name no
// chapter can be indexed as well.
size_t StoryParser::PlanKeyHash::operator()(const PlanKey& key) const {
    const size_t h = key.chapter ? std::hash<std::string>{}(*key.chapter) : kHashSeed;
    return CombineHash(CombineHash(h, key.sequence), key.plan);
}

size_t StoryParser::StepPositionHash::operator()(const StepPosition& at) const {
    return CombineHash(CombineHash(std::hash<int64_t>{}(at.sequence), at.plan), at.dialog);
}

// ---------------------------------------------------------------------------------------------------------
// Construction

StoryParser::StoryParser(Ordered data, StoryParserSettings parserSettings)
    : document(std::move(data)), settings(std::move(parserSettings)) {
    // Must come before Parse: it sets the pointers through which the position, the script and the
    // variables are read.
    NormalizeDocument();
    Parse();
}

// Repairs what it can and logs the rest, so that a damaged document still yields a playable, if
// empty, chapter. The steps are ordered: first all insertions, then the pointers, then the checks
// and indexes that read through them.
void StoryParser::NormalizeDocument() {
    if (!document.is_object()) {
        Log("Story document is not a JSON object; playing an empty chapter", LogType::Error);
        document = Ordered::object();
    }
    // Every member the parser writes into must exist before any pointer into the document is taken:
    // inserting a member into an object moves its other members.
    auto ensureObject = [](Ordered& parent, const char* key, const char* what, bool logMissing) -> Ordered& {
        auto it = parent.find(key);
        if (it == parent.end()) {
            if (logMissing) {
                Log(fmt::format("Story document has no {}", what), LogType::Error);
            }
            return parent[key] = Ordered::object();
        }
        if (!it->is_object()) {
            // Null and an empty array pass for an empty object without a message; other wrong
            // types are logged, and their content is dropped.
            if (!it->is_null() && !(it->is_array() && it->empty())) {
                Log(fmt::format("Story document: {} is not an object; it is ignored", what), LogType::Error);
            }
            *it = Ordered::object();
        }
        return *it;
    };
    ensureObject(document, "scenario", "\"scenario\"", true);
    ensureObject(document, "infos", "\"infos\"", true);
    ensureObject(document, "chapter", "\"chapter\"", true);
    ensureObject(document, "assets", "\"assets\"", false);
    // Taken only after the top-level members exist. Later insertions go into this object and move
    // its members, not the object itself.
    Ordered& userData = ensureObject(document["infos"], "userData", "\"infos\".\"userData\"", true);
    {
        auto it = userData.find("chapters");
        if (it == userData.end() || !it->is_array() || it->empty()) {
            Log("Story document has no progress record (\"infos\".\"userData\".\"chapters\"); starting at "
                "the "
                "first step",
                LogType::Error);
            // Sequence and plan count from 1 and the dialog from 0, so 1, 1, 0 is the first step
            // of the script.
            Ordered record = Ordered::object();
            record["sequence_num"] = 1;
            record["plan_num"] = 1;
            record["dialog_num"] = 0;
            userData["chapters"] = Ordered::array({std::move(record)});
        } else if (!(*it)[0].is_object()) {
            Log("Story document: the progress record is not an object; starting at the first step",
                LogType::Error);
            Ordered record = Ordered::object();
            record["sequence_num"] = 1;
            record["plan_num"] = 1;
            record["dialog_num"] = 0;
            (*it)[0] = std::move(record);
        }
    }
    {
        auto it = userData.find("choices");
        if (it == userData.end()) {
            userData["choices"] = Ordered::array();
        } else if (!it->is_array()) {
            if (!it->is_null()) {
                Log("Story document: \"choices\" is not an array; it is ignored", LogType::Error);
            }
            *it = Ordered::array();
        }
    }
    ensureObject(userData, "inputs", "\"infos\".\"userData\".\"inputs\"", false);

    // From here on no member is added to the document, to "infos" or to "userData", so these
    // pointers stay good while the parser edits the objects they point to.
    scenario = &document["scenario"];
    chapter = &document["chapter"];
    assets = &document["assets"];
    Ordered& user = document["infos"]["userData"];
    currentProgress = &user["chapters"][0];
    choices = &user["choices"];
    inputs = &user["inputs"];
    gameId = Json::ReadInt(user, "game_id");
    if (const Ordered* bar = Find(document, "topbar"); bar != nullptr && !bar->is_null()) {
        if (bar->is_object()) {
            topBar = bar;
        } else {
            Log("Story document: \"topbar\" is not an object; it is ignored", LogType::Error);
        }
    }

    if (Find(*scenario, "sequences") == nullptr) {
        Log("Story document: \"scenario\" has no \"sequences\"", LogType::Error);
    } else if (Sequences() == nullptr) {
        Log("Story document: \"scenario\".\"sequences\" is not an array", LogType::Error);
    }
    for (const char* key : {"sequence_num", "plan_num", "dialog_num"}) {
        const Ordered* v = Find(*currentProgress, key);
        // A missing dialog number is accepted silently, while sequence and plan must be present; a
        // member that is present must read as a number. The values are only reported here, not
        // changed.
        if (v == nullptr ? std::string_view(key) != "dialog_num" : !IsPositionValue(*v)) {
            Log(fmt::format("Story document: progress record member \"{}\" is {}", key,
                            v == nullptr ? "missing" : "not a number: " + Dump(*v)),
                LogType::Error);
        }
    }
    // Reported only; the value stays until AddInventory has to add to it and replaces it.
    if (const Ordered* inventory = Find(*inputs, "inventory");
        inventory != nullptr && !inventory->is_array()) {
        Log("Story document: the \"inventory\" variable is not an array: " + Dump(*inventory),
            LogType::Error);
    }
    // The indexes come last because they read the variables and the choices through the pointers
    // set above.
    RebuildInputIndex();
    RebuildChoiceIndex();
}

// Maps names to positions in the object's vector, not to pointers, because appending a variable
// may move the whole vector.
void StoryParser::RebuildInputIndex() {
    inputIndex.clear();
    inputNamesHaveBrackets = false;
    Members& object = MembersOf(*inputs);
    inputIndex.reserve(object.size());
    for (size_t i = 0; i < object.size(); ++i) {
        inputIndex.emplace(object[i].first, i);
        inputNamesHaveBrackets = inputNamesHaveBrackets || HasBrackets(object[i].first);
    }
}

void StoryParser::RebuildChoiceIndex() {
    choiceIndex.clear();
    for (const Ordered& record : *choices) {
        IndexChoiceRecord(record);
    }
}

// Files the option number under chapter, sequence and plan in the order of the records: picks 2
// and then 1 in the same plan give the list 2, 1. The dialog is not part of the key, as records do
// not name it.
void StoryParser::IndexChoiceRecord(const Ordered& record) {
    PlanKey key{Text(&record, "chapter"), Int(&record, "sequence"), Int(&record, "plan")};
    choiceIndex[std::move(key)].push_back(Int(&record, "choice"));
}

// ---------------------------------------------------------------------------------------------------------
// Position

std::optional<std::string> StoryParser::GetUsername() const {
    const Ordered* v = FindVariable("username");
    return v == nullptr ? std::nullopt : std::optional<std::string>(ValueText(*v));
}

int32_t StoryParser::GetChapterId() const {
    return Json::ReadInt(*chapter, "id");
}

std::optional<std::string> StoryParser::GetCurrentChapterSlug() const {
    return ReadText(*chapter, "slug");
}

bool StoryParser::IsChapterCompleted() const {
    // Only the number 1 marks the chapter as finished, the value ProcessChapterComplete writes.
    return ReadInt64(*currentProgress, "completed") == 1;
}

int64_t StoryParser::GetCurrentSequenceNumber() const {
    return ReadInt64(*currentProgress, "sequence_num");
}
int64_t StoryParser::GetCurrentPlanNumber() const {
    return ReadInt64(*currentProgress, "plan_num");
}
int64_t StoryParser::GetCurrentDialogNumber() const {
    return ReadInt64(*currentProgress, "dialog_num");
}

const Ordered* StoryParser::Sequences() const {
    return ArrayMember(scenario, "sequences");
}

const Ordered* StoryParser::GetCurrentSequence() const {
    // The stored number counts from 1 and the array from 0: 1 reads element 0, while a stored 0
    // gives -1, which Element answers with null.
    const Ordered* sequence = Element(Sequences(), SaturatingAdd(GetCurrentSequenceNumber(), -1));
    return sequence != nullptr && sequence->is_object() ? sequence : nullptr;
}

const Ordered* StoryParser::GetCurrentPlan() const {
    const Ordered* plan =
        Element(ArrayMember(GetCurrentSequence(), "plans"), SaturatingAdd(GetCurrentPlanNumber(), -1));
    return plan != nullptr && plan->is_object() ? plan : nullptr;
}

const Ordered* StoryParser::GetCurrentDialog() const {
    // The dialog number already counts from 0, so unlike sequence and plan it is used as it
    // stands.
    return Element(ArrayMember(GetCurrentPlan(), "dialogs"), GetCurrentDialogNumber());
}

// Reuses the constant lookup. Casting the const away is allowed because the parser's own document
// is not a constant object.
Ordered* StoryParser::CurrentDialogMutable() {
    return const_cast<Ordered*>(GetCurrentDialog());
}

// Counts the dialogs in front of a position in script order, or all of them without one. With
// plans of 4 and 5 dialogs in sequence 1, the position 1, 2, 3 gives 4 + 3 = 7.
int64_t StoryParser::CountDialogs(std::optional<StepPosition> before) const {
    int64_t count = 0;
    const Ordered* sequences = Sequences();
    for (size_t s = 0; sequences != nullptr && s < sequences->size(); ++s) {
        const auto sequenceNumber = static_cast<int64_t>(s) + 1;
        const Ordered* plans = ArrayMember(&(*sequences)[s], "plans");
        if (before && sequenceNumber > before->sequence) {
            break;
        }
        for (size_t p = 0; plans != nullptr && p < plans->size(); ++p) {
            const auto planNumber = static_cast<int64_t>(p) + 1;
            const Ordered* dialogs = ArrayMember(&(*plans)[p], "dialogs");
            const auto size = dialogs != nullptr ? static_cast<int64_t>(dialogs->size()) : 0;
            if (before && sequenceNumber == before->sequence && planNumber >= before->plan) {
                // The clamp keeps a saved dialog number past the end from counting more than the
                // plan holds, and a negative one from lowering the total.
                count += planNumber == before->plan ? std::clamp<int64_t>(before->dialog, 0, size) : 0;
                // Leaves the plan loop only; the sequence test above ends the outer loop on its
                // next round.
                break;
            }
            count += size;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------------
// Player actions

void StoryParser::ProcessTap(const OnComplete& onComplete) {
    const Ordered* display = ArrayMember(GetCurrentDialog(), "display");
    int result = ACTION_COMPLETED;
    if (display != nullptr && !display->empty()) {
        // The callback runs before the call returns, which is why it can capture a local variable
        // by reference and the result can be used on the next line.
        HandleDisplayActionsAll(&(*display)[0], [&](int r) { result = r; });
    }
    HandlePostActionResult(result, onComplete);
}

void StoryParser::ProcessInput(const std::string& value, const OnComplete& onComplete) {
    const Ordered* display = ArrayMember(GetCurrentDialog(), "display");
    int result = ACTION_COMPLETED;
    HandleDisplayActionsAll(display != nullptr && !display->empty() ? &(*display)[0] : nullptr,
                            [&](int r) { result = r; });
    // The answer is stored after the element's own actions, so it overwrites a "store" to the same
    // variable, and it is dropped when those actions ended the chapter.
    if (result == ACTION_COMPLETED) {
        // Has to be read before HandlePostActionResult, which parses the next step into the
        // current state.
        if (currentState.inputVariableName) {
            SetVariable(*currentState.inputVariableName, Ordered(value));
        } else {
            Log("The text prompt names no variable; the answer is not stored", LogType::Warning);
        }
    }
    HandlePostActionResult(result, onComplete);
}

const Ordered* StoryParser::FindOption(int64_t choice) const {
    const Ordered* display = ArrayMember(GetCurrentDialog(), "display");
    if (display == nullptr) {
        Log("WARNING : We tried to process choice on empty dialog", LogType::Log);
        return nullptr;
    }
    // The first element with the number wins when a dialog carries it twice.
    auto it = std::find_if(display->begin(), display->end(),
                           [&](const Ordered& element) { return Int(&element, "choice") == choice; });
    if (it == display->end()) {
        Log(fmt::format("WARNING : Choice {} choice do not exist in this dialog", choice), LogType::Log);
        return nullptr;
    }
    return &*it;
}

void StoryParser::ProcessChoice(int64_t choice, const OnComplete& onComplete) {
    const Ordered* option = FindOption(choice);
    // An unknown option leaves position, picks and variables as they are, and the completion
    // callback is not called.
    if (option == nullptr) {
        return;
    }
    // Recorded before the actions run, because the record takes its sequence and plan from the
    // current position and a "goto" would already have moved it.
    AddChoice(choice);
    int result = ACTION_COMPLETED;
    HandleDisplayActionsAll(option, [&](int r) { result = r; });
    HandlePostActionResult(result, onComplete);
}

void StoryParser::ProcessInventory(int64_t choice, const OnComplete& onComplete) {
    const Ordered* option = FindOption(choice);
    if (option == nullptr) {
        return;
    }
    // Unlike ProcessChoice this writes no choice record; the pick is remembered only as an item in
    // the inventory.
    std::optional<std::string> item = Text(option, "value");
    int result = ACTION_COMPLETED;
    HandleDisplayActionsAll(option, [&](int r) { result = r; });
    // Added after the actions, so an action that sets the inventory does not wipe the new item,
    // and added even when they ended the chapter.
    if (item) {
        AddInventory(*item);
    } else {
        Log(fmt::format("Item option {} has no \"value\"; nothing is added to the inventory", choice),
            LogType::Warning);
    }
    HandlePostActionResult(result, onComplete);
}

void StoryParser::ProcessWear(const Ordered& assetData, const OnComplete& onComplete) {
    // Tells CanContinueReplay that the catalogue may have changed, so the next replay starts
    // afresh.
    ++liveWearCount;
    // Only members of the expected type are taken over; otherwise the old look stays in the
    // catalogue.
    if (const Ordered* avatar = ObjectMember(&assetData, "avatar")) {
        (*assets)["avatar"] = *avatar;
    }
    if (const Ordered* boyfriends = ArrayMember(&assetData, "boyfriends")) {
        (*assets)["boyfriends"] = *boyfriends;
    }
    HandlePostActionResult(ACTION_COMPLETED, onComplete);
}

// ---------------------------------------------------------------------------------------------------------
// Script actions

void StoryParser::HandleDisplayActionsAll(const Ordered* display, const OnActionResult& onComplete) {
    const Ordered* onclick = display == nullptr ? nullptr : Find(*display, "onclick");
    if (onclick != nullptr && !onclick->is_array() && !onclick->is_null()) {
        Log("Display element: \"onclick\" is not an array; it is ignored", LogType::Error);
        onclick = nullptr;
    }
    if (onclick == nullptr || onclick->empty()) {
        onComplete(ACTION_COMPLETED);
        return;
    }
    int combined = ACTION_COMPLETED;
    for (const Ordered& action : *onclick) {
        HandleDisplayAction(action, [&](int result) {
            // The first result other than completed sticks. With "end" followed by "store" both
            // actions run, but the second cannot turn the chapter's end back into a normal step.
            if (combined == ACTION_COMPLETED) {
                combined = result;
            }
        });
    }
    onComplete(combined);
}

// An element without an action name, an unknown action and an "end" of something other than the
// chapter do not call back, so the caller's combined result stays as it was.
void StoryParser::HandleDisplayAction(const Ordered& onclickObject, const OnActionResult& onComplete) {
    std::optional<std::string> action = Text(&onclickObject, "action");
    if (!action) {
        return;
    }
    const Ordered* params = Find(onclickObject, "params");
    if (*action == "store") {
        ProcessStore(params);
        onComplete(ACTION_COMPLETED);
    } else if (*action == "goto") {
        ProcessGoTo(params);
        onComplete(ACTION_COMPLETED);
    } else if (*action == "end") {
        if (Equals(Text(params, "value"), "chapter")) {
            ProcessChapterComplete();
            onComplete(ACTION_CHAPTER_ENDED);
        }
    }
}

// When the chapter has ended, the position stays on its last dialog and nothing is parsed, but the
// callback still runs. The callback may be empty: the replay passes none.
void StoryParser::HandlePostActionResult(int result, const OnComplete& onComplete) {
    if (result == ACTION_COMPLETED) {
        ProgressToNextDialog();
        Parse();
    }
    if (onComplete) {
        onComplete();
    }
}

void StoryParser::ProcessStore(const Ordered* parameters) {
    std::optional<std::string> kind = Text(parameters, "action");
    if (!kind) {
        return;
    }
    std::optional<std::string> key = Text(parameters, "key");
    if (!key) {
        // Only the three known actions are worth a warning; an unknown one would have had no
        // effect even with a key.
        if (*kind == "set" || *kind == "increment" || *kind == "decrement") {
            Log(fmt::format("\"store\" action \"{}\" names no \"key\"; it is ignored", *kind),
                LogType::Warning);
        }
        return;
    }
    if (*kind == "set") {
        // "set" stores text, while the other two store a number.
        SetVariable(*key, Ordered(Text(parameters, "value").value_or("")));
    } else if (*kind == "increment") {
        // A variable that does not exist yet counts as 0, so a first increment by 3 stores 3.
        SetVariable(*key, Ordered(SaturatingAdd(VariableAsInt(*key), Int(parameters, "value"))));
    } else if (*kind == "decrement") {
        int64_t amount = Int(parameters, "value");
        // The smallest 64-bit value has no positive counterpart and negating it would overflow, so
        // the largest value takes its place.
        int64_t negated =
            amount == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -amount;
        SetVariable(*key, Ordered(SaturatingAdd(VariableAsInt(*key), negated)));
    }
}

// Moves the position itself and raises a flag, so that the step made after the actions does not
// move it a second time.
void StoryParser::ProcessGoTo(const Ordered* parameters) {
    // Counted before the chapter is compared, so even an ignored jump makes the next replay start
    // over. Jumps made by the replay itself are left out, or it would invalidate its own result.
    if (!replayRunning) {
        ++liveGotoCount;
    }
    std::optional<std::string> target = Text(parameters, "chapter");
    std::optional<std::string> slug = GetCurrentChapterSlug();
    // The position and the flag stay untouched here, so play goes on with the next dialog in the
    // script.
    if (!target || !slug || *target != *slug) {
        Log("We need to change the chapter", LogType::Log);
        return;
    }
    auto positionValue = [&](const char* key) -> Ordered {
        const Ordered& v = MemberOrNull(parameters, key);
        if (v.is_number() || v.is_string()) {
            return v;
        }
        Log(fmt::format("\"goto\" action has no usable \"{}\"; 0 is used", key), LogType::Error);
        return Ordered(0);
    };
    Ordered sequence = positionValue("sequence");
    Ordered plan = positionValue("plan");
    // Both comparisons must come before the new values are moved into the record. They go through
    // the text form because a position may be written as a number or as a string.
    if (Json::AsText(MemberOrNull(currentProgress, "sequence_num")) != Json::AsText(sequence)) {
        isCurrentSequenceChanged = true;
    }
    if (Json::AsText(MemberOrNull(currentProgress, "plan_num")) != Json::AsText(plan)) {
        isCurrentPlanChanged = true;
    }
    (*currentProgress)["sequence_num"] = std::move(sequence);
    (*currentProgress)["plan_num"] = std::move(plan);
    (*currentProgress)["dialog_num"] = 0;
    std::optional<std::string> actor = Text(parameters, "actor");
    // The lookup goes through the new position, so the record has to be updated first.
    if (const Ordered* dialogs = ArrayMember(GetCurrentPlan(), "dialogs"); dialogs != nullptr && actor) {
        int64_t index = 0;
        // Runs to the end of the plan, so the last dialog of the type wins: types a, b, a with
        // actor a give dialog 2. Without a match the jump stays on dialog 0.
        for (const Ordered& dialog : *dialogs) {
            if (Equals(Text(&dialog, "type"), *actor)) {
                (*currentProgress)["dialog_num"] = index;
            }
            ++index;
        }
    }
    // Taken back by ProgressToNextDialog, which then leaves the position as set here.
    isCurrentStateIsGoto = true;
}

void StoryParser::ProcessChapterComplete() {
    (*currentProgress)["completed"] = 1;
}

void StoryParser::AddChoice(int64_t value) {
    Ordered record = Ordered::object();
    std::optional<std::string> slug = GetCurrentChapterSlug();
    record["chapter"] = slug ? Ordered(*slug) : Ordered();
    record["sequence"] = GetCurrentSequenceNumber();
    record["plan"] = GetCurrentPlanNumber();
    record["choice"] = value;
    // Indexed first, because the next line moves the record away. Index and array have to grow
    // together, or a pick would be saved but not found by lookups.
    IndexChoiceRecord(record);
    choices->push_back(std::move(record));
}

void StoryParser::AddInventory(const std::string& val) {
    // The counter is only compared for equality, so it does not matter that SetVariable counts the
    // same edit again on the path below.
    if (!replayRunning) {
        ++liveVariableEdits;
    }
    auto it = inputIndex.find(std::string_view("inventory"));
    if (it == inputIndex.end()) {
        SetVariable("inventory", Ordered::array({val}));
        return;
    }
    Ordered& inventory = MembersOf(*inputs)[it->second].second;
    if (inventory.is_array()) {
        inventory.push_back(val);
        return;
    }
    // A single item name kept as text is carried over; any other value cannot hold item names.
    Ordered items = Ordered::array();
    // With "hat" stored as plain text, adding "coat" gives the list "hat", "coat"; a null simply
    // starts a new list.
    if (inventory.is_string()) {
        items.push_back(inventory);
    } else if (!inventory.is_null()) {
        Log("The \"inventory\" variable is not an array and is replaced: " + Dump(inventory), LogType::Error);
    }
    items.push_back(val);
    // Done last, since the old value is still read while the new list is built.
    inventory = std::move(items);
}

// Tries the next dialog, then the first dialog of the next plan, then the first plan of the next
// sequence, and sets the change flags to match. After dialog 2 of a plan with 3 dialogs comes
// dialog 0 of the next plan.
void StoryParser::ProgressToNextDialog() {
    // A jump has already placed the position and set the change flags, so both are kept; the flag
    // serves for one step only.
    if (isCurrentStateIsGoto) {
        isCurrentStateIsGoto = false;
        return;
    }
    isCurrentSequenceChanged = false;
    isCurrentPlanChanged = false;
    Ordered& progress = *currentProgress;
    // Written first and tested afterwards, because the existence checks read the position from the
    // record.
    progress["dialog_num"] = SaturatingAdd(GetCurrentDialogNumber(), 1);
    if (IsExistCurrentDialog()) {
        return;
    }
    progress["dialog_num"] = 0;
    progress["plan_num"] = SaturatingAdd(GetCurrentPlanNumber(), 1);
    isCurrentPlanChanged = true;
    if (IsExistCurrentPlan()) {
        return;
    }
    progress["plan_num"] = 1;
    progress["sequence_num"] = SaturatingAdd(GetCurrentSequenceNumber(), 1);
    isCurrentSequenceChanged = true;
    if (IsExistCurrentSequence()) {
        return;
    }
    // The position is left one past the last sequence, which is how the replay notices that it ran
    // off the script.
    if (settings.enabledModeForceCompleted) {
        progress["completed"] = 1;
    }
    static constexpr std::string_view message = "Out of plans/sequences, no end action encountered";
    Log(message, LogType::Error);
    Report(std::string(message) + "\n\n" + Dump(progress));
}

// ---------------------------------------------------------------------------------------------------------
// History replay and saved state

StoryParser::StepPosition StoryParser::PositionOf(const Ordered& progress) {
    return {ReadInt64(progress, "sequence_num"), ReadInt64(progress, "plan_num"),
            ReadInt64(progress, "dialog_num")};
}

// Guards the replay against scripts that loop. A positive setting wins; otherwise it is four times
// the number of dialogs but at least 1000, so 200 dialogs give 1000 and 600 give 2400. The
// computed value is kept, with 0 meaning not computed yet.
int64_t StoryParser::HistoryStepLimit() {
    if (settings.historyStepLimit > 0) {
        return settings.historyStepLimit;
    }
    if (historyStepLimit == 0) {
        historyStepLimit = std::max<int64_t>(1000, 4 * CountDialogs());
    }
    return historyStepLimit;
}

namespace {
uint64_t NewHistoryGeneration() {
    // Shared by all parsers, so two histories do not get the same number even when they come from
    // different parsers. The first number handed out is 1.
    static uint64_t last = 0;  // main thread only, like the parser
    return ++last;
}
}  // namespace

// Decides whether the kept list of steps is still a true beginning of the history. Any doubt
// answers no, which costs a full replay but gives no wrong list.
bool StoryParser::CanContinueReplay(const Ordered& start) const {
    // The start record is the saved progress with its position reset, so a difference there means
    // that another member, such as "completed", has changed. Fewer choices than before mean that
    // records were taken away.
    if (!replay.valid || replay.gotoCount != liveGotoCount || replay.wearCount != liveWearCount ||
        choices->size() < replay.choiceCount || start != replay.startProgress ||
        replay.variableEdits != liveVariableEdits) {
        return false;
    }
    // The live position only moves forward between two "goto"s. It reads no step the replay has already
    // read unless the replay had been past the stop before (a loop in the script).
    const StepPosition live = PositionOf(*currentProgress);
    // With the stop at 1, 2, 3 and the furthest step read at 1, 2, 2, a live position of 1, 2, 5
    // continues and 1, 2, 1 does not. Had the replay once been beyond the stop, even 1, 2, 5 would
    // start over.
    if (live != replay.stop && (live < replay.stop || !(replay.furthest < replay.stop))) {
        return false;
    }
    // A choice record only changes a replayed step that looked for a pick of its plan and found none (a
    // condition that failed removed its element for good; a pick found narrowed the dialog for good).
    for (size_t i = replay.choiceCount; i < choices->size(); ++i) {
        const Ordered& record = (*choices)[i];
        if (replay.missedPicks.contains(
                PlanKey{Text(&record, "chapter"), Int(&record, "sequence"), Int(&record, "plan")})) {
            return false;
        }
    }
    return true;
}

// Resets everything a continued replay relies on and notes the live counters to compare with next
// time.
void StoryParser::StartReplay(Ordered start) {
    // Stays false until the replay has reached its target, so a run that fails is not continued.
    replay.valid = false;
    // A new number marks the list as rebuilt; a continued replay keeps the number, as it only
    // appends.
    replay.generation = NewHistoryGeneration();
    replay.states.clear();
    replay.startProgress = std::move(start);
    replay.variableEdits = liveVariableEdits;
    replay.gotoCount = liveGotoCount;
    replay.wearCount = liveWearCount;
    // The copy and its index belong together, as the index holds positions within this very
    // object.
    replay.inputs = *inputs;
    replay.inputIndex = inputIndex;
    replay.inputNamesHaveBrackets = inputNamesHaveBrackets;
    replay.furthest = {};
    replay.missedPicks.clear();
    replay.missedPicksOfReading.clear();
}

// Remembers the circumstances in which a step is read, so that a continued replay can read the
// same step again under the same ones.
void StoryParser::NoteReplayReading() {
    replay.readingProgress = *currentProgress;
    replay.readingSequenceChanged = isCurrentSequenceChanged;
    replay.readingPlanChanged = isCurrentPlanChanged;
    replay.readingGoto = isCurrentStateIsGoto;
    replay.readingInHistoryMode = isHistoryParsing;
    replay.missedPicksOfReading.clear();
}

// Misses are kept per reading at first. They join the lasting set only when the replay passes the
// step, because the step it stops at is read again anyway and may then use a newer pick.
void StoryParser::NoteChoiceLookupMiss(const PlanKey& key) {
    if (replayRunning) {
        replay.missedPicksOfReading.push_back(key);
    }
}

// Exchanges the contents and not the pointer, so code that reads the variables needs no change.
// The three parts go together, and a second call undoes the first.
void StoryParser::SwapReplayVariables() {
    std::swap(*inputs, replay.inputs);
    std::swap(inputIndex, replay.inputIndex);
    std::swap(inputNamesHaveBrackets, replay.inputNamesHaveBrackets);
}

// Works on the live position, flags and variables in place, so each of them is saved or swapped
// first and put back before returning. The reference returned is to the kept list, which the next
// call may extend or clear.
const std::vector<StoryViewState>& StoryParser::ReplayHistory() {
    const Ordered saved = *currentProgress;
    const StepPosition target = PositionOf(saved);
    const bool savedSequenceChanged = isCurrentSequenceChanged;
    const bool savedPlanChanged = isCurrentPlanChanged;
    const bool savedGoto = isCurrentStateIsGoto;

    Ordered start = saved;
    start["sequence_num"] = 1;
    start["plan_num"] = 1;
    start["dialog_num"] = 0;
    const bool continuing = CanContinueReplay(start);
    if (!continuing) {
        StartReplay(std::move(start));
        // Room for the steps up to the saved one in the script's order (jumps make it more or fewer) and half
        // as many again for the steps the player takes next: the list is not moved again and again as it
        // grows, nor at the very next step.
        const auto expected = static_cast<size_t>(std::min(CountDialogs(target), HistoryStepLimit()));
        // For 30 earlier dialogs this reserves 30 + 15 + 16 = 61 entries; the step limit caps the
        // first figure.
        replay.states.reserve(expected + expected / 2 + 16);
    }
    // Updated only after CanContinueReplay has used the old count to find the newer records.
    replay.choiceCount = choices->size();
    // The replay runs the script's actions again on its own copy of the variables; what it writes is not
    // the player's progress, which is put back at the end.
    SwapReplayVariables();
    // Keeps the counters of live edits and jumps still while the script's actions run again.
    replayRunning = true;
    if (continuing) {
        // The step it stopped at is read again: the live steps since may have edited its dialog, and a new
        // choice record may pick its answer.
        *currentProgress = replay.readingProgress;
        isCurrentSequenceChanged = replay.readingSequenceChanged;
        isCurrentPlanChanged = replay.readingPlanChanged;
        isCurrentStateIsGoto = replay.readingGoto;
        // The first step of a fresh run is read before history mode is switched on below and the
        // later ones after it, so the mode has to be restored for an equal reading.
        isHistoryParsing = replay.readingInHistoryMode;
    } else {
        *currentProgress = replay.startProgress;
        isCurrentStateIsGoto = false;
    }
    Parse();

    const int64_t limit = HistoryStepLimit();
    std::vector<StoryViewState>& history = replay.states;
    isHistoryParsing = true;
    std::string failure;
    // Compares numbers, so the loop ends even if a jump wrote the position in another form than
    // the saved record. When the first step is the target, the loop does not run at all.
    while (PositionOf(*currentProgress) != target) {
        if (!IsExistCurrentSequence()) {
            failure = "the replay ran past the end of the script";
            break;
        }
        // Counts the steps kept from earlier runs too, so continuing does not stretch the limit.
        if (static_cast<int64_t>(history.size()) >= limit) {
            failure = fmt::format("it was not reached within {} steps", limit);
            break;
        }
        // Taken before the tap to detect a step that stays where it is and would otherwise repeat
        // up to the limit.
        const std::array<Ordered, 3> before = Position(currentProgress);
        replay.furthest = std::max(replay.furthest, PositionOf(*currentProgress));
        replay.missedPicks.insert(replay.missedPicksOfReading.begin(), replay.missedPicksOfReading.end());
        // The tap reads the step's dialog, never the state made from it: the state can move to the list.
        history.push_back(std::move(currentState));
        // A tap suffices for past choices as well: the dialog has been narrowed to the element
        // picked, so the first element is the right one. The tap also parses the next step into
        // the current state.
        ProcessTap(nullptr);
        if (before == Position(currentProgress) && PositionOf(*currentProgress) != target) {
            failure = "a step does not move on (an \"end\" action or a jump to itself)";
            break;
        }
    }
    isHistoryParsing = false;
    replayRunning = false;
    replay.valid = failure.empty();
    // Must be read before the player's own position is put back below.
    replay.stop = PositionOf(*currentProgress);

    // The replay reads a past pick by narrowing its dialog to the element picked; every dialog goes back to
    // what it held before, so that the saved step shows its options and a step read again later in play
    // (a jump back) is read as written. The last change is undone first.
    for (auto edit = replayEdits.rbegin(); edit != replayEdits.rend(); ++edit) {
        (*edit->dialog)["display"] = std::move(edit->display);
    }
    replayEdits.clear();

    if (!failure.empty()) {
        Log(fmt::format(
                "History replay stopped after {} steps: the saved position (sequence {}, plan {}, dialog "
                "{}) cannot be reached, {}",
                history.size(), Dump(MemberOrNull(&saved, "sequence_num")),
                Dump(MemberOrNull(&saved, "plan_num")), Dump(MemberOrNull(&saved, "dialog_num")), failure),
            LogType::Error);
    }
    // Only after the swap do the variables hold the player's values again, so it has to come
    // before the final Parse.
    SwapReplayVariables();
    *currentProgress = saved;
    isCurrentSequenceChanged = savedSequenceChanged;
    isCurrentPlanChanged = savedPlanChanged;
    isCurrentStateIsGoto = savedGoto;
    // An empty list without a failure means that the step parsed above was the saved one, so the
    // current state already fits. Otherwise the saved step is read again, now with the player's
    // variables and the restored options.
    if (!history.empty() || !failure.empty()) {
        Parse();
    }
    return history;
}

// Writes the members NormalizeDocument reads from "userData" under the same names, with the one
// progress record in use as the only entry of "chapters".
std::string StoryParser::BuildSavedJson(int leave) const {
    std::string out = "{\"data\":{\"game_id\":";
    out += std::to_string(gameId);
    out += ",\"inputs\":";
    out += Dump(*inputs);
    out += ",\"choices\":";
    out += Dump(*choices);
    out += ",\"chapters\":[";
    out += Dump(*currentProgress);
    out += "]},\"leave\":";
    out += std::to_string(leave);
    out += '}';
    return out;
}

void StoryParser::Log(std::string_view message, LogType logType) {
    switch (logType) {
        case LogType::Log:
            // Written with its namespace because inside this class the plain name Log means the
            // method itself.
            Orvanta::Log::Info(message);
            break;
        case LogType::Warning:
            Orvanta::Log::Warning(message);
            break;
        case LogType::Error:
            Orvanta::Log::Error(message);
            break;
    }
}

void StoryParser::Report(const std::string& message) const {
    // The reporter is optional; without one the message goes to the log only, where the caller
    // writes it.
    if (settings.reporter) {
        settings.reporter(message);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Variables

const Ordered* StoryParser::FindVariable(std::string_view name) const {
    auto it = inputIndex.find(name);
    if (it == inputIndex.end()) {
        return nullptr;
    }
    return &MembersOf(*inputs)[it->second].second;
}

void StoryParser::SetVariable(const std::string& name, Ordered value) {
    // During a replay the writes go to the swapped-in copy and must not count as the player's
    // edits.
    if (!replayRunning) {
        ++liveVariableEdits;
    }
    Members& object = MembersOf(*inputs);
    auto it = inputIndex.find(std::string_view(name));
    if (it != inputIndex.end()) {
        // An existing variable keeps its place, so the index stays right and the order of
        // replacement in texts does not change.
        object[it->second].second = std::move(value);
        return;
    }
    // Appended past the object's own interface, so the index entry for the last position has to
    // follow at once.
    object.emplace_back(name, std::move(value));
    inputIndex.emplace(name, object.size() - 1);
    inputNamesHaveBrackets = inputNamesHaveBrackets || HasBrackets(name);
}

// A variable that is absent or does not read as a number counts as 0.
int64_t StoryParser::VariableAsInt(std::string_view name) const {
    const Ordered* v = FindVariable(name);
    return v == nullptr ? 0 : Json::AsInt64(*v).value_or(0);
}

// Text comes out without quotes and null as nothing; other values appear as JSON, so the number 7
// reads 7 and a list shows its brackets.
std::string StoryParser::ValueText(const Ordered& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null()) {
        return {};
    }
    return Dump(value);
}

std::optional<std::string> StoryParser::ReplaceInputsData(const std::optional<std::string>& value) const {
    if (!value || value->find('[') == std::string::npos) {
        return value;
    }
    std::string text = *value;
    const Members& object = MembersOf(*inputs);
    // The scan below splits references at brackets and cannot recognise a name that contains one,
    // so each variable is tried in turn instead.
    if (inputNamesHaveBrackets) {
        for (const auto& [name, v] : object) {
            ReplaceAll(text, "[" + name + "]", ValueText(v));
        }
        return text;
    }
    // Same result as replacing every variable in order, but only the variables the text refers to are
    // visited: repeatedly take the earliest variable (after the last one applied) whose reference occurs.
    size_t next = 0;
    while (next < object.size()) {
        size_t best = std::string::npos;
        // Each round scans the text from the start, because the value just put in may have brought
        // new references.
        for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
            size_t close = text.find(']', open + 1);
            if (close == std::string::npos) {
                break;
            }
            std::string_view name = std::string_view(text).substr(open + 1, close - open - 1);
            if (name.find('[') != std::string_view::npos) {
                continue;
            }
            auto it = inputIndex.find(name);
            // Accepting only positions from the next one on applies a variable at most once, so a
            // value that refers to itself cannot loop. With a = "[b]" stored before b = "x", "[a]"
            // becomes "x"; with b stored first it stays "[b]".
            if (it != inputIndex.end() && it->second >= next && it->second < best) {
                best = it->second;
            }
        }
        if (best == std::string::npos) {
            break;
        }
        ReplaceAll(text, "[" + object[best].first + "]", ValueText(object[best].second));
        next = best + 1;
    }
    return text;
}

}  // namespace Orvanta::Story
