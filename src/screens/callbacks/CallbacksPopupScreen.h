#pragma once
// The callback pop-up: one screen with four layouts, of which one shows per callback.
//
//   message      picture, title, text and the callback's buttons (also the rewarded-video offer)
//   match        the match's thumbnail and name, its picture or a placeholder text, and the buttons
//   full-screen  picture, title, text, the buttons and an optional close button (CallbackFullScreen)
//   banner       a notification that slides in from the top, stays 5 s and slides out (6 s in all), then
//                closes; a tap runs the first button item's actions and leaves it open unless one of
//                them closes it
//
// A modal (ModalStyle, open and close animations, tab bar untouched), copied from its template for every
// callback and destroyed when it closes.

#include <memory>
#include <vector>

#include "engine/Tween.h"
#include "engine/ui/Button.h"
#include "screens/callbacks/CallbackScreen.h"
#include "screens/callbacks/CallbackScreens.h"

namespace Orvanta::Screens {

// The full-screen layout of the callback pop-up.
class CallbackFullScreen : public Engine::Cloneable<CallbackFullScreen> {
public:
    Engine::Handle<Engine::Image> img;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtMessage;
    Engine::Handle<Engine::Button> btnClose;
    Engine::Handle<Engine::SceneObject> verticalContainer;
    Engine::Handle<Engine::SceneObject> horizontalContainer;

    // The picture (with its aspect ratio) through `owner`, the texts, and the close button when closable.
    void Init(CallbackScreen& owner, const std::string& sprite, const std::string& title,
              const std::string& message, bool isCloseable);
    void OnCloseClickEvent();

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(img);
        visit(txtTitle);
        visit(txtMessage);
        visit(btnClose);
        visit(verticalContainer);
        visit(horizontalContainer);
    }

private:
    bool bound_ = false;
};

class CallbacksPopupScreen : public Engine::Cloneable<CallbacksPopupScreen, CallbackScreen> {
public:
    static constexpr int NOTIFICATION_HIDDEN_POS = 200;
    static constexpr int NOTIFICATION_SHOW_POS = -100;
    static constexpr double NOTIFICATION_SLIDE_TIME = 0.5;  // seconds
    static constexpr double NOTIFICATION_STAY_TIME = 5.0;   // seconds

    Engine::Handle<Engine::SceneObject> blackBG;
    Engine::Handle<Engine::SceneObject> popupPanel_1;
    Engine::Handle<Engine::SceneObject> popupPanel_2;
    Engine::Handle<Engine::SceneObject> notificationPanel;
    Engine::Handle<CallbackFullScreen> popupFullScreen;
    // Message layout.
    Engine::Handle<Engine::Image> image_1;
    Engine::Handle<Engine::Text> txtTitle_1;
    Engine::Handle<Engine::Text> txtMessage_1;
    // Match layout: thumbnail, name, the placeholder shown without a match picture, the match picture.
    Engine::Handle<Engine::Image> image_2;
    Engine::Handle<Engine::Text> txtTitle_2;
    Engine::Handle<Engine::SceneObject> txtMatch_2;
    Engine::Handle<Engine::Image> imgMatch_2;
    Engine::Handle<Engine::SceneObject> buttonContainerVertical_1;
    Engine::Handle<Engine::SceneObject> buttonContainerHorizontal_1;
    Engine::Handle<Engine::SceneObject> buttonContainerVertical_2;
    Engine::Handle<Engine::SceneObject> buttonContainerHorizontal_2;
    // The templates of the two button kinds.
    Engine::Handle<Engine::SceneObject> buttonRounded;
    Engine::Handle<Engine::SceneObject> buttonText;
    // The banner: its moving rectangle (with a button) and content.
    Engine::Handle<Engine::RectTransform> notificationPopup;
    Engine::Handle<Engine::Image> imageNotif;
    Engine::Handle<Engine::Text> txtTitleNotif;
    Engine::Handle<Engine::Text> txtMessageNotif;

    CallbacksPopupScreen() = default;
    CallbacksPopupScreen(const CallbacksPopupScreen& other);

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::ModalStyle; }
    bool DontAffectBars() const override { return true; }

    void OnScreenInit(const std::vector<std::string>& parameters) override;

    void ShowPopup(const Api::Callback& shown, PopupType popup);
    void ShowNotification(const Api::Callback& shown);
    // The tap on the banner.
    void OnButtonAction();

    // The banner's runner of actions (exists once a banner was shown).
    UI::DynamicButtonActions* ActionsHelper() const { return actionsHelper_.get(); }

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

protected:
    void OnClosing() override;
    void LocalizeTexts() override;

private:
    void ShowOnly(Engine::SceneObject* shown, bool dimmed);
    void GenerateButtons(const Engine::Handle<Engine::SceneObject>& vertical,
                         const Engine::Handle<Engine::SceneObject>& horizontal);

    std::unique_ptr<UI::DynamicButtonActions> actionsHelper_;
    Engine::Sequence bannerSequence_;
    bool bannerBound_ = false;
};

}  // namespace Orvanta::Screens
