#pragma once
// The screen that plays one chapter. It builds the story parser from the story document, picks the story
// view for the chapter's mode, downloads the chapter's pictures before the first step, hands each step's
// view state to the view, forwards taps, answers, picks and outfits to the parser, pays for premium options
// and media through the server, and saves progress: on the device after every step (one atomically
// replaced file), on the server at fixed moments:
//
//   every step shown (SetupScene)            device; server only when the step entered a new sequence
//   text answer, option, item, outfit        server, unless the chapter is completed
//   chapter completed                        server DELAY_BEFORE_COMPLETED_CHAPTER_SAVE s later, by PUT
//   application paused during a chapter      server
//   the player closes an unfinished chapter  server with leave 1
//   sign-in at start-up with a local file    the file's content (PushLocalStateOnServer)
//
// Every save names the script it was made on (SCRIPT_FINGERPRINT_KEY in the progress record). A chapter
// resumed on another script whose saved step is gone, or that the history replay cannot reach, resumes at
// the nearest step that can be: the start of the saved plan, else of its sequence, else of the chapter
// (docs/saves.md).
//
// The local file is deleted only once the server has accepted exactly what it holds, so progress is never
// lost to a refused save or to the late answer of an older one. A paid pick or media unlock that is still
// with the server makes a second tap on it do nothing, so nothing is ever charged twice. Every paid pick
// ends: made, or refused with its price given back to the local balance; one whose answer never comes
// also shows the network-error notice, and may then be tried again.
//
// The server, the account, the picture batch and the data folder are reached through Story::Services().
// The player owns the parser (and through it the story document) of the running chapter; an answer that
// arrives after its chapter was closed or replaced is dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ActionEvents.h"
#include "engine/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "json/Json.h"
#include "story_engine/StoryParser.h"
#include "story_engine/StoryViewState.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/CustomCanvasSceneObject.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {

