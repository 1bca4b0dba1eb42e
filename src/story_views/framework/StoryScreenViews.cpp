#include "story_views/framework/StoryScreenViews.h"

#include "story_views/player/StoryPlayer.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {

void PopupMenuView::Awake() {
    GetSceneObject().SetActive(false);
}

void PopupMenuView::OnEnable() {
    BindButtons();
}

// Layout references are resolved after the menu's Awake, so the buttons are wired when it first shows.
void PopupMenuView::BindButtons() {
    if (bound_) {
        return;
    }
    Engine::Handle<PopupMenuView> self(this);
    if (Engine::Button* exit = btnExit.Get()) {
        bound_ = true;
        exit->onClick.AddListener([self] {
            if (PopupMenuView* menu = self.Get()) {
                menu->OnExitClickEvent();
            }
        });
    }
    if (Engine::Button* close = btnClose.Get()) {
        bound_ = true;
        close->onClick.AddListener([self] {
            if (PopupMenuView* menu = self.Get()) {
                menu->OnCloseClickEvent();
            }
        });
    }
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
