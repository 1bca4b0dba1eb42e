#pragma once
// Two further elements of the story screen: the in-story menu and the rush-mode element.
//
// PopupMenuView is hidden when created and shown by the chat top bar's settings button. Its exit button
// plays the button sound and closes the chapter through the story player that contains the menu, exactly as
// the top bar's back button does; its close button only hides the menu. While it is open it takes every
// tap and drag on its area (the backdrop, the panel around the buttons): none reaches the story view.
//
// RushModeView hides itself when created; nothing shows it.

#include "engine/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"

namespace Orvanta::Story {

class StoryPlayer;

class PopupMenuView : public Engine::Cloneable<PopupMenuView>, public Engine::PointerHandler {
public:
    Engine::Handle<Engine::Button> btnExit;
    Engine::Handle<Engine::Button> btnClose;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(btnExit);
        visit(btnClose);
    }

    void Show();
    void Hide();
    bool IsShown() const;
    void OnExitClickEvent();
    void OnCloseClickEvent();

    // A tap or drag on the menu's own area ends here.
    bool HandlesClick() const override { return true; }
    bool HandlesDrag() const override { return true; }

protected:
    void Awake() override;

private:
    void BindButtons();
    bool showRequested_ = false;
};

class RushModeView : public Engine::Cloneable<RushModeView> {
protected:
    void Awake() override;
};

}  // namespace Orvanta::Story
