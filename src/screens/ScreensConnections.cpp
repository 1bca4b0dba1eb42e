/*
 * Joins the dynamic buttons in the UI layer to the concrete screens, so that the UI code needs no
 * knowledge of them. ConnectDynamicButtons stores the hooks, and each hook looks its screen up
 * when it is called, so the screens need not exist yet when the hooks are set.
 */
#include "screens/ScreensConnections.h"

#include "json/Log.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/BackStackManager.h"
#include "ui/DynamicButtons.h"

namespace Orvanta::Screens {

bool PushChapterTitle(const std::string& cover, const std::vector<std::string>& parameters) {
    Story::ChapterTitleCanvas* title = Story::ChapterTitleCanvas::Instance();
    if (title == nullptr) {
        Log::Error("No chapter title screen to open the chapter with");
        return false;
    }
    // The cover is requested before the push, so the preload has begun by the time the screen is
    // shown.
    title->PreloadCoverImage(cover);
    UI::BackStackManager::Instance().PushScene(title, true, parameters);
    return true;
}

UI::GamePlayClosable* ActiveStoryPlayer() {
    Story::StoryPlayer* player = Story::StoryPlayer::Instance();
    if (player == nullptr || !player->GetSceneObject().ActiveInHierarchy()) {
        return nullptr;
    }
    const UI::BackStackManager* stack = UI::BackStackManager::Existing();
    // Existing() may give null, which counts as no active player.
    return stack != nullptr && stack->ContainsScene(player) ? player : nullptr;
}

bool OpenHomePage() {
    BookDisplayScreen* home = BookDisplayScreen::Instance();
    if (home == nullptr) {
        Log::Error("No home page to open");
        return false;
    }
    UI::BackStackManager::Instance().ReplaceAllScenes(home);
    return true;
}

void ConnectDynamicButtons() {
    auto& hooks = UI::DynamicButtonActions::Connections();
    // The hook returns nothing, so a missing title screen shows up only in the log.
    hooks.pushChapterTitle = [](const std::string& cover, const std::vector<std::string>& parameters) {
        PushChapterTitle(cover, parameters);
    };
    hooks.openHomePage = [] { OpenHomePage(); };
    hooks.activeStoryPlayer = [] { return ActiveStoryPlayer(); };
}

}  // namespace Orvanta::Screens
