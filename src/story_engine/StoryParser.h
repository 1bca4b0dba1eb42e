#pragma once
// The interpreter of one chapter. The parser owns the story document for the chapter's life and edits it in
// place: the position, choices and variables of the player are written back into the document's own
// objects, and a dialog's "display" member is replaced by its filtered form whenever the dialog is read.
//
// Everything is synchronous. Every Process* operation calls its completion before it returns, or not at all
// when it refuses the step (a refusal is only logged). The parser never throws on a document of the wrong
// shape: what it cannot read yields empty fields and an error in the log.
//
// Not shared: one instance per chapter, on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "json/Json.h"
#include "story_engine/StoryViewState.h"

namespace Orvanta::Story {

// Receives the text of an error report (the client sends it to error reporting).
using ErrorReporter = std::function<void(const std::string& message)>;

struct StoryParserSettings {
    ErrorReporter reporter;                 // may be empty: reports are then only logged
    bool enabledModeForceCompleted = true;  // running out of sequences marks the chapter completed
    bool enabledModeSkipEmptyDialog =
        true;  // "me", "narrative" and "actor" dialogs without elements pass over
    // Most taps a history replay makes before it gives up on reaching the saved position; 0 chooses a bound
    // from the size of the script (four taps per dialog, at least 1,000).
    int64_t historyStepLimit = 0;
};

class StoryParser {
public:
    static constexpr int ACTION_COMPLETED = 0;
    static constexpr int ACTION_CHAPTER_ENDED = 1;

    enum class LogType { Log = 0, Warning = 1, Error = 2 };

    using OnComplete = std::function<void()>;
    using OnActionResult = std::function<void(int)>;

    explicit StoryParser(Json::Ordered data, StoryParserSettings settings = {});

    StoryParser(const StoryParser&) = delete;
    StoryParser& operator=(const StoryParser&) = delete;

    // --- position and state ---
    void Parse();
    const StoryViewState& GetCurrentState() const { return currentState; }
    std::optional<std::string> GetUsername() const;
    int32_t GetGameId() const { return gameId; }
    int32_t GetChapterId() const;
    std::optional<std::string> GetCurrentChapterSlug() const;
    bool IsChapterCompleted() const;
    int64_t GetCurrentSequenceNumber() const;
    int64_t GetCurrentSequenceIndex() const { return GetCurrentSequenceNumber(); }
    int64_t GetCurrentPlanNumber() const;
    int64_t GetCurrentPlanIndex() const { return GetCurrentPlanNumber(); }
    int64_t GetCurrentDialogNumber() const;
    const Json::Ordered* GetCurrentSequence() const;
    const Json::Ordered* GetCurrentPlan() const;
    const Json::Ordered* GetCurrentDialog() const;
    bool IsExistCurrentSequence() const { return GetCurrentSequence() != nullptr; }
    bool IsExistCurrentPlan() const { return GetCurrentPlan() != nullptr; }
    bool IsExistCurrentDialog() const { return GetCurrentDialog() != nullptr; }
    bool HasChangedSequence() const { return isCurrentSequenceChanged; }
    bool HasChangedPlan() const { return isCurrentPlanChanged; }
    // The progress record as stored (numbers or texts, members the client does not know included).
    const Json::Ordered& GetCurrentProgress() const { return *currentProgress; }
    const Json::Ordered& GetInputs() const { return *inputs; }
    const Json::Ordered& GetChoices() const { return *choices; }
    const Json::Ordered& GetAssets() const { return *assets; }
    // The whole document as the parser holds it (script edits included).
    const Json::Ordered& GetDocument() const { return document; }

    // --- player actions ---
    void ProcessTap(const OnComplete& onComplete);
    void ProcessInput(const std::string& value, const OnComplete& onComplete);
    void ProcessChoice(int64_t choice, const OnComplete& onComplete);
    void ProcessInventory(int64_t choice, const OnComplete& onComplete);
    void ProcessWear(const Json::Ordered& assetData, const OnComplete& onComplete);

    // --- script actions ---
    void HandleDisplayActionsAll(const Json::Ordered* display, const OnActionResult& onComplete);
    void HandleDisplayAction(const Json::Ordered& onclickObject, const OnActionResult& onComplete);
    void HandlePostActionResult(int result, const OnComplete& onComplete);
    void ProcessStore(const Json::Ordered* parameters);
    void ProcessGoTo(const Json::Ordered* parameters);
    void ProcessChapterComplete();
    void AddChoice(int64_t value);
    void AddInventory(const std::string& val);
    void ProgressToNextDialog();

