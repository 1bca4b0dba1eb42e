#pragma once
// The message panel: a picture, title, subtitle and text, a leave control (the first button item's
// actions, no caption) and a read button (the second item's actions and title). A callback needs at least
// two button items to be shown here.
//
// A modal (ModalStyle, open and close animations, tab bar untouched), copied from its template for every
// callback and destroyed when it closes.

#include "screens/callbacks/CallbackScreen.h"

namespace Orvanta::Screens {

class CallbackPanelMessageScreen : public Engine::Cloneable<CallbackPanelMessageScreen, CallbackScreen> {
public:
    static constexpr size_t REQUIRED_BUTTON_ITEMS = 2;

    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtSubTitle;
    Engine::Handle<Engine::Text> txtMessage;
    Engine::Handle<Engine::Image> image;
    Engine::Handle<UI::DynamicButtonView> btnLeave;
    Engine::Handle<UI::DynamicButtonView> btnRead;

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::ModalStyle; }
    bool DontAffectBars() const override { return true; }

    // Fills the panel and shows it. False (logged, nothing marked open) when the callback cannot be shown.
    bool ShowMessage(const Api::Callback& shown);

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CallbackScreen::VisitReferences(visit);
        visit(txtTitle);
        visit(txtSubTitle);
        visit(txtMessage);
        visit(image);
        visit(btnLeave);
        visit(btnRead);
    }
};

}  // namespace Orvanta::Screens
