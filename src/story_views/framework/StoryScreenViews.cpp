#include "story_views/framework/StoryScreenViews.h"

#include "story_views/player/StoryPlayer.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {

// Awake runs when the menu first becomes active, which may be the Show that opens it (the story screen is
// loaded hidden): only a menu nobody asked for hides itself.
void PopupMenuView::Awake() {
    if (!showRequested_) {
        GetSceneObject().SetActive(false);
    }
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
    showRequested_ = true;
    GetSceneObject().SetActive(true);
}

void PopupMenuView::Hide() {
    showRequested_ = false;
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