    // Replays the chapter from its start up to the saved position and returns the states of every step
    // before it, in playing order. A saved position the replay cannot reach (the progress record does not
    // match the script or the choices, a loop, a step that never moves on) ends the replay with an error in
    // the log; the states replayed so far are returned. Either way the progress record and the story
    // variables are left as they were before the replay.
    //
    // The replay is kept between calls: when the player has only moved on since the last call, the replay
    // goes on from where it stopped instead of starting again, and gives the same states a replay from the
    // start would. It starts again on anything that could change what the steps already replayed show:
    // a change of the variables or of the progress record to start from, a "goto" or an outfit since, a new
    // choice record for a pick the replay could not find, or a replay that failed.
    std::vector<StoryViewState> FetchHistory() { return ReplayHistory(); }
    // The same replay without a copy: the list stays valid until the next replay or the parser's end.
    const std::vector<StoryViewState>& ReplayHistory();
    // Names the list the last replay returned. Within one generation a later replay only appends states,
    // so what an earlier call of the same generation returned is the start of the list; a replay from the
    // start takes a new generation (never used by any other parser either).
    uint64_t HistoryGeneration() const { return replay.generation; }
    // Whether the last replay reached the saved position.
    bool LastReplayReached() const { return replay.valid; }

    // The saved-state document {"data": {"game_id", "inputs", "choices", "chapters": [progress]}, "leave"}.
    std::string BuildSavedJson(int leave) const;

    static void Log(std::string_view message, LogType logType);

    // --- scene elements ---
    void ParsePlanMode();
    void ParseSceneElements();
    void ParseBackground();
    void ParseTopBar();
    void ApplyFiltersOnDialog(Json::Ordered& dialog);
    // Before the current dialog's display is changed otherwise: keeps it when it is the one as written.
    void KeepWrittenDisplay(const Json::Ordered& display);
    bool IsChoiceValidateCondition(const Json::Ordered& parameters) const;
    bool IsCompareValidate(const Json::Ordered& parameters) const;
    Json::Ordered* FilterDialogWithSelectedChoice(Json::Ordered& dialog);
    void ParseElementNarrative(const Json::Ordered& dialog);
    void ParseElementActor(const Json::Ordered& dialog);
    void ParseElementVoice(const Json::Ordered& dialog);
    void ParseElementMe(const Json::Ordered& dialog);
    void ParseElementInput(const Json::Ordered& input);
    void ParseElementChoices(const Json::Ordered& displays);
    void ParseElementWears(const Json::Ordered& displays);
    void ParseElementImage(const Json::Ordered& dialog);
    void ParseElementSound(const Json::Ordered& dialog);
    void ParseElementVideo(const Json::Ordered& dialog);
    void ParseElementVibrate(const Json::Ordered& media);
    void ParseElementShake(const Json::Ordered& media);
    void ParseCustomizableActor(const Json::Ordered& dialog, const std::optional<std::string>& name);
    std::optional<std::string> ReplaceInputsData(const std::optional<std::string>& value) const;

    // --- catalogue look-ups ---
    static std::optional<std::string> GetActorName(const Json::Ordered& dialog);
    std::optional<std::string> GetActorImage(const Json::Ordered& dialog) const;
    std::optional<std::string> GetActorImage(const std::optional<std::string>& title,
                                             std::string_view variant) const;
    std::optional<std::string> GetActorPhone(const std::optional<std::string>& title) const;
    std::optional<std::string> GetBackgroundImage(const Json::Ordered& sequence) const;
    std::optional<std::string> GetObjectImage(const Json::Ordered& item) const;
    std::optional<std::string> GetAssetImage(std::string_view assetType, const std::optional<std::string>& id,
                                             const std::optional<std::string>& variant,
                                             std::string_view variantFallback, std::string_view key) const;
    std::optional<std::vector<std::string>> GetAvatarImage(const std::string& emotion,
                                                           const std::string& appearance) const;
    std::vector<std::string> GetAllImageAssets() const;

    // Text form of a story variable: a text as is, a number in decimal, anything else as its JSON text.
    static std::string ValueText(const Json::Ordered& value);

