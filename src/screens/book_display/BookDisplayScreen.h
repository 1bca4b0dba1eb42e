#pragma once
// The home page: the one story the server features (the application data's "screens"."default"."story"),
// with its cover, title, season, current chapter and excerpt, the server's action button, a read control
// that opens the chapter title screen for the current chapter, and a restart menu (restart the chapter
// "RC" or the whole story "RG", each confirmed in a message box).
//
// The record is read anew at every use, so what the page shows is as fresh as the last Init: the start-up
// flow and a "refresh" callback call Init, and the page fills itself again whenever it is shown or becomes
// visible again (a chapter that ends pops back to it). A cover whose address did not change is kept as it
// is: no flicker, no new download. A cover that cannot be fetched leaves the previous one.
//
// A page of the screen stack: Index 2, AutoSlide, open and close animations, tab bar shown and left alone.
// One instance, registered when created; it stays hidden until the stack shows it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "ui/CustomCanvasSceneObject.h"
#include "ui/DynamicButtons.h"

namespace Orvanta::Screens {

class BookDisplayScreen : public Engine::Cloneable<BookDisplayScreen, UI::CustomCanvasSceneObject> {
public:
    static constexpr const char* RESTART_CHAPTER = "RC";
    static constexpr const char* RESTART_STORY = "RG";
    static constexpr const char* DEFAULT_READ_KEY = "READ_BUTTON";

    Engine::Handle<Engine::Image> imgCover;  // with an aspect-ratio fitter
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtSeason;
    Engine::Handle<Engine::Text> txtChapter;
    Engine::Handle<Engine::Text> txtDescription;
    Engine::Handle<UI::DynamicButtonView> dynamicButton;
    Engine::Handle<Engine::SceneObject> restartPopup;
    // Controls, bound to the handlers when the page is created; the captions are set from the dictionary.
    Engine::Handle<Engine::Button> btnRead;
    Engine::Handle<Engine::Text> txtRead;
    Engine::Handle<Engine::Button> btnClose;
    Engine::Handle<Engine::Button> btnRestart;
    Engine::Handle<Engine::Button> btnRestartChapter;
    Engine::Handle<Engine::Text> txtRestartChapter;
    Engine::Handle<Engine::Button> btnRestartStory;
    Engine::Handle<Engine::Text> txtRestartStory;
    Engine::Handle<Engine::Button> btnRestartCancel;
    Engine::Handle<Engine::Text> txtRestartCancel;

    static BookDisplayScreen* Instance() { return UI::ScreenInstance<BookDisplayScreen>::Instance(); }

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::AutoSlide; }
    int Index() const override { return 2; }
    bool HasBottomBar() const override { return true; }
    bool DontAffectBars() const override { return true; }

    void Init();
    void OnScreenInit(const std::vector<std::string>& parameters) override;
    void OnScreenResume() override;

    void OnReadClickEvent();
    void OnCloseClickEvent();
    void OnRestartClickEvent();
    void OnRestartCancelClickEvent();
    void OnRestartChapterClickEvent();
    void OnRestartStoryClickEvent();

    // The cover address the page shows or is fetching ("" before the first Init).
    const std::string& CoverUrl() const { return coverUrl_; }

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void EnsureBound();
    void ShowCover(const std::string& url);
    void ShowRestartPopup(bool shown);
    void AskRestart(const std::string& option);
    void Restart(const std::string& option);

    std::string coverUrl_;
    uint64_t coverSerial_ = 0;
    bool bound_ = false;
};

}  // namespace Orvanta::Screens
