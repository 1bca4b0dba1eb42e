// The scene half of the story parser: a step's elements into the view state, the conditions and filters of
// a dialog, and the look-ups of pictures and names in the document's assets. Navigation, progress and the
// saved state are in StoryParser.cpp.

#include <algorithm>
#include <utility>

#include "json/Log.h"
#include "story_engine/StoryParser.h"
#include "story_engine/StoryParserSupport.h"

namespace Orvanta::Story {
namespace {

using namespace ParserSupport;  // NOLINT(google-build-using-namespace): the parser's own readers

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Parse

void StoryParser::Parse() {
    if (replayRunning) {
        NoteReplayReading();
    }
    // Parsing restarts from a fresh record each time the position had no dialog and was moved on; every
    // such move goes forward through the script, so the loop ends at the latest past its end.
    for (;;) {
        // The reset belongs inside the loop: whatever an abandoned turn wrote, such as the phone
        // fields or actors of passed-over dialogs, must not leak into the step finally shown.
        currentState = StoryViewState{};
        ParsePlanMode();
        const Ordered* dialog = GetCurrentDialog();
        // A missing dialog while a sequence still exists means this position holds nothing to
        // show, so it moves on. With no sequence left the code falls through, and
        // ParseSceneElements returns at once.
        if (dialog == nullptr && IsExistCurrentSequence()) {
            ProgressToNextDialog();
            continue;
        }
        ParseSceneElements();
        if (GetCurrentDialog() == nullptr && IsExistCurrentSequence()) {
            // Empty dialogs were passed over onto a position without a dialog.
            ProgressToNextDialog();
            continue;
        }
        break;
    }
    // Background and top bar are read once, after the loop has settled, so they belong to the
    // final position. ParseTopBar has to follow ParsePlanMode because it overwrites the phone
    // title and thumbnail set there.
    ParseBackground();
    ParseTopBar();
}

void StoryParser::ParsePlanMode() {
    const Ordered* plan = GetCurrentPlan();
    std::optional<std::string> mode = Text(plan, "mode");
    using PlanMode = StoryViewState::PlanMode;
    // An absent or unknown mode gives Default. Only SMS and Call go on to look for the other
    // party.
    currentState.mode = Equals(mode, "sms")     ? PlanMode::SMS
                        : Equals(mode, "call")  ? PlanMode::Call
                        : Equals(mode, "black") ? PlanMode::Black
                                                : PlanMode::Default;
    if (currentState.mode != PlanMode::SMS && currentState.mode != PlanMode::Call) {
        return;
    }
    // The other party of a phone plan: its first "actor" dialog. Dialog types never change during a chapter,
    // so the answer is kept per plan (long message plans would otherwise be walked on every step).
    auto cached = phonePartyOfPlan.find(plan);
    // A plan without an "actor" dialog is stored too, with a null party, so the fruitless walk is
    // not repeated. Both key and value point into the document, so the cache holds only while
    // plans and dialogs keep their place in memory.
    if (cached == phonePartyOfPlan.end()) {
        const Ordered* party = nullptr;
        if (const Ordered* dialogs = ArrayMember(plan, "dialogs")) {
            for (const Ordered& dialog : *dialogs) {
                if (Equals(Text(&dialog, "type"), "actor")) {
                    party = &dialog;
                    break;
                }
            }
        }
        cached = phonePartyOfPlan.emplace(plan, party).first;
    }
    if (cached->second != nullptr) {
        // The plain "name" of the dialog is used here, not GetActorName, because picture and phone
        // number are looked up by the actor's title. A "surname" option therefore does not change
        // the phone header.
        std::optional<std::string> name = Text(cached->second, "name");
        currentState.phoneTitle = name;
        currentState.phoneThumbnail = GetActorImage(name, "thumb");
        currentState.phoneNumber = GetActorPhone(name);
    }
}

void StoryParser::ParseSceneElements() {
    for (;;) {
        // The dialog is fetched anew on every turn, since ProgressToNextDialog below changes the
        // position and the old pointer would name the dialog just left.
        Ordered* dialog = CurrentDialogMutable();
        if (dialog == nullptr) {
            // No dialog here: Parse moves on when a sequence exists; past the end of the script the record
            // stays as it is.
            return;
        }
        // Filtering comes before "display" is read: it can replace the array or set it to null,
        // and the emptiness test below has to see the result.
        ApplyFiltersOnDialog(*dialog);
        std::optional<std::string> type = Text(dialog, "type");
        const Ordered* display = ArrayMember(dialog, "display");
        // Empty covers a display that is missing, is not an array, has no elements, or lost all of
        // them to its conditions.
        const bool empty = display == nullptr || display->empty();
        const bool skippable = Equals(type, "me") || Equals(type, "narrative") || Equals(type, "actor");
        // Voice, wear and media dialogs are never skipped for an empty display. With the setting
        // off, the three skippable types are shown with an empty bubble instead.
        if (skippable && empty && settings.enabledModeSkipEmptyDialog) {
            // An actor without a line still enters the scene. The record is not reset between
            // turns of this loop, so the actor added here stands beside whatever the next dialog
            // brings.
            if (Equals(type, "actor")) {
                if (Json::ReadBool(*dialog, "is_customisable")) {
                    ParseCustomizableActor(*dialog, GetActorName(*dialog));
                } else {
                    currentState.AddActor(GetActorImage(*dialog), GetActorName(*dialog), -1);
                }
            }
            Log("No dialog to show", LogType::Log);
            ProgressToNextDialog();
            continue;
        }
        if (Equals(type, "narrative")) {
            ParseElementNarrative(*dialog);
        } else if (Equals(type, "actor")) {
            ParseElementActor(*dialog);
        } else if (Equals(type, "voice")) {
            ParseElementVoice(*dialog);
        } else if (Equals(type, "me")) {
            std::optional<std::string> emotion = Text(dialog, "emotion");
            // The key is spelled "appearence" in the document; correcting it here would stop the
            // option from being found.
            std::optional<std::string> appearance = Text(ObjectMember(dialog, "options"), "appearence");
            currentState.emotion = IsBlank(emotion) ? "default" : *emotion;
            currentState.appearance = IsBlank(appearance) ? "default" : *appearance;
            const size_t count = display == nullptr ? 0 : display->size();
            // The number of elements left after filtering decides the form: one with "input" asks
            // for text, none or one is a plain line, and two or more are a choice. Three options
            // of which conditions leave one therefore become a plain line, not a menu.
            if (count == 1 && Find((*display)[0], "input") != nullptr) {
                ParseElementInput(*Find((*display)[0], "input"));
            } else if (count <= 1) {
                ParseElementMe(*dialog);
            } else if (!isHistoryParsing) {
                // While history is parsed no menu is built: the display is cut down to the option
                // picked earlier and read as a spoken line. If no pick is found, the bubble stays
                // as the fresh record has it.
                ParseElementChoices(*display);
            } else if (Ordered* picked = FilterDialogWithSelectedChoice(*dialog)) {
                ParseElementMe(*picked);
            }
        } else if (Equals(type, "wear")) {
            // The conditional expression makes a temporary copy of the display that lives until
            // the call returns, so ParseElementWears must copy what it keeps and hold no pointer
            // into it.
            ParseElementWears(display == nullptr ? Ordered::array() : *display);
        } else if (const Ordered* media = ObjectMember(dialog, "media")) {
            // Media is consulted only for dialog types not handled above, so a "me" or "actor"
            // dialog with a "media" member is still read as speech.
            std::optional<std::string> mediaType = Text(media, "type");
            std::optional<std::string> name = Text(media, "name");
            if (Equals(mediaType, "images")) {
                ParseElementImage(*dialog);
            } else if (Equals(mediaType, "sounds") || Equals(mediaType, "audios")) {
                ParseElementSound(*dialog);
            } else if (Equals(mediaType, "videos")) {
                ParseElementVideo(*dialog);
            } else if (Equals(mediaType, "unknown") && Equals(name, "vibrate")) {
                ParseElementVibrate(*media);
            } else if (Equals(mediaType, "unknown") && Equals(name, "shaking")) {
                ParseElementShake(*media);
            }
        }
        return;
    }
}

void StoryParser::ParseBackground() {
    // Past the end of the script there is no sequence, and the record keeps no background.
    if (const Ordered* sequence = GetCurrentSequence()) {
        currentState.AddBackground(GetBackgroundImage(*sequence));
    }
}

void StoryParser::ParseTopBar() {
    if (topBar == nullptr) {
        return;
    }
    // These assignments are unconditional: with a top bar present, a missing title or thumb also
    // clears the value taken from the phone plan. The phone number is left alone.
    currentState.phoneTitle = Text(topBar, "title");
    currentState.phoneThumbnail = Text(topBar, "thumb");
    currentState.phoneSubtitle = Text(topBar, "subtitle");
}

// Works on the document itself: the elements whose conditions fail are removed from the dialog in
// place. The full display is kept in writtenDisplays under the step's position and put back before
// the next filtering, so conditions are judged afresh on each reading and earlier removals do not
// pile up.
void StoryParser::ApplyFiltersOnDialog(Ordered& dialog) {
    if (!dialog.is_object()) {
        return;
    }
    const StepPosition at{GetCurrentSequenceNumber(), GetCurrentPlanNumber(), GetCurrentDialogNumber()};
    Ordered* display = Find(dialog, "display");
    // An entry has two states: null means the step has conditions but its display stands in the
    // document as written, and any other value is the full display, taken out while a shortened
    // one stands in its place.
    auto written = writtenDisplays.find(at);
    if (written != writtenDisplays.end() && !written->second.is_null()) {
        // Read again after its conditions (or a pick) changed it: back to the display as written.
        display = &dialog["display"];
        *display = std::move(written->second);
        // Back to null marks the display as being in the document again. A filled entry left here
        // would be restored over it on the next reading.
        written->second = Ordered();
    }
    if (display == nullptr || display->is_null()) {
        return;
    }
    // The value is left untouched; the readers ask for an array and so treat it as no display. The
    // dump is cut to 200 characters to keep the log line short.
    if (!display->is_array()) {
        Log("Dialog \"display\" is not an array; the dialog shows nothing: " + Dump(*display).substr(0, 200),
            LogType::Error);
        return;
    }
    std::vector<bool> keep;  // filled only once an element is left out: most steps leave none
    bool conditional = false;
    for (size_t i = 0; i < display->size(); ++i) {
        const Ordered* condition = ObjectMember(&(*display)[i], "condition");
        std::optional<std::string> type = Text(condition, "type");
        // A condition of unknown type counts as well, although it removes nothing.
        conditional = conditional || type.has_value();
        const Ordered& params = MemberOrNull(condition, "params");
        // An element is kept unless a known condition says no: without a condition type, or with
        // one other than "choice" and "compare", it stays.
        const bool kept = !type || (*type == "choice"    ? IsChoiceValidateCondition(params)
                                    : *type == "compare" ? IsCompareValidate(params)
                                                         : true);
        if (!kept) {
            // The first removal sizes the vector with everything kept; later calls change nothing
            // because the size already fits. With three elements and the second failing, keep
            // becomes true, false, true.
            keep.resize(display->size(), true);
            keep[i] = false;
        }
    }
    // The entry is made even when every element stays, because FilterDialogWithSelectedChoice may
    // shorten this display later and KeepWrittenDisplay saves only steps that have an entry.
    if (conditional && written == writtenDisplays.end()) {
        written = writtenDisplays.try_emplace(at).first;
    }
    if (keep.empty()) {
        // Nothing left out: the display stays as written, in place.
        if (display->empty()) {
            *display = Ordered();
        }
        return;
    }
    // The kept elements are copied, not moved, because the whole array goes into writtenDisplays
    // next and must still be complete.
    Ordered kept = Ordered::array();
    for (size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) {
            kept.push_back((*display)[i]);
        }
    }
    // The iterator is valid here: an element is only left out through a condition with a type, and
    // such a condition made sure of the entry above.
    written->second = std::move(*display);
    *display = kept.empty() ? Ordered() : std::move(kept);
}

// Saves the full display before a pick replaces it, but only for a step with conditions whose
// entry is null. A filled entry already holds the display as written, while the argument is then
// the filtered one and must not overwrite it.
void StoryParser::KeepWrittenDisplay(const Ordered& display) {
    const StepPosition at{GetCurrentSequenceNumber(), GetCurrentPlanNumber(), GetCurrentDialogNumber()};
    if (auto written = writtenDisplays.find(at);
        written != writtenDisplays.end() && written->second.is_null()) {
        written->second = display;
    }
}

// True if the player picked the given option at the given chapter, sequence and plan. A plan with
// no recorded pick gives false, so elements that depend on a choice stay hidden until it is made.
bool StoryParser::IsChoiceValidateCondition(const Ordered& parameters) const {
    PlanKey key{Text(&parameters, "chapter"), Int(&parameters, "sequence"), Int(&parameters, "plan")};
    auto it = choiceIndex.find(key);
    if (it == choiceIndex.end()) {
        return false;
    }
    const int64_t choice = Int(&parameters, "choice");
    return std::find(it->second.begin(), it->second.end(), choice) != it->second.end();
}

// Compares a story variable, on the left, with the fixed "value": a variable of 5 with ">=" and 3
// passes. Without a "key" the left side is 0, so "<" and 1 would pass as well.
bool StoryParser::IsCompareValidate(const Ordered& parameters) const {
    std::optional<std::string> key = Text(&parameters, "key");
    const int64_t a = key ? VariableAsInt(*key) : 0;
    const int64_t b = Int(&parameters, "value");
    std::optional<std::string> comparator = Text(&parameters, "comparator");
    if (!comparator) {
        return false;
    }
    if (*comparator == "=") {
        return a == b;
    }
    if (*comparator == "<") {
        return a < b;
    }
    if (*comparator == "<=") {
        return a <= b;
    }
    if (*comparator == ">") {
        return a > b;
    }
    if (*comparator == ">=") {
        return a >= b;
    }
    // A comparator outside the five above, including "==", counts as failed, and its element is
    // left out.
    return false;
}

// Narrows the dialog's display in the document to the one option that was picked and returns the
// same dialog, or null when there is no usable pick. On null the display is unchanged.
Ordered* StoryParser::FilterDialogWithSelectedChoice(Ordered& dialog) {
    Ordered* display = dialog.is_object() ? Find(dialog, "display") : nullptr;
    if (display == nullptr || !display->is_array()) {
        return nullptr;
    }
    // The key has the shape IsChoiceValidateCondition uses, but is built from the current position
    // instead of a condition's parameters.
    PlanKey key{Text(currentProgress, "chapter_slug"), GetCurrentSequenceNumber(), GetCurrentPlanNumber()};
    auto it = choiceIndex.find(key);
    if (it == choiceIndex.end()) {
        NoteChoiceLookupMiss(key);
        return nullptr;
    }
    // Picks are the outer loop, so their recorded order decides, not the order of the options.
    // With picks 3, 1 and options 1, 2, 3 the display becomes option 3 alone.
    for (int64_t picked : it->second) {
        for (Ordered& element : *display) {
            if (Int(&element, "choice") == picked) {
                // The element is copied before the array is moved away, since the reference points
                // into that array. KeepWrittenDisplay likewise has to run while the array is still
                // whole.
                Ordered only = Ordered::array({element});
                KeepWrittenDisplay(*display);
                // The record pairs the dialog's address with the display as it stood before the
                // cut, so the dialog must stay at that address while the record is in use.
                replayEdits.push_back({&dialog, std::move(*display)});
                *display = std::move(only);
                return &dialog;
            }
        }
    }
    NoteChoiceLookupMiss(key);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Element readers

namespace {
const Ordered* FirstElement(const Ordered& dialog) {
    // The result points into the dialog and is null for a missing or empty display; callers hand
    // that null straight on to Text or ElementPrice.
    const Ordered* display = ArrayMember(&dialog, "display");
    return display == nullptr || display->empty() ? nullptr : &(*display)[0];
}
}  // namespace

void StoryParser::ParseElementNarrative(const Ordered& dialog) {
    currentState.bubbleType = StoryViewState::BubbleType::Narrative;
    currentState.bubbleText = ReplaceInputsData(Text(FirstElement(dialog), "text"));
}

void StoryParser::ParseElementActor(const Ordered& dialog) {
    currentState.bubbleType = StoryViewState::BubbleType::Actor;
    std::optional<std::string> name = GetActorName(dialog);
    // Only a name that is exactly "[username]" is replaced. This comes before the actor is added,
    // so actor and bubble header carry the same name.
    if (Equals(name, "[username]")) {
        name = GetUsername();
    }
    if (Json::ReadBool(dialog, "is_customisable")) {
        ParseCustomizableActor(dialog, name);
    } else {
        currentState.AddActor(GetActorImage(dialog), name, -1);
    }
    currentState.bubbleHeader = name;
    currentState.bubbleText = ReplaceInputsData(Text(FirstElement(dialog), "text"));
}

void StoryParser::ParseElementVoice(const Ordered& dialog) {
    // A voice uses the actor's bubble but adds nobody to the scene, so the speaker is heard
    // without a picture.
    currentState.bubbleType = StoryViewState::BubbleType::Actor;
    currentState.bubbleHeader = GetActorName(dialog);
    currentState.bubbleText = ReplaceInputsData(Text(FirstElement(dialog), "text"));
}

void StoryParser::ParseElementMe(const Ordered& dialog) {
    const bool thought = Equals(Text(ObjectMember(&dialog, "options"), "display"), "thoughts");
    currentState.bubbleType =
        thought ? StoryViewState::BubbleType::MeThoughts : StoryViewState::BubbleType::Me;
    std::optional<std::string> name = GetActorName(dialog);
    // A name or surname given by the dialog wins; the player's own name is used only when that is
    // blank.
    currentState.bubbleHeader = IsBlank(name) ? GetUsername() : name;
    currentState.bubbleText = ReplaceInputsData(Text(FirstElement(dialog), "text"));
}

void StoryParser::ParseElementInput(const Ordered& input) {
    currentState.bubbleType = StoryViewState::BubbleType::InputDialog;
    currentState.inputLabel = Text(&input, "label");
    currentState.inputVariableName = Text(&input, "name");
    currentState.inputDefaultValue = Text(&input, "default");
}

// Adds up the "value" of every "purchase" action in the element's "onclick" list: purchases of 30
// and 20 give 50, and other actions add nothing. An element without the list costs 0. The sum
// saturates, so large values cannot wrap into a low or negative price.
int64_t StoryParser::ElementPrice(const Ordered* element) {
    const Ordered* onclick = ArrayMember(element, "onclick");
    int64_t price = 0;
    if (onclick != nullptr) {
        for (const Ordered& action : *onclick) {
            if (Equals(Text(&action, "action"), "purchase")) {
                price = SaturatingAdd(price, Int(ObjectMember(&action, "params"), "value"));
            }
        }
    }
    return price;
}

void StoryParser::ParseElementChoices(const Ordered& displays) {
    using BubbleType = StoryViewState::BubbleType;
    // The menu starts as normal, and a single "direction" or "inventory" option changes the type
    // of the whole bubble. If both occur, the last one in the list decides.
    currentState.bubbleType = BubbleType::ChoicesNormal;
    std::vector<StoryViewState::ChoiceBubble> options;
    options.reserve(displays.size());
    for (const Ordered& element : displays) {
        StoryViewState::ChoiceBubble option;
        option.text = Text(&element, "text");
        option.choice = ClampInt32(Int(&element, "choice"));
        option.price = ClampInt32(ElementPrice(&element));
        option.value = Text(&element, "value");
        option.file = Text(&element, "file");
        std::optional<std::string> type = Text(&element, "type");
        if (Equals(type, "direction")) {
            currentState.bubbleType = BubbleType::ChoicesDirections;
        } else if (Equals(type, "inventory")) {
            currentState.bubbleType = BubbleType::ChoicesInventory;
        }
        options.push_back(std::move(option));
    }
    currentState.choices = std::move(options);
}

// Each display element is a category and its "items" are the pieces on offer. A category without
// items is still listed, and an empty display gives a wear bubble without categories.
void StoryParser::ParseElementWears(const Ordered& displays) {
    currentState.bubbleType = StoryViewState::BubbleType::ChoicesWear;
    std::vector<StoryViewState::ChoiceWear> categories;
    for (const Ordered& element : displays) {
        StoryViewState::ChoiceWear category;
        category.title = Text(&element, "title");
        category.options = MemberOrNull(&element, "options");
        if (const Ordered* items = ArrayMember(&element, "items")) {
            for (const Ordered& item : *items) {
                StoryViewState::ChoiceWearItem piece;
                piece.id = ClampInt32(Int(&item, "id"));
                piece.variant = Text(&item, "variant");
                piece.currencyType = Text(&item, "currency");
                piece.cost = ClampInt32(Int(&item, "amount"));
                piece.image = GetObjectImage(item);
                category.choices.push_back(std::move(piece));
            }
        }
        categories.push_back(std::move(category));
    }
    currentState.wearChoices = std::move(categories);
}

namespace {
// Shared by the image, sound and video readers. File and token come from the parameters of
// "media", while the price was worked out from the first display element, so a dialog may have one
// without the other.
void FillCollection(StoryViewState& state, const Ordered& dialog, StoryViewState::BubbleType type,
                    int64_t price) {
    const Ordered* params = ObjectMember(ObjectMember(&dialog, "media"), "params");
    state.bubbleType = type;
    state.collectionFile = Text(params, "file");
    state.collectionToken = Text(params, "token");
    // The price is held to the 32-bit range before the cast: 3000000000 becomes 2147483647 where a
    // bare cast would give a negative number.
    state.collectionPrice = static_cast<int32_t>(
        std::clamp<int64_t>(price, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::vector<int32_t> Milliseconds(const Ordered& media) {
    std::vector<int32_t> out;
    if (const Ordered* list = ArrayMember(ObjectMember(&media, "params"), "milliseconds")) {
        for (const Ordered& v : *list) {
            // Entries that cannot be read as an integer are dropped, so the result can be shorter
            // than the list and later values move up.
            if (auto ms = Json::AsInt64(v)) {
                out.push_back(static_cast<int32_t>(std::clamp<int64_t>(
                    *ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
            }
        }
    }
    return out;
}
}  // namespace

void StoryParser::ParseElementImage(const Ordered& dialog) {
    FillCollection(currentState, dialog, StoryViewState::BubbleType::CollectionImage,
                   ElementPrice(FirstElement(dialog)));
}

void StoryParser::ParseElementSound(const Ordered& dialog) {
    FillCollection(currentState, dialog, StoryViewState::BubbleType::CollectioAudio,
                   ElementPrice(FirstElement(dialog)));
}

void StoryParser::ParseElementVideo(const Ordered& dialog) {
    FillCollection(currentState, dialog, StoryViewState::BubbleType::CollectionVideo,
                   ElementPrice(FirstElement(dialog)));
}

void StoryParser::ParseElementVibrate(const Ordered& media) {
    currentState.bubbleType = StoryViewState::BubbleType::Vibrations;
    currentState.vibrations = Milliseconds(media);
}

void StoryParser::ParseElementShake(const Ordered& media) {
    currentState.bubbleType = StoryViewState::BubbleType::Shaking;
    // Shaking stores its durations in the same field as vibration; only the bubble type tells the
    // two apart.
    currentState.vibrations = Milliseconds(media);
}

namespace {
// The layers of a dressed character: the outfit's pictures in order, then "path_root" + the face picture.
std::vector<std::string> Layers(const Ordered& asset, const char* outfitsKey, const std::string& outfit,
                                const std::optional<std::string>& emotion) {
    std::vector<std::string> layers;
    if (const Ordered* pictures = ArrayMember(ObjectMember(&asset, outfitsKey), outfit)) {
        for (const Ordered& picture : *pictures) {
            if (auto address = Json::AsText(picture)) {
                layers.push_back(std::move(*address));
            }
        }
    }
    // Unlike the file lists of the other assets, "files" is an object here, keyed by emotion: the
    // root "a/" and "smile": "s.png" give "a/s.png".
    std::string face = Text(&asset, "path_root").value_or("");
    if (emotion) {
        face += Text(ObjectMember(&asset, "files"), *emotion).value_or("");
    }
    // The face is added even when the outfit is unknown or the emotion has no file, so the result
    // has at least one layer, possibly only the root or an empty text.
    layers.push_back(std::move(face));
    return layers;
}
}  // namespace

void StoryParser::ParseCustomizableActor(const Ordered& dialog, const std::optional<std::string>& name) {
    const int64_t id = Int(&dialog, "id");
    std::optional<std::string> outfit = Text(ObjectMember(&dialog, "options"), "appearence");
    const std::string outfitName = IsBlank(outfit) ? "default" : *outfit;
    const Ordered* boyfriends = ArrayMember(assets, "boyfriends");
    if (boyfriends == nullptr) {
        // Without a catalogue, or without a matching entry below, nobody is added and the rest of
        // the dialog is still shown.
        return;
    }
    for (const Ordered& entry : *boyfriends) {
        const Ordered* asset = ObjectMember(&entry, "asset");
        // An entry with the right id but no "appearences" object is passed over, so a later entry
        // with the same id can still supply the layers.
        if (Int(&entry, "id") != id || ObjectMember(asset, "appearences") == nullptr) {
            continue;
        }
        currentState.AddCustomizableActor(
            ClampInt32(id), name, Layers(*asset, "appearences", outfitName, Text(&dialog, "emotion")));
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Catalogue look-ups

std::optional<std::string> StoryParser::GetActorName(const Ordered& dialog) {
    std::optional<std::string> surname = Text(ObjectMember(&dialog, "options"), "surname");
    // A surname in the dialog's options replaces the whole name; it is not appended to it.
    return IsBlank(surname) ? Text(&dialog, "name") : surname;
}

std::optional<std::string> StoryParser::GetActorImage(const Ordered& dialog) const {
    return GetAssetImage("actors", Text(&dialog, "id"), Text(&dialog, "emotion"), "stay", "id");
}

// Finds the actor by title, for phone headers. Only the first entry with that title is considered,
// and there is no fallback variant: if the wanted file is missing, the bare root address is
// returned.
std::optional<std::string> StoryParser::GetActorImage(const std::optional<std::string>& title,
                                                      std::string_view variant) const {
    const Ordered* actors = ArrayMember(assets, "actors");
    if (actors == nullptr || !title) {
        return std::nullopt;
    }
    for (const Ordered& entry : *actors) {
        if (!Equals(Text(&entry, "title"), *title)) {
            continue;
        }
        const Ordered* asset = ObjectMember(&entry, "asset");
        std::string address = Text(asset, "path_root").value_or("");
        if (const Ordered* files = ArrayMember(asset, "files")) {
            for (const Ordered& file : *files) {
                if (Equals(Text(&file, "key"), variant)) {
                    address += Text(&file, "url").value_or("");
                    break;
                }
            }
        }
        return address;
    }
    return std::nullopt;
}

std::optional<std::string> StoryParser::GetActorPhone(const std::optional<std::string>& title) const {
    const Ordered* actors = ArrayMember(assets, "actors");
    if (actors == nullptr || !title) {
        return std::nullopt;
    }
    for (const Ordered& entry : *actors) {
        if (Equals(Text(&entry, "title"), *title)) {
            return Text(&entry, "phone");
        }
    }
    return std::nullopt;
}

std::optional<std::string> StoryParser::GetBackgroundImage(const Ordered& sequence) const {
    return GetAssetImage("backgrounds", Text(&sequence, "title"), Text(&sequence, "variant"), "day", "title");
}

std::optional<std::string> StoryParser::GetObjectImage(const Ordered& item) const {
    return GetAssetImage("objects", Text(&item, "id"), Text(&item, "variant"), "default", "id");
}

// Finds one picture by the value of "key" and joins the asset's root with the file's address. With
// "day" as fallback and files "day" and "night", the variant "night" gives the night file, while
// "rain" or no variant gives the day file. If the fallback is missing too, the root alone is
// returned; no result means no id or no usable entry.
std::optional<std::string> StoryParser::GetAssetImage(std::string_view assetType,
                                                      const std::optional<std::string>& id,
                                                      const std::optional<std::string>& variant,
                                                      std::string_view variantFallback,
                                                      std::string_view key) const {
    const Ordered* entries = ArrayMember(assets, assetType);
    if (entries == nullptr || !id) {
        return std::nullopt;
    }
    for (const Ordered& entry : *entries) {
        const Ordered* asset = ObjectMember(&entry, "asset");
        const Ordered* files = ArrayMember(asset, "files");
        // An entry without a file list is passed over even when its id matches, which lets a later
        // entry with the same id answer.
        if (files == nullptr || !Equals(Text(&entry, key), *id)) {
            continue;
        }
        std::string address = Text(asset, "path_root").value_or("");
        std::optional<std::string> fallback;
        for (const Ordered& file : *files) {
            std::optional<std::string> fileKey = Text(&file, "key");
            if (variant && Equals(fileKey, *variant)) {
                return address + Text(&file, "url").value_or("");
            }
            if (Equals(fileKey, variantFallback)) {
                // The fallback is only remembered, because the exact variant may stand further
                // down the list and has to win.
                fallback = Text(&file, "url").value_or("");
            }
        }
        return fallback ? address + *fallback : address;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> StoryParser::GetAvatarImage(const std::string& emotion,
                                                                    const std::string& appearance) const {
    const Ordered* asset = ObjectMember(ObjectMember(assets, "avatar"), "asset");
    if (asset == nullptr) {
        return std::nullopt;
    }
    // The avatar's outfits are under "appearence", those of the customizable actors under
    // "appearences"; the key is a parameter of Layers because the two differ.
    return Layers(*asset, "appearence", appearance, emotion);
}

// Collects every variant of every background, actor and object, whether or not the script uses it.
// Addresses that occur twice are listed twice, and the layered pictures of the avatar and the
// customizable actors are not included.
std::vector<std::string> StoryParser::GetAllImageAssets() const {
    std::vector<std::string> addresses;
    for (const char* type : {"backgrounds", "actors", "objects"}) {
        const Ordered* entries = ArrayMember(assets, type);
        if (entries == nullptr) {
            continue;
        }
        for (const Ordered& entry : *entries) {
            const Ordered* asset = ObjectMember(&entry, "asset");
            const Ordered* files = ArrayMember(asset, "files");
            if (files == nullptr) {
                continue;
            }
            const std::string root = Text(asset, "path_root").value_or("");
            for (const Ordered& file : *files) {
                // A file without "url" still adds an entry, made of the root alone.
                addresses.push_back(root + Text(&file, "url").value_or(""));
            }
        }
    }
    return addresses;
}

}  // namespace Orvanta::Story
