#include "story_views/framework/StoryScreenViews.h"

#include "story_views/player/StoryPlayer.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {

void PopupMenuView::Awake() {
    GetSceneObject().SetActive(false);
}

void PopupMenuView::Show() {
    GetSceneObject().SetActive(true);
}

void PopupMenuView::Hide() {
    GetSceneObject().SetActive(false);
}

bool PopupMenuView::IsShown() const {
    return GetSceneObject().ActiveSelf();
}

void PopupMenuView::OnExitClickEvent() {
    UI::PlayButtonSound();
    Hide();
    if (StoryPlayer* player = GetSceneObject().GetComponentInParent<StoryPlayer>(Engine::Inactive::Include)) {
        player->OnGamePlayClosed();
    }
}

void PopupMenuView::OnCloseClickEvent() {
    UI::PlayButtonSound();
    Hide();
}

void RushModeView::Awake() {
    GetSceneObject().SetActive(false);
}

}  // namespace Orvanta::Story