    // What a display element costs: the sum of the values of its "purchase" actions.
    static int64_t ElementPrice(const Json::Ordered* element);

private:
    struct PlanKey {
        std::optional<std::string> chapter;
        int64_t sequence = 0;
        int64_t plan = 0;
        bool operator==(const PlanKey&) const = default;
    };
    struct PlanKeyHash {
        size_t operator()(const PlanKey& key) const;
    };
    // A position as the replay compares it: sequence, plan and dialog numbers read as whole numbers.
    struct StepPosition {
        int64_t sequence = 0;
        int64_t plan = 0;
        int64_t dialog = 0;
        bool operator==(const StepPosition&) const = default;
        bool operator<(const StepPosition& other) const {
            return std::tie(sequence, plan, dialog) < std::tie(other.sequence, other.plan, other.dialog);
        }
    };
    struct StepPositionHash {
        size_t operator()(const StepPosition& at) const;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    void NormalizeDocument();
    void RebuildInputIndex();
    void RebuildChoiceIndex();
    void IndexChoiceRecord(const Json::Ordered& record);
    const Json::Ordered* FindVariable(std::string_view name) const;
    void SetVariable(const std::string& name, Json::Ordered value);
    int64_t VariableAsInt(std::string_view name) const;
    Json::Ordered* CurrentDialogMutable();
    // The option numbered `choice` of the current dialog; logs and gives null when there is none.
    const Json::Ordered* FindOption(int64_t choice) const;
    const Json::Ordered* Sequences() const;
    // The dialogs of the script, or those before `before` in the script's order.
    int64_t CountDialogs(std::optional<StepPosition> before = std::nullopt) const;
    void Report(const std::string& message) const;
    static StepPosition PositionOf(const Json::Ordered& progress);
    int64_t HistoryStepLimit();
    // Whether the kept replay can go on to the live position from `start` (the live record set back to the
    // first step) rather than start again.
    bool CanContinueReplay(const Json::Ordered& start) const;
    void StartReplay(Json::Ordered start);
    // Called as every reading of a step begins while a replay runs: what a later call needs to read the
    // step where the replay stopped again.
    void NoteReplayReading();
    void NoteChoiceLookupMiss(const PlanKey& key);
    // Swaps the live variables and the replay's own (values and index).
    void SwapReplayVariables();

    Json::Ordered document;
    StoryParserSettings settings;

    // Point into `document`; set once by the constructor and never null afterwards.
    Json::Ordered* scenario = nullptr;
    Json::Ordered* currentProgress = nullptr;
    Json::Ordered* choices = nullptr;
    Json::Ordered* inputs = nullptr;
    Json::Ordered* chapter = nullptr;
    Json::Ordered* assets = nullptr;
    const Json::Ordered* topBar = nullptr;  // null when the document has no "topbar"
    int32_t gameId = 0;

    // The display of each dialog with conditions as written, from its first reading: the conditions of a
    // dialog read again (a loop back to it) are decided afresh on what was written. Null while the dialog
    // itself still holds it (nothing was left out and no pick narrowed it), so most dialogs need no copy.
    std::unordered_map<StepPosition, Json::Ordered, StepPositionHash> writtenDisplays;

    StoryViewState currentState;
    bool isCurrentSequenceChanged = false;
    bool isCurrentPlanChanged = false;
    bool isCurrentStateIsGoto = false;
    bool isHistoryParsing = false;

    // Side indexes kept in step with the document so that look-ups stay constant-time on large stories:
    // variable name -> position in "inputs" (which is also the substitution order), and the option numbers
    // chosen in each (chapter, sequence, plan), in the order of the choice records.
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> inputIndex;
    bool inputNamesHaveBrackets = false;
    std::unordered_map<PlanKey, std::vector<int64_t>, PlanKeyHash> choiceIndex;

    // Phone plans -> their first "actor" dialog (or null). Plans and dialogs never move inside the document.
    std::unordered_map<const Json::Ordered*, const Json::Ordered*> phonePartyOfPlan;

    // The dialogs whose "display" the running replay narrowed to the picked element, with what each held
    // before, in the order of the changes.
    struct DisplayEdit {
        Json::Ordered* dialog = nullptr;
        Json::Ordered display;
    };
    std::vector<DisplayEdit> replayEdits;

    // The history replay kept between calls of ReplayHistory.
    struct Replay {
        bool valid = false;  // false: the next call replays from the start
        uint64_t generation = 0;
        std::vector<StoryViewState> states;
        // What it started from: the live progress record with the position set to the first step, and how
        // many choice records, variable changes, "goto"s and outfit changes the player had made.
        Json::Ordered startProgress;
        size_t choiceCount = 0;
        uint64_t variableEdits = 0;
        uint64_t gotoCount = 0;
        uint64_t wearCount = 0;
        // Where it stands: the record and the flags as the reading of the step it stopped at began, its
        // variables (kept here while the live ones are in the document), and the position it stopped at.
        Json::Ordered readingProgress;
        bool readingSequenceChanged = false;
        bool readingPlanChanged = false;
        bool readingGoto = false;
        bool readingInHistoryMode = false;
        Json::Ordered inputs;
        std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> inputIndex;
        bool inputNamesHaveBrackets = false;
        StepPosition stop;
        StepPosition furthest;  // the furthest position of the steps in `states`
        // Plans whose past pick the replay looked for and did not find, in the steps in `states` and in the
        // reading of the step it stopped at: a new choice record for one of them may change a replayed step.
        std::unordered_set<PlanKey, PlanKeyHash> missedPicks;
        std::vector<PlanKey> missedPicksOfReading;
    };
    Replay replay;
    bool replayRunning = false;
    int64_t historyStepLimit = 0;  // worked out on the first replay (the script's dialogs never change)
    // Changes the player made (outside a replay) that may change what a replay shows.
    uint64_t liveVariableEdits = 0;
    uint64_t liveGotoCount = 0;
    uint64_t liveWearCount = 0;
};

}  // namespace Orvanta::Story
