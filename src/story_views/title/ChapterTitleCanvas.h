#pragma once
// The screen between choosing to read and the first step of a chapter: the story title, the chapter title
// and the story's cover, while the chapter is asked for (play, restart the chapter "RC", restart the story
// "RG"), its story document is handed to the story player and its pictures download ("Downloading: 3/10"
// and a bar). When the pictures are ready the story player takes this screen's place on the stack and shows
// the first step. While a chapter is on screen the application's background layer is hidden and the banner
// advert is up.
//
// Parameters of the push: story id, story title, chapter id, chapter title, optional restart option.
// A request answered with a status other than 200, or not answered at all, or an answer without a story
// document shows why on the screen with a button back (the back key leaves it too); an answer that arrives
// after the screen was opened again for another chapter is dropped.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "story_views/StoryServices.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::Story {

class StoryPlayer;

class ChapterTitleCanvas : public Engine::Cloneable<ChapterTitleCanvas, UI::CustomCanvasSceneObject> {
public:
    static constexpr const char* DOWNLOADING = "Downloading: ";
    static constexpr const char* RESTART_CHAPTER = "RC";
    static constexpr const char* RESTART_STORY = "RG";
    static constexpr const char* BUILT_IN_COVERS = "AssetCache/StoryImages/";
    // Localization keys of the failure line: the server refused the chapter (no such story or chapter, not
    // reached yet), or no answer came.
    static constexpr const char* STORY_NOT_AVAILABLE = "STORY_NOT_AVAILABLE";
    static constexpr const char* CHAPTER_LOAD_FAILED = "CHAPTER_LOAD_FAILED";

    // How the application reaches what this screen needs (filled at start-up; tests plug in doubles).
    struct Hooks {
        // Sends a chapter request: PUT to `uri` with the authorization headers, no body, 5 retries and a
        // 60-second time-out; `answer` gets status 0 and no body when no answer comes. Empty: the request
        // is only logged.
        std::function<void(const std::string& uri, ServerAnswer answer)> sendChapterRequest;
        // The built-in cover named `path` ("AssetCache/StoryImages/" + name), or nullptr.
        std::function<std::shared_ptr<Engine::Sprite>(const std::string& path)> builtInCover;
        // Shows (true) or hides the banner advert.
        std::function<void(bool shown)> showBanner;
    };
    static Hooks& Connections();

    Engine::Handle<Engine::Text> txtGameTitle;
    Engine::Handle<Engine::Text> txtChapterTitle;
    Engine::Handle<Engine::Image> imgBackground;
    Engine::Handle<Engine::Text> txtLoadingStatus;
    Engine::Handle<Engine::Image> progressBar;
    Engine::Handle<StoryPlayer> player;
    Engine::Handle<Engine::SceneObject> backgroundCanvas;
    // Shown when the chapter cannot be had: the reason and a button back to where the player came from.
    Engine::Handle<Engine::SceneObject> failurePanel;
    Engine::Handle<Engine::Text> txtFailure;
    Engine::Handle<Engine::Button> btnFailureBack;
    int32_t currentGameId = 0;
    int32_t currentChapterId = 0;

    static ChapterTitleCanvas* Instance() { return UI::ScreenInstance<ChapterTitleCanvas>::Instance(); }

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

    void OnScreenInit(const std::vector<std::string>& parameters) override;
    void PreloadCoverImage(const std::string& imgUrl);
    void HandleStoryStart();
    void HandleStoryClose();

    // The request address for a restart option, for the current story and chapter.
    std::string ChapterRequestUri(const std::string& restartOption) const;
    void ReadChapterStart(const std::string& restartOption);
    // What the progress of the picture batch shows.
    void ShowProgress(int index, int count);
    // Shows the failure panel with the localized text of `key` (hidden again at the next opening).
    void ShowFailure(const std::string& key);
    bool IsFailureShown() const;
    void OnFailureBackClickEvent();

protected:
    void Awake() override;

private:
    void OnChapterAnswer(const std::string& body, int statusCode, uint64_t serial);
    void OnReady(uint64_t serial);
    StoryPlayer* Player() const;

    uint64_t openSerial_ = 0;
    uint64_t coverSerial_ = 0;
    bool subscribed_ = false;
};

}  // namespace Orvanta::Story