class StoryPlayer : public Engine::Cloneable<StoryPlayer, UI::CustomCanvasSceneObject>,
                    public UI::GamePlayClosable {
public:
    using StoryMode = StoryViewState::StoryMode;
    using PlanMode = StoryViewState::PlanMode;
    using OnComplete = std::function<void()>;
    using OnStoryReady = std::function<void()>;
    // The address that just finished, how many finished, how many the chapter has.
    using OnStoryAssetsProgress = std::function<void(const std::string& url, int index, int count)>;
    using OnMediaUnlocked = std::function<void(const std::string& file)>;

    static constexpr const char* LOCAL_SAVE_PATH = "res2/local_save.json";  // in the data folder
    static constexpr double BLACK_TRANSITION_WAIT = 1.0;                    // seconds before the cover goes
    static constexpr float BLACK_TRANSITION_FADE = 0.2f;
    // The progress record's member naming the script the save was made on (ScriptFingerprint).
    static constexpr const char* SCRIPT_FINGERPRINT_KEY = "script_fingerprint";

    ActionEvent OnStorySavedOnServer;
    ActionEvent OnStoryStarted;
    ActionEvent OnStoryClosed;

    Engine::Handle<Engine::Image> blackTransition;
    Engine::Handle<Engine::CanvasGroup> tapToContinue;
    std::vector<Engine::Handle<AbstractStoryView>> storyViews;
    Engine::Handle<AbstractStoryView> currentStoryView;
    StoryMode currentStoryMode = StoryMode::Classic;
    PlanMode currentPlanMode = PlanMode::Default;
    std::string localSavePath = LOCAL_SAVE_PATH;

    StoryPlayer() = default;
    StoryPlayer(const StoryPlayer& other);

    // The story screen of the main scene (registered when created; hidden until the screen stack shows it).
    static StoryPlayer* Instance() { return UI::ScreenInstance<StoryPlayer>::Instance(); }

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

    // --- chapter ---
    void Init(Json::Ordered storyData, OnStoryReady onStoryReady,
              OnStoryAssetsProgress onStoryAssetsProgress);
    void SetupScene();
    void OnGamePlayClosed() override;
    // Closes the in-story menu when it is open, else the chapter.
    void OnBackKey() override;
    // Whether a chapter is between Init and its close.
    bool IsChapterOpen() const { return chapterOpen_; }
    StoryParser* Parser() const { return parser.get(); }
    // Changes at every Init and close: tells one opening of a chapter from the next.
    uint64_t ChapterSerial() const { return chapterSerial_; }

    // --- interactions (story views) ---
    void ProcessTap(const OnComplete& onComplete);
    void ProcessInput(const std::string& value, const OnComplete& onComplete);
    void ProcessChoice(int64_t choice, int cost, const OnComplete& onComplete);
    void ProcessChoiceAction(int64_t choice, const OnComplete& onComplete);
    void ProcessInventory(int64_t choice, const OnComplete& onComplete);
    void ProcessWear(const std::string& assetJson, const OnComplete& onComplete);
    void UnlockMedia(const std::string& token, int cost, int gameId, int chapterId,
                     OnMediaUnlocked onComplete);
    bool IsChoiceUnlockPending() const { return choiceUnlockPending_; }
    // Changes whenever a step is completed and at every Init and close: a pick made on one step is over
    // once this has moved on.
    uint64_t StepSerial() const { return stepSerial_; }

    int GetGameId() const;
    int GetChapterId() const;
    std::optional<std::vector<std::string>> GetAvatarImage(const std::string& emotion,
                                                           const std::string& appearance) const;
    // The parser's history of the chapter (kept by the parser: valid until the next call or the chapter's
    // end; empty without a chapter) and the generation that names it (StoryParser::HistoryGeneration).
    const std::vector<StoryViewState>& FetchHistory();
    uint64_t HistoryGeneration() const;

    // --- saving ---
    void PushLocalStateOnServer();
    void SaveProgressOnServer(int leave);
    void SaveProgessOnDevice(int leave);
    void SaveOnCompletedChapter();
    void CallSaveEndpoint(const std::string& json, int gameId, bool isCompleted, int leave);
    void RemoveProgressFromDevice();

    // --- step cost ---
    bool CheckDialogCost() const;
    void DeductDialogCost();

    void SwitchPlanMode(PlanMode mode);
    static StoryMode GetStoryMode(const std::optional<std::string>& modeStr);
    // The SHA-256 (hex) of the document's "scenario" as it was handed over, before the parser edits it.
    static std::string ScriptFingerprint(const Json::Ordered& storyData);

    // --- tap hint ---
    void SetupTapContinue();
    void StopTapContinue();

protected:
    void Awake() override;
    // Hands the frame's shortcut keys to the story view while the chapter is what the player sees.
    void Update() override;
    void OnApplicationPause(bool paused) override;

private:
    void DownloadImages(OnStoryReady onStoryReady, OnStoryAssetsProgress onStoryAssetsProgress);
    void PicturesReady(bool allArrived, const OnStoryReady& onStoryReady);
    // Before the parser is built: writes the script's fingerprint into the progress record and, when the
    // save was made on another script and its step cannot be resumed, moves the position to the nearest
    // step that can (variables and choice records stay as they are).
    void ResumeOnCurrentScript(Json::Ordered& storyData);
    OnComplete WithStepCost(const OnComplete& onComplete);
    // A paid pick that is not made: logs why and gives its price back to the local balance.
    static void GiveBackPick(int cost, const std::string& reason);
    AbstractStoryView* FindView(StoryMode mode) const;
    void SaveAfterAnswer();
    // Deletes the local save when it holds the same progress as `json` (a save the server accepted).
    void RemoveSavedCopyOf(const std::string& json);

    std::unique_ptr<StoryParser> parser;
    Engine::Sequence tapSequence;
    Engine::Sequence coverSequence_;
    bool chapterOpen_ = false;
    uint64_t chapterSerial_ =
        0;  // changes at every Init and close: late answers of older chapters are dropped
    uint64_t stepSerial_ = 0;
    bool choiceUnlockPending_ = false;
    std::set<std::string> mediaUnlocksPending_;
    // (chapter id, script fingerprint) of the changed resumes reported so far: each is reported once.
    std::set<std::pair<int, std::string>> reportedResumes_;
};

}  // namespace Orvanta::Story
