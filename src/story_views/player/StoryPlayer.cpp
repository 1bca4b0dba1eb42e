/*
 * Plays one chapter of a story: prepares the document, picks the view that draws it, moves it on
 * with the player's answers and keeps its progress stored. Init moves the saved position to one
 * the current script still has, builds the parser and loads the pictures; SetupScene then saves
 * the step the parser stands on and hands its state to the current view. Answers go through the
 * Process methods, which test the step cost first and deduct it when the parser calls back.
 * Requests are answered later, so the picture and unlock callbacks compare a captured
 * chapterSerial_ with the present one and do nothing once the chapter was closed or replaced.
 */
#include "story_views/player/StoryPlayer.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "content/ReadingComfort.h"
#include "engine/Timers.h"
#include "engine/World.h"
#include "json/Digest.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "story_views/StoryConfig.h"
#include "story_views/StoryServices.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/framework/StoryScreenViews.h"
#include "ui/BackStackManager.h"

namespace Orvanta::Story {
namespace {

// The code a wardrobe answer must carry in payload.message before ProcessWear applies it.
constexpr const char* UPDATE_SUCCESS = "STORE_UPDATE_SUCCESS";

bool IsSuccess(int statusCode) {
    return statusCode >= 200 && statusCode < 300;
}

// ---------------------------------------------------------------- resuming on another script

struct StepPosition {
    // Sequences and plans count from 1 and dialogs from 0, so 1/1/0 is the start of a chapter. The
    // name serves only the log text.
    int64_t sequence = 1;
    int64_t plan = 1;
    int64_t dialog = 0;
    const char* name = "the saved step";
    // The name is left out on purpose: a saved step 3/2/0 must equal the candidate "the start of
    // its plan", or the same place would be tried twice.
    bool operator==(const StepPosition& other) const {
        return sequence == other.sequence && plan == other.plan && dialog == other.dialog;
    }
};

// The progress record of the chapter being played: the first element of "infos"."userData"."chapters".
Json::Ordered* ProgressRecordOf(Json::Ordered& document) {
    Json::Ordered* infos = Json::Find(document, "infos");
    Json::Ordered* userData = infos != nullptr ? Json::Find(*infos, "userData") : nullptr;
    Json::Ordered* chapters = userData != nullptr ? Json::Find(*userData, "chapters") : nullptr;
    // A document that lacks any level of the path gives null, which ResumeOnCurrentScript takes as
    // "no progress to move". The pointer returned points into the document itself, so writes
    // through it change the document.
    if (chapters == nullptr || !chapters->is_array() || chapters->empty() || !chapters->front().is_object()) {
        return nullptr;
    }
    return &chapters->front();
}

// Writes the three position numbers and nothing else, so whatever else the record holds survives a
// move to another step.
void PlaceAt(Json::Ordered& progress, const StepPosition& at) {
    progress["sequence_num"] = at.sequence;
    progress["plan_num"] = at.plan;
    progress["dialog_num"] = at.dialog;
}

// Whether the chapter of `document` resumed at `at` finds a step there that its history replay reaches.
// Played on a copy, without error reports: nothing the check meets is the player's.
bool CanResumeAt(const Json::Ordered& document, const StepPosition& at) {
    Json::Ordered copy = document;
    // The record is used without a null check: the caller must have found one in the same
    // document, as ResumeOnCurrentScript does before it tries any candidate.
    PlaceAt(*ProgressRecordOf(copy), at);
    StoryParser scratch(std::move(copy));
    // Reading a step that is not there passes on to the next one that is: that is not this step.
    const StepPosition reading{scratch.GetCurrentSequenceNumber(), scratch.GetCurrentPlanNumber(),
                               scratch.GetCurrentDialogNumber()};
    if (!scratch.IsExistCurrentDialog() || !(reading == at)) {
        return false;
    }
    // A step that exists is not enough. The choices already made may lead elsewhere in the changed
    // script, so the history is replayed and has to arrive at this step.
    scratch.ReplayHistory();
    return scratch.LastReplayReached();
}

}  // namespace

std::string StoryPlayer::ScriptFingerprint(const Json::Ordered& storyData) {
    static const Json::Ordered none;
    const Json::Ordered* scenario = Json::Find(storyData, "scenario");
    // Only the scenario is hashed, so progress made in the chapter leaves the fingerprint
    // unchanged. A document without one hashes a JSON null, and invalid UTF-8 is replaced in the
    // dump instead of throwing.
    return Json::Sha256Hex((scenario != nullptr ? *scenario : none)
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Compares the script the save was made on with the one just received. If they differ, it tries
// the saved step and then ever earlier starting points, and writes the first one that can be
// resumed into the progress record.
void StoryPlayer::ResumeOnCurrentScript(Json::Ordered& storyData) {
    Json::Ordered* progress = ProgressRecordOf(storyData);
    if (progress == nullptr) {
        return;
    }
    const std::string fingerprint = ScriptFingerprint(storyData);
    // Read before the next statement overwrites it. The new fingerprint is stored on each path
    // from here on, so the record names the script it is now being played on.
    const std::optional<std::string> savedOn = Json::ReadText(*progress, SCRIPT_FINGERPRINT_KEY);
    (*progress)[SCRIPT_FINGERPRINT_KEY] = fingerprint;
    // A save from before fingerprints, or on this script, resumes as it stands; so does an ended chapter.
    if (!savedOn || *savedOn == fingerprint || Json::ReadInt(*progress, "completed") == 1) {
        return;
    }
    const StepPosition saved{Json::ReadInt64(*progress, "sequence_num"),
                             Json::ReadInt64(*progress, "plan_num"),
                             Json::ReadInt64(*progress, "dialog_num")};
    // Ordered from the least progress lost to the most. A save at 3/2/5 gives 3/2/5, 3/2/0, 3/1/0
    // and 1/1/0.
    const std::array<StepPosition, 4> candidates{
        saved, StepPosition{saved.sequence, saved.plan, 0, "the start of its plan"},
        StepPosition{saved.sequence, 1, 0, "the start of its sequence"},
        StepPosition{1, 1, 0, "the start of the chapter"}};
    // The start of the chapter is the answer when no candidate passes the check.
    const StepPosition* chosen = &candidates.back();
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
        // The search covers only the candidates before this one, so finding nothing means the
        // position is new. A save at 1/1/4 gives 1/1/4 and then 1/1/0 three times; the repeats are
        // skipped, because each check copies the whole document and replays its history.
        if (std::find(candidates.begin(), it, *it) == it && CanResumeAt(storyData, *it)) {
            chosen = &*it;
            break;
        }
    }
    const Json::Ordered* chapter = Json::Find(storyData, "chapter");
    const int chapterId = chapter != nullptr ? Json::ReadInt(*chapter, "id") : 0;
    if (*chosen == saved) {
        Log::Info("Chapter {}: the script changed since the save; the saved step is still there", chapterId);
        return;
    }
    PlaceAt(*progress, *chosen);
    const std::string message = fmt::format(
        "Chapter {}: the script changed since the save and the saved step (sequence {}, plan {}, dialog {}) "
        "cannot be resumed; resuming at {} (sequence {}, plan {}, dialog {}) with the variables and choices "
        "kept",
        chapterId, saved.sequence, saved.plan, saved.dialog, chosen->name, chosen->sequence, chosen->plan,
        chosen->dialog);
    Log::Warning(message);
    // The warning is logged at each opening, but reopening the same chapter on the same script
    // does not report it again: emplace then finds the entry already there.
    if (reportedResumes_.emplace(chapterId, fingerprint).second && Services().reportError) {
        Services().reportError(message);
    }
}

// A clone takes over the layout references, the modes and the save path, but no running chapter:
// the parser, the collected views and the pending requests are not copied. Init has to run on the
// clone before it can play.
StoryPlayer::StoryPlayer(const StoryPlayer& other)
    : Cloneable(other),
      blackTransition(other.blackTransition),
      tapToContinue(other.tapToContinue),
      currentStoryMode(other.currentStoryMode),
      currentPlanMode(other.currentPlanMode),
      localSavePath(other.localSavePath) {}

void StoryPlayer::VisitReferences(Engine::ReferenceVisitor& visit) {
    CustomCanvasSceneObject::VisitReferences(visit);
    visit(blackTransition);
    visit(tapToContinue);
    visit(storyViews);
    visit(currentStoryView);
}

void StoryPlayer::Awake() {
    UI::ScreenInstance<StoryPlayer>::Register(this);
}

// ---------------------------------------------------------------- chapter

void StoryPlayer::Init(Json::Ordered storyData, OnStoryReady onStoryReady,
                       OnStoryAssetsProgress onStoryAssetsProgress) {
    // Requests sent for the previous chapter hold the old serial and are ignored from here on.
    // Their callbacks return before they clear the pending marks, so the marks are cleared here; a
    // leftover choiceUnlockPending_ would block paid picks in the new chapter.
    ++chapterSerial_;
    ++stepSerial_;
    chapterOpen_ = true;
    choiceUnlockPending_ = false;
    mediaUnlocksPending_.clear();
    if (Engine::Image* cover = blackTransition.Get()) {
        // A fade still running from the previous opening would go on lowering the alpha and
        // finally switch the cover off while this chapter is loading.
        coverSequence_.Kill();
        cover->SetAlpha(1);
        cover->GetSceneObject().SetActive(true);
    }
    if (Engine::CanvasGroup* hint = tapToContinue.Get()) {
        hint->SetAlpha(0);
    }

    // Has to come before the parser is built, because the parser takes the document over by move
    // and reads its position from it.
    ResumeOnCurrentScript(storyData);
    StoryParserSettings settings;
    settings.reporter = Services().reportError;
    parser = std::make_unique<StoryParser>(std::move(storyData), std::move(settings));

    // Inactive views are included: an earlier Init or a plan switch may have turned off the very
    // view this chapter needs.
    const std::vector<AbstractStoryView*> views =
        GetSceneObject().GetComponentsInChildren<AbstractStoryView>(Engine::Inactive::Include);
    storyViews.assign(views.begin(), views.end());

    const Json::Ordered* chapter = Json::Find(parser->GetDocument(), "chapter");
    StoryMode mode = GetStoryMode(chapter != nullptr ? Json::ReadText(*chapter, "mode") : std::nullopt);
    // A chapter in SMS mode is drawn by the chat view. This is separate from PlanMode::SMS, which
    // SwitchPlanMode handles for single plans inside a chapter.
    if (mode == StoryMode::SMS) {
        mode = StoryMode::Chat;
    }
    AbstractStoryView* chosen = nullptr;
    for (AbstractStoryView* view : views) {
        if (view->Mode() == mode) {
            chosen = view;
        }
    }
    for (AbstractStoryView* view : views) {
        if (view != chosen) {
            view->GetSceneObject().SetActive(false);
        }
    }
    currentStoryView = chosen;
    // Remembers the mode after the SMS mapping. SwitchPlanMode looks this mode up to find the way
    // back when a plan that borrowed the chat view ends.
    currentStoryMode = mode;
    if (chosen != nullptr) {
        chosen->GetSceneObject().SetActive(true);
        chosen->SetStoryPlayer(this);
        chosen->Init();
    } else {
        Log::Error("No story view for the chapter's mode {}", static_cast<int>(mode));
    }
    DownloadImages(std::move(onStoryReady), std::move(onStoryAssetsProgress));
}

void StoryPlayer::DownloadImages(OnStoryReady onStoryReady, OnStoryAssetsProgress onStoryAssetsProgress) {
    std::vector<std::string> urls;
    std::unordered_set<std::string> seen;
    for (std::string& url : parser->GetAllImageAssets()) {
        // Empty addresses and repeats are dropped while the order of first use is kept. The set
        // stores its own copy, so moving the string out afterwards does not disturb it.
        if (!url.empty() && seen.insert(url).second) {
            urls.push_back(std::move(url));
        }
    }
    StoryAssetLoader* loader = Services().assets;
    if (loader == nullptr || urls.empty()) {
        // With no pictures to load, everything counts as arrived. With pictures but no loader they
        // count as missing, which logs a warning and still starts the chapter. On this path the
        // ready callback runs before Init returns.
        PicturesReady(urls.empty(), onStoryReady);
        return;
    }
    Engine::Handle<StoryPlayer> self(this);
    // Captured so that pictures arriving after the chapter was closed or another one opened cannot
    // lift the cover of the wrong chapter.
    const uint64_t serial = chapterSerial_;
    loader->LoadPictures(
        urls,
        [self, serial, ready = std::move(onStoryReady)](bool allArrived) {
            StoryPlayer* player = self.Get();
            if (player != nullptr && player->chapterSerial_ == serial) {
                player->PicturesReady(allArrived, ready);
            }
        },
        std::move(onStoryAssetsProgress));
}

// Starts the chapter whether or not all pictures came; missing ones are only logged. The ready
// callback runs while the cover is still opaque, so what it sets up is not seen half built.
void StoryPlayer::PicturesReady(bool allArrived, const OnStoryReady& onStoryReady) {
    if (!allArrived) {
        Log::Warning("Some asset (image) is missing!!!");
    }
    if (onStoryReady) {
        onStoryReady();
    }
    if (Engine::Image* cover = blackTransition.Get()) {
        Engine::Handle<Engine::Image> handle(cover);
        coverSequence_ = Engine::Tween::NewSequence(this);
        // Waits, fades from the current alpha to 0 and then deactivates the cover. The last step
        // matters beyond looks: Update ignores shortcut keys for as long as the cover is active.
        // The lambdas hold a handle because the image may be gone before the sequence ends.
        coverSequence_.AppendInterval(BLACK_TRANSITION_WAIT)
            .Append(Engine::Tween::To<float>(
                this, [handle] { return handle.Get() ? handle.Get()->Alpha() : 0.0f; },
                [handle](float a) {
                    if (Engine::Image* image = handle.Get()) {
                        image->SetAlpha(a);
                    }
                },
                0.0f, Helpers::ReadingComfort::MotionSeconds(BLACK_TRANSITION_FADE)))
            .AppendCallback([handle] {
                if (Engine::Image* image = handle.Get()) {
                    image->GetSceneObject().SetActive(false);
                }
            });
    }
    // Raised as soon as the fade is set up, not when it has finished: listeners run while the
    // cover is still up.
    OnStoryStarted.Raise();
}

// Stores the step the parser stands on, then shows it. A step that enters a new sequence is sent
// to the server; the others are written to the device only. A completed chapter goes to the view's
// end handling instead, and its final save is sent after a delay.
void StoryPlayer::SetupScene() {
    if (!parser) {
        return;
    }
    // A server save writes the device copy first: one write either way.
    if (parser->HasChangedSequence()) {
        SaveProgressOnServer(0);
    } else {
        SaveProgessOnDevice(0);
    }
    AbstractStoryView* view = currentStoryView.Get();
    if (parser->IsChapterCompleted()) {
        if (view != nullptr) {
            view->HandleEndOfChapter();
        }
        // The ended chapter's state is taken now: a next chapter opened within the delay must not replace it.
        std::string json = parser->BuildSavedJson(0);
        const int gameId = parser->GetGameId();
        Engine::Invoke(this, Config::DELAY_BEFORE_COMPLETED_CHAPTER_SAVE,
                       [this, json = std::move(json), gameId] {
                           Log::Info("Saved Data = {}", json);
                           CallSaveEndpoint(json, gameId, true, 0);
                       });
        return;
    }
    const StoryViewState& state = parser->GetCurrentState();
    SwitchPlanMode(state.mode);
    // Fetched again because SwitchPlanMode may just have put another view in place; the pointer
    // taken above could be the view that was hidden.
    view = currentStoryView.Get();
    if (view != nullptr) {
        view->UpdateSubViews(parser->GetCurrentState());
    }
}

// Chooses the view for a plan's mode. An SMS plan in a chapter not drawn as chat borrows the chat
// view; the other modes return to the view of currentStoryMode.
void StoryPlayer::SwitchPlanMode(PlanMode mode) {
    if (mode == currentPlanMode) {
        return;
    }
    AbstractStoryView* previous = currentStoryView.Get();
    // Call and Black are remembered as Default. After a Call step, a Default step therefore
    // returns early above and keeps the view as it is, while another Call step passes through the
    // whole switch again and runs Init on the view.
    const PlanMode stored = (mode == PlanMode::Call || mode == PlanMode::Black) ? PlanMode::Default : mode;
    const bool previousIsChat = previous != nullptr && previous->Mode() == StoryMode::Chat;
    if (mode == PlanMode::SMS && !previousIsChat) {
        if (AbstractStoryView* chat = FindView(StoryMode::Chat)) {
            currentStoryView = chat;
            // The chat view may still hold the messages of an earlier SMS plan; they must not
            // appear in this one.
            chat->ClearMessages();
        }
    } else {
        // Reached when an SMS plan gives the screen back, and also in a chat chapter at each
        // switch of mode. In both cases the messages shown so far belong to the plan that ended.
        if (previousIsChat) {
            previous->ClearMessages();
        }
        if (AbstractStoryView* view = FindView(currentStoryMode)) {
            currentStoryView = view;
        }
    }
    currentPlanMode = stored;
    AbstractStoryView* current = currentStoryView.Get();
    if (current == nullptr) {
        return;
    }
    if (!current->GetSceneObject().ActiveSelf()) {
        // The new view is switched on before the old one is switched off, so the screen is not
        // left without a view in between.
        current->GetSceneObject().SetActive(true);
        if (previous != nullptr && previous != current) {
            previous->GetSceneObject().SetActive(false);
        }
    }
    // Runs even when the view stays the same, as from Default to Call, so Init on a view has to
    // stand being called repeatedly.
    current->SetStoryPlayer(this);
    current->Init();
}

// Gives the first living view of that mode, or null. SwitchPlanMode keeps the current view when
// the result is null.
AbstractStoryView* StoryPlayer::FindView(StoryMode mode) const {
    for (const auto& handle : storyViews) {
        if (AbstractStoryView* view = handle.Get(); view != nullptr && view->Mode() == mode) {
            return view;
        }
    }
    return nullptr;
}

// A missing mode and an unknown one both mean Classic, so a chapter with an unfamiliar mode text
// still opens. SMS is returned as it is; Init turns it into Chat.
StoryPlayer::StoryMode StoryPlayer::GetStoryMode(const std::optional<std::string>& modeStr) {
    if (!modeStr || *modeStr == "classic") {
        return StoryMode::Classic;
    }
    if (*modeStr == "chat") {
        return StoryMode::Chat;
    }
    if (*modeStr == "sms") {
        return StoryMode::SMS;
    }
    return StoryMode::Classic;
}

void StoryPlayer::OnGamePlayClosed() {
    if (!chapterOpen_) {
        return;  // closed already (the back key and a button in the same frame)
    }
    StopTapContinue();
    // The save has to be sent while the chapter still counts as open, with leave set to 1. A
    // completed chapter is left out, since SetupScene schedules its save when it reaches the end.
    if (parser && !parser->IsChapterCompleted()) {
        SaveProgressOnServer(1);
    }
    chapterOpen_ = false;
    // From here on, answers to picture loads and unlocks find another serial and do nothing. The
    // answer to the save just sent does not look at the serial, so it can still remove the local
    // copy.
    ++chapterSerial_;
    ++stepSerial_;
    choiceUnlockPending_ = false;
    mediaUnlocksPending_.clear();
    if (AbstractStoryView* view = currentStoryView.Get()) {
        view->OnGamePlayClosed();
    }
    OnStoryClosed.Raise();
    // The view and the listeners have been told by now, so they act before the screen is popped.
    // The back stack is used only when the services supply no pop function of their own.
    if (Services().popPlayerScreen) {
        Services().popPlayerScreen();
    } else {
        UI::BackStackManager::Instance().PopScene();
    }
}

void StoryPlayer::OnBackKey() {
    // The search leaves out inactive menus, so a hidden one does not swallow the key. With a menu
    // open the first press hides it, and the next press closes the chapter.
    std::vector<PopupMenuView*> menus = GetSceneObject().GetComponentsInChildren<PopupMenuView>();
    if (!menus.empty()) {
        for (PopupMenuView* menu : menus) {
            menu->Hide();
        }
        return;
    }
    OnGamePlayClosed();
}

void StoryPlayer::OnApplicationPause(bool paused) {
    // The parser outlives the chapter, so chapterOpen_ has to be tested too; otherwise a pause
    // after closing would send the old chapter again. Leave stays 0 because the player has not
    // left the chapter.
    if (paused && chapterOpen_ && parser) {
        SaveProgressOnServer(0);
    }
}

// ---------------------------------------------------------------- interactions

StoryPlayer::OnComplete StoryPlayer::WithStepCost(const OnComplete& onComplete) {
    // The cost is taken when the parser calls back, not when the player acts. It is deducted
    // before onComplete, so whatever that shows next already sees the lower balance.
    return [this, onComplete] {
        ++stepSerial_;
        DeductDialogCost();
        if (onComplete) {
            onComplete();
        }
    };
}

void StoryPlayer::SaveAfterAnswer() {
    // When the answer ends the chapter nothing is sent here, because SetupScene takes care of the
    // final save. Plain taps do not come through this method; their progress is stored when the
    // next step is set up.
    if (parser && !parser->IsChapterCompleted()) {
        SaveProgressOnServer(0);
    }
}

void StoryPlayer::ProcessTap(const OnComplete& onComplete) {
    if (!parser || !CheckDialogCost()) {
        return;
    }
    parser->ProcessTap(WithStepCost(onComplete));
}

void StoryPlayer::ProcessInput(const std::string& value, const OnComplete& onComplete) {
    if (!parser || !CheckDialogCost()) {
        return;
    }
    parser->ProcessInput(value, WithStepCost(onComplete));
    SaveAfterAnswer();
}

void StoryPlayer::ProcessChoice(int64_t choice, int cost, const OnComplete& onComplete) {
    // A free option needs no answer from the server and is played at once, provided the step cost
    // is covered.
    if (cost <= 0) {
        if (parser && CheckDialogCost()) {
            ProcessChoiceAction(choice, onComplete);
        }
        return;
    }
    // The option's bubble has taken the price off the local balance: a pick refused here, by the server or
    // for want of an answer gives it back.
    StoryServerGateway* server = Services().server;
    if (!parser) {
        GiveBackPick(cost, "no chapter");
        return;
    }
    if (!CheckDialogCost()) {
        GiveBackPick(cost, "the step cost is not covered");
        return;
    }
    if (choiceUnlockPending_) {
        // The bubbles take no price while a paid pick is with the server: nothing to give back.
        Log::Warning("A paid pick is still with the server; pick {} ignored", choice);
        return;
    }
    if (server == nullptr) {
        GiveBackPick(cost, "no server");
        return;
    }
    // The body names the pick by its place in the script and its price. A chapter without a slug
    // sends null for it instead of leaving the key out.
    Json::Ordered body = Json::Ordered::object();
    const std::optional<std::string> slug = parser->GetCurrentChapterSlug();
    body["chapter"] = slug ? Json::Ordered(*slug) : Json::Ordered();
    body["sequence"] = parser->GetCurrentSequenceNumber();
    body["plan"] = parser->GetCurrentPlanNumber();
    body["choice"] = choice;
    body["price"] = cost;

    // Set before the request goes out, so that an answer delivered during the call itself finds
    // the pick waiting.
    choiceUnlockPending_ = true;
    Engine::Handle<StoryPlayer> self(this);
    const uint64_t serial = chapterSerial_;
    // The player of this opening while it still waits for this pick's answer.
    const auto waiting = [self, serial]() -> StoryPlayer* {
        StoryPlayer* player = self.Get();
        if (player == nullptr || player->chapterSerial_ != serial || !player->choiceUnlockPending_) {
            return nullptr;
        }
        // Clearing the flag makes the answer count once: a second callback for the same pick gets
        // null. It also happens before the pick is played, so paid options in the next step are
        // not refused.
        player->choiceUnlockPending_ = false;
        return player;
    };
    server->UnlockChoice(
        parser->GetGameId(), parser->GetChapterId(), body.dump(),
        [waiting, choice, cost, onComplete](const std::string& answerText, int /*statusCode*/) {
            StoryPlayer* player = waiting();
            if (player == nullptr) {
                return;
            }
            try {
                std::optional<Json::Value> answer = Json::Parse(answerText);
                // The pick counts as accepted only if the answer is an object without error
                // messages and with a payload that is not null. Any other text that parses gives
                // the price back; the status code is not looked at.
                const Json::Value* payload = answer && answer->is_object() && !HasErrorMessages(*answer)
                                                 ? Json::Find(*answer, "payload")
                                                 : nullptr;
                if (payload == nullptr || payload->is_null()) {
                    GiveBackPick(cost, answerText);
                    return;
                }
                player->ProcessChoiceAction(choice, onComplete);
                UpdateUserFrom(*payload);
            } catch (const std::exception& e) {
                Log::Error("Unlock choice answer failed: {}", e.what());
            }
        },
        [waiting, cost] {
            if (waiting() != nullptr) {
                // The server keys a pick by its position, so trying the same pick again is never charged
                // twice.
                GiveBackPick(cost, "no answer from the server");
                ShowNetworkErrorNotice();
            }
        });
}

// With 50 on the account and a price of 12, the bubble has left 38; adding 12 shows 50 again. The
// update event follows the change, so listeners read the restored amount.
void StoryPlayer::GiveBackPick(int cost, const std::string& reason) {
    // Whenever the pick is not made the server did not charge it: the balance shown goes back to what it
    // holds.
    Log::Error("Error at unlock choice: {}", reason);
    if (StoryAccount* account = Services().account) {
        account->SetBalance(CurrencyType::HARD, account->Balance(CurrencyType::HARD) + cost);
    }
    ActionEvents::CurrencyAmountUpdated();
}

// Does not test the step cost, because both callers have done so. For a paid pick that happened
// before the request; refusing here would lose a pick the server has accepted.
void StoryPlayer::ProcessChoiceAction(int64_t choice, const OnComplete& onComplete) {
    if (!parser) {
        return;
    }
    parser->ProcessChoice(choice, WithStepCost(onComplete));
    SaveAfterAnswer();
}

void StoryPlayer::ProcessInventory(int64_t choice, const OnComplete& onComplete) {
    if (!parser || !CheckDialogCost()) {
        return;
    }
    parser->ProcessInventory(choice, WithStepCost(onComplete));
    SaveAfterAnswer();
}

void StoryPlayer::ProcessWear(const std::string& assetJson, const OnComplete& onComplete) {
    if (!parser || !CheckDialogCost()) {
        return;
    }
    std::optional<Json::Ordered> answer = Json::Parse<Json::Ordered>(assetJson);
    const Json::Ordered* payload = answer ? Json::Find(*answer, "payload") : nullptr;
    const Json::Ordered* message = payload != nullptr ? Json::Find(*payload, "message") : nullptr;
    // Anything but the success code leaves the step where it is and costs nothing. That includes
    // text that does not parse and an answer without a payload.
    if (message == nullptr ||
        Json::ReadText(*message, "code") != std::optional<std::string>(UPDATE_SUCCESS)) {
        Log::Warning("Wardrobe answer without success; the step stays: {}", assetJson);
        return;
    }
    static const Json::Ordered none;
    // A success without "assets" still moves the story on; the parser then receives a null value.
    const Json::Ordered* assets = Json::Find(*payload, "assets");
    parser->ProcessWear(assets != nullptr ? *assets : none, WithStepCost(onComplete));
    SaveAfterAnswer();
}

void StoryPlayer::UnlockMedia(const std::string& token, int cost, int gameId, int chapterId,
                              OnMediaUnlocked onComplete) {
    StoryAccount* account = Services().account;
    const int balance = account != nullptr ? account->Balance(CurrencyType::HARD) : 0;
    // Without an account the balance counts as 0. Unlike a paid pick, nothing is taken off the
    // local balance before the request, so no failure path has anything to give back.
    if (balance < cost) {
        return;
    }
    StoryServerGateway* server = Services().server;
    // The server is tested first, so a token is not marked as pending when no request can follow.
    // A second tap on a medium still being unlocked fails the insert and sends nothing.
    if (server == nullptr || !mediaUnlocksPending_.insert(token).second) {
        return;
    }
    Json::Ordered body = Json::Ordered::object();
    body["token"] = token;
    Engine::Handle<StoryPlayer> self(this);
    const uint64_t serial = chapterSerial_;
    // The player of this opening while this medium's unlock is still with the server.
    const auto waiting = [self, serial, token]() -> StoryPlayer* {
        StoryPlayer* player = self.Get();
        // Erasing does two jobs: it tells whether this unlock was still waiting, and it frees the
        // token for another try. The serial is compared first, so a late answer cannot erase the
        // same token requested by a newer chapter.
        if (player == nullptr || player->chapterSerial_ != serial ||
            player->mediaUnlocksPending_.erase(token) == 0) {
            return nullptr;
        }
        return player;
    };
    server->UnlockMedia(
        gameId, chapterId, body.dump(),
        [waiting, done = std::move(onComplete)](const std::string& answerText, int /*statusCode*/) {
            if (waiting() == nullptr) {
                return;
            }
            Log::Info("@@@ unlock collection = {}", answerText);
            try {
                std::optional<Json::Value> answer = Json::Parse(answerText);
                if (!answer || !answer->is_object()) {
                    return;
                }
                // Every answer carries "errors"; only messages in it are errors.
                const Json::Value* payload = Json::Find(*answer, "payload");
                if (payload == nullptr || payload->is_null() || HasErrorMessages(*answer)) {
                    return;
                }
                UpdateUserFrom(*payload);
                // The caller hears only of success. After a refusal, an unreadable answer or no
                // answer, onComplete is not called.
                if (done) {
                    done(Json::ReadTextOr(*payload, "file"));
                }
            } catch (const std::exception& e) {
                Log::Error("Unlock media answer failed: {}", e.what());
            }
        },
        [waiting, token] {
            if (waiting() != nullptr) {
                Log::Error("Unlock media {}: no answer from the server", token);
                ShowNetworkErrorNotice();
            }
        });
}

int StoryPlayer::GetGameId() const {
    return parser ? parser->GetGameId() : 0;
}

int StoryPlayer::GetChapterId() const {
    return parser ? parser->GetChapterId() : 0;
}

std::optional<std::vector<std::string>> StoryPlayer::GetAvatarImage(const std::string& emotion,
                                                                    const std::string& appearance) const {
    if (!parser) {
        return std::nullopt;
    }
    return parser->GetAvatarImage(emotion, appearance);
}

const std::vector<StoryViewState>& StoryPlayer::FetchHistory() {
    // Static, so that the reference returned without a chapter stays valid after the call.
    static const std::vector<StoryViewState> none;
    return parser ? parser->ReplayHistory() : none;
}

uint64_t StoryPlayer::HistoryGeneration() const {
    return parser ? parser->HistoryGeneration() : 0;
}

// ---------------------------------------------------------------- step cost

bool StoryPlayer::CheckDialogCost() const {
    // Without an account the balance counts as 0, so a step passes only if the tap cost is not
    // above 0. With a cost of 1, a balance of 1 is still enough.
    const StoryAccount* account = Services().account;
    const int balance = account != nullptr ? account->Balance(CurrencyType::SOFT) : 0;
    return balance >= Config::DIALOG_TAP_COST;
}

// Does not test the balance itself; the Process methods call CheckDialogCost before an answer gets
// this far.
void StoryPlayer::DeductDialogCost() {
    if (StoryAccount* account = Services().account) {
        account->SetBalance(CurrencyType::SOFT,
                            account->Balance(CurrencyType::SOFT) - Config::DIALOG_TAP_COST);
    }
    ActionEvents::CurrencyAmountUpdated();
}

// ---------------------------------------------------------------- saving

void StoryPlayer::SaveProgessOnDevice(int leave) {
    const Platform::DataFolder* folder = Services().dataFolder;
    if (!parser || folder == nullptr) {
        return;
    }
    // A failed write is logged and play goes on; the next save tries again with the progress of
    // that time.
    const Platform::FileStatus status = folder->WriteText(localSavePath, parser->BuildSavedJson(leave));
    if (!status.Ok()) {
        Log::Warning("Local save not written: {}", status.message);
    }
}

void StoryPlayer::SaveProgressOnServer(int leave) {
    if (!parser) {
        return;
    }
    // The device first holds the progress the server is sent: a pick is sent before its next step is
    // shown, and the previous step's copy, pushed at the next start, would take the pick back.
    SaveProgessOnDevice(0);
    const std::string json = parser->BuildSavedJson(leave);
    Log::Info("Saved Data = {}", json);
    CallSaveEndpoint(json, parser->GetGameId(), parser->IsChapterCompleted(), leave);
}

void StoryPlayer::SaveOnCompletedChapter() {
    SaveProgressOnServer(0);
}

void StoryPlayer::CallSaveEndpoint(const std::string& json, int gameId, bool isCompleted, int leave) {
    StoryServerGateway* server = Services().server;
    if (server == nullptr || !server->IsAuthTokenOK()) {
        return;  // the local file keeps the progress for the next push
    }
    Engine::Handle<StoryPlayer> self(this);
    // Only the player's existence is tested in the answer, not chapterSerial_: closing raises the
    // serial right after sending its save, and that answer must still clear the local copy. A
    // completed chapter is sent with PUT, a running one with POST.
    server->SaveStory(gameId, leave, isCompleted ? "PUT" : "POST", json,
                      [self, json](const std::string& answerText, int statusCode) {
                          StoryPlayer* player = self.Get();
                          if (player == nullptr) {
                              return;
                          }
                          Log::Info("ret={}", answerText);
                          try {
                              std::optional<Json::Value> answer = Json::Parse(answerText);
                              if (!answer || !answer->is_object()) {
                                  return;
                              }
                              if (HasErrorMessages(*answer)) {
                                  Log::Error("SaveGameResponse error messages non zero: {}", answerText);
                                  return;
                              }
                              // The local copy goes only after an answer without error messages
                              // and with a 2xx status. This comes before the payload is tested, so
                              // a stored save without a payload still clears the device.
                              if (IsSuccess(statusCode)) {
                                  player->RemoveSavedCopyOf(json);
                              }
                              const Json::Value* payload = Json::Find(*answer, "payload");
                              if (payload == nullptr || payload->is_null()) {
                                  return;
                              }
                              UpdateUserFrom(*payload);
                              player->OnStorySavedOnServer.Raise();
                          } catch (const std::exception& e) {
                              Log::Error("Save answer failed: {}", e.what());
                          }
                      });
}

void StoryPlayer::RemoveSavedCopyOf(const std::string& json) {
    const Platform::DataFolder* folder = Services().dataFolder;
    if (folder == nullptr) {
        return;
    }
    // A step shown since this save was sent wrote newer progress: that copy stays for its own save.
    // The leave flag is not progress: a close save (leave 1) accepts the step's local copy (leave 0).
    std::optional<std::string> local = folder->ReadText(localSavePath);
    if (!local) {
        return;
    }
    std::optional<Json::Value> stored = Json::Parse(*local);
    std::optional<Json::Value> sent = Json::Parse(json);
    const Json::Value* storedData = stored ? Json::Find(*stored, "data") : nullptr;
    const Json::Value* sentData = sent ? Json::Find(*sent, "data") : nullptr;
    // Parsed data is compared, not text, so the leave flag outside "data" makes no difference. If
    // step 4 was sent and the file already holds step 5, the two differ and the file stays.
    if (storedData != nullptr && sentData != nullptr && *storedData == *sentData) {
        RemoveProgressFromDevice();
    }
}

// Sends the progress a previous save left on the device. It needs no open chapter: the game id and
// the completed flag come from the file itself. The file is not deleted here but in the answer to
// the save, so a failed push keeps it for another attempt.
void StoryPlayer::PushLocalStateOnServer() {
    const Platform::DataFolder* folder = Services().dataFolder;
    if (folder == nullptr || !folder->Exists(localSavePath)) {
        return;
    }
    std::optional<std::string> text = folder->ReadText(localSavePath);
    if (!text) {
        return;
    }
    std::optional<Json::Value> saved = Json::Parse(*text);
    const Json::Value* data = saved ? Json::Find(*saved, "data") : nullptr;
    if (data == nullptr || !data->is_object()) {
        Log::Warning("Local save is not a saved-state document; left as it is");
        return;
    }
    bool completed = false;
    if (const Json::Value* chapters = Json::Find(*data, "chapters");
        chapters != nullptr && chapters->is_array() && !chapters->empty()) {
        // Only the first chapter record is read, as in ProgressRecordOf. Without one the save
        // counts as unfinished and goes out as POST.
        completed = Json::ReadInt((*chapters)[0], "completed") == 1;
    }
    CallSaveEndpoint(*text, Json::ReadInt(*data, "game_id"), completed, 0);
}

void StoryPlayer::RemoveProgressFromDevice() {
    const Platform::DataFolder* folder = Services().dataFolder;
    if (folder != nullptr && folder->Exists(localSavePath)) {
        folder->Delete(localSavePath);
    }
}

// ---------------------------------------------------------------- tap hint

void StoryPlayer::SetupTapContinue() {
    if (!Config::TAP_TO_CONTINUE_ENABLED) {
        return;
    }
    Engine::CanvasGroup* hint = tapToContinue.Get();
    if (hint == nullptr) {
        return;
    }
    // An earlier hint must be stopped first, or two loops would set the same alpha against each
    // other. It also resets the alpha to 0, where the first fade-in starts.
    StopTapContinue();
    Engine::Handle<Engine::CanvasGroup> handle(hint);
    auto getter = [handle] { return handle.Get() ? handle.Get()->Alpha() : 0.0f; };
    auto setter = [handle](float a) {
        if (Engine::CanvasGroup* g = handle.Get()) {
            g->SetAlpha(a);
        }
    };
    // One round is a wait of 0.5, a fade in of 1.5, a hold of 0.5 and a fade out of 1.5, 4 in all.
    // It repeats until StopTapContinue kills it.
    tapSequence = Engine::Tween::NewSequence(this);
    tapSequence.AppendInterval(0.5)
        .Append(Engine::Tween::To<float>(this, getter, setter, 1.0f, 1.5))
        .AppendInterval(0.5)
        .Append(Engine::Tween::To<float>(this, getter, setter, 0.0f, 1.5))
        .SetLoops(-1, Engine::LoopType::Restart);
}

// Passes the keys pressed in this frame to the current view, but only while the chapter is open
// and nothing lies over it.
void StoryPlayer::Update() {
    const std::vector<Engine::Key>& keys = Engine::EventSystem::KeysPressed();
    AbstractStoryView* view = currentStoryView.Get();
    if (keys.empty() || !chapterOpen_ || view == nullptr || !view->IsActiveAndEnabled()) {
        return;
    }
    // Not while a pop-up, a transition or the in-story menu is over the chapter: a tap would land there.
    if (const UI::BackStackManager* stack = UI::BackStackManager::Existing();
        stack != nullptr && !stack->TakesInput(this)) {
        return;
    }
    const Engine::Image* cover = blackTransition.Get();
    // The cover counts until its fade has ended and deactivated it, so keys pressed during the
    // fade do not advance a step the player cannot yet see clearly.
    if ((cover != nullptr && cover->GetSceneObject().ActiveInHierarchy()) ||
        !GetSceneObject().GetComponentsInChildren<PopupMenuView>().empty()) {
        return;
    }
    for (const Engine::Key key : keys) {
        view->OnShortcutKey(key);
    }
}

void StoryPlayer::StopTapContinue() {
    // Killing the sequence can leave the hint at any point of its fade, so the alpha is set to 0
    // explicitly afterwards.
    tapSequence.Kill();
    if (Engine::CanvasGroup* hint = tapToContinue.Get()) {
        hint->SetAlpha(0);
    }
}

}  // namespace Orvanta::Story
