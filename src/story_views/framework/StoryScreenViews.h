#pragma once
// Two further elements of the story screen: the in-story menu and the rush-mode element.
//
// PopupMenuView is hidden when created and shown by the chat top bar's settings button. Its exit button
// plays the button sound and closes the chapter through the story player that contains the menu, exactly as
// the top bar's back button does; its close button only hides the menu.
//
// RushModeView hides itself when created; nothing shows it.

#include "engine/Component.h"
#include "engine/ui/Button.h"

namespace Orvanta::Story {

class StoryPlayer;

class PopupMenuView : public Engine::Cloneable<PopupMenuView> {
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

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void BindButtons();
    bool bound_ = false;
    bool showRequested_ = false;
};

class RushModeView : public Engine::Cloneable<RushModeView> {
protected:
    void Awake() override;
};

}  // namespace Orvanta::Story
