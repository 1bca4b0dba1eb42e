#include "story_views/framework/StoryScreenViews.h"

#include "story_views/player/StoryPlayer.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {

// Awake runs when the menu first becomes active, which may be the Show that opens it (the story screen is
// loaded hidden): only a menu nobody asked for hides itself. A layout has set the buttons by then.
void PopupMenuView::Awake() {
    BindButtons();
    if (!showRequested_) {
        GetSceneObject().SetActive(false);
    }
}

void PopupMenuView::BindButtons() {
    Engine::Handle<PopupMenuView> self(this);
    if (Engine::Button* exit = btnExit.Get()) {
        exit->onClick.AddListener([self] {
            if (PopupMenuView* menu = self.Get()) {
                menu->OnExitClickEvent();
            }
        });
    }
    if (Engine::Button* close = btnClose.Get()) {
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
