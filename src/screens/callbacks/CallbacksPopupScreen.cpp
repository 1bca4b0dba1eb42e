/*
 * Fills one layout of the pop-up from a callback and puts the screen on the modal stack. ShowPopup
 * and ShowNotification follow the same order: Open, choose the panel with ShowOnly, fill pictures
 * and texts, then PushModal. For a banner, OnScreenInit later starts the timed slide that ends by
 * closing the screen. The presence of actionsHelper_ marks a screen as a banner: ShowNotification
 * creates it, and both OnScreenInit and OnButtonAction do nothing without it.
 */
#include "screens/callbacks/CallbacksPopupScreen.h"

#include "json/Log.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/BackStackManager.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {
namespace {

constexpr const char* MATCH_TITLE_KEY = "CALLBACK_MATCH_TITLE";

// An element that the layout leaves out, or that has been destroyed, is passed over silently.
void SetShown(const Engine::Handle<Engine::SceneObject>& element, bool shown) {
    if (Engine::SceneObject* object = element.Get()) {
        object->SetActive(shown);
    }
}

// Closes `screen` when it is the top modal; any other pop-up over it is left alone.
void CloseIfTopModal(const UI::CustomCanvasSceneObject& screen) {
    // PopModal takes whichever modal is on top, so the screen's identity is compared first.
    // Without that check a banner whose time runs out under another pop-up would close that one
    // instead.
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    UI::CustomCanvasSceneObject* scene = stack.PeekScene();
    // The test for an empty list has to come before back(), which is undefined on an empty vector.
    if (scene == nullptr || scene->arrModalScreens.empty() ||
        scene->arrModalScreens.back().Get() != &screen) {
        Log::Warning("Callback pop-up: not the top pop-up, left open");
        return;
    }
    stack.PopModal(false);
}

}  // namespace

// --- full-screen layout ---

void CallbackFullScreen::Init(CallbackScreen& owner, const std::string& sprite, const std::string& title,
                              const std::string& message, bool isCloseable) {
    // The full-screen picture keeps its aspect ratio (true); the other layouts of the pop-up pass
    // false.
    owner.ShowPicture(img, sprite, true);
    SetLabel(txtTitle, title);
    SetLabel(txtMessage, message);
    if (Engine::Button* close = btnClose.Get()) {
        // Set in both directions, so a button left visible in the layout is hidden for a callback
        // that cannot be closed this way.
        close->GetSceneObject().SetActive(isCloseable);
        // Binds the click once per instance, however often Init runs, so that one tap does not pop
        // two modals.
        if (!bound_) {
            bound_ = true;
            Story::Bubble::BindClick(close, *this, &CallbackFullScreen::OnCloseClickEvent);
        }
    }
}

void CallbackFullScreen::OnCloseClickEvent() {
    UI::PlayButtonSound();
    UI::BackStackManager::Instance().PopModal(false);
}

// --- the pop-up ---

CallbacksPopupScreen::CallbacksPopupScreen(const CallbacksPopupScreen& other)
    : Cloneable(other),
      blackBG(other.blackBG),
      popupPanel_1(other.popupPanel_1),
      popupPanel_2(other.popupPanel_2),
      notificationPanel(other.notificationPanel),
      popupFullScreen(other.popupFullScreen),
      image_1(other.image_1),
      txtTitle_1(other.txtTitle_1),
      txtMessage_1(other.txtMessage_1),
      image_2(other.image_2),
      txtTitle_2(other.txtTitle_2),
      txtMatch_2(other.txtMatch_2),
      imgMatch_2(other.imgMatch_2),
      buttonContainerVertical_1(other.buttonContainerVertical_1),
      buttonContainerHorizontal_1(other.buttonContainerHorizontal_1),
      buttonContainerVertical_2(other.buttonContainerVertical_2),
      buttonContainerHorizontal_2(other.buttonContainerHorizontal_2),
      buttonRounded(other.buttonRounded),
      buttonText(other.buttonText),
      notificationPopup(other.notificationPopup),
      imageNotif(other.imageNotif),
      txtTitleNotif(other.txtTitleNotif),
      txtMessageNotif(other.txtMessageNotif) {}

// A new handle field has to be added here, in the copy constructor and in
// RegisterCallbackScreenComponents. The copy constructor lists the fields by hand because the
// unique_ptr member cannot be copied; a field forgotten there is empty in each copy. The action
// runner, the slide sequence and the bound flag are left out of it on purpose, so a copy starts
// without them.
void CallbacksPopupScreen::VisitReferences(Engine::ReferenceVisitor& visit) {
    CallbackScreen::VisitReferences(visit);
    visit(blackBG);
    visit(popupPanel_1);
    visit(popupPanel_2);
    visit(notificationPanel);
    visit(popupFullScreen);
    visit(image_1);
    visit(txtTitle_1);
    visit(txtMessage_1);
    visit(image_2);
    visit(txtTitle_2);
    visit(txtMatch_2);
    visit(imgMatch_2);
    visit(buttonContainerVertical_1);
    visit(buttonContainerHorizontal_1);
    visit(buttonContainerVertical_2);
    visit(buttonContainerHorizontal_2);
    visit(buttonRounded);
    visit(buttonText);
    visit(notificationPopup);
    visit(imageNotif);
    visit(txtTitleNotif);
    visit(txtMessageNotif);
}

// Hides all four layouts before showing the chosen one, so the result does not depend on what the
// template had switched on. With a null panel just the background is set.
void CallbacksPopupScreen::ShowOnly(Engine::SceneObject* shown, bool dimmed) {
    SetShown(popupPanel_1, false);
    SetShown(popupPanel_2, false);
    SetShown(notificationPanel, false);
    // This handle points to a component and not to a scene object, so SetShown cannot take it.
    if (CallbackFullScreen* full = popupFullScreen.Get()) {
        full->GetSceneObject().SetActive(false);
    }
    SetShown(blackBG, dimmed);
    if (shown != nullptr) {
        shown->SetActive(true);
    }
}

void CallbacksPopupScreen::GenerateButtons(const Engine::Handle<Engine::SceneObject>& vertical,
                                           const Engine::Handle<Engine::SceneObject>& horizontal) {
    // Works on the screen's own callback member and not on a parameter, and ShowPopup calls it
    // after Open. The same two button templates serve all layouts; only the containers differ.
    UI::DynamicButtonsHelper helper(callback);
    helper.GenerateButtons(vertical.Get(), horizontal.Get(), buttonRounded.Get(), buttonText.Get());
}

void CallbacksPopupScreen::ShowPopup(const Api::Callback& shown, PopupType popup) {
    Open(shown);
    const CallbackData data = ReadCallbackData(shown);
    // There is no default case: each PopupType has its own label, so a new value needs a decision
    // here.
    switch (popup) {
        case PopupType::Match: {
            ShowOnly(popupPanel_2.Get(), true);
            ShowPicture(image_2, data.thumb, false);
            // The placeholder and the match picture exclude each other: a blank image shows the
            // text, any other image hides it.
            if (Engine::SceneObject* placeholder = txtMatch_2.Get()) {
                placeholder->SetActive(IsBlankText(data.image));
            }
            ShowPicture(imgMatch_2, data.image, false);
            SetLabel(txtTitle_2, data.name);
            GenerateButtons(buttonContainerVertical_2, buttonContainerHorizontal_2);
            break;
        }
        case PopupType::FullScreen: {
            CallbackFullScreen* full = popupFullScreen.Get();
            ShowOnly(full != nullptr ? &full->GetSceneObject() : nullptr, true);
            if (full != nullptr) {
                full->Init(*this, data.image, data.title, data.message, data.closable);
                GenerateButtons(full->verticalContainer, full->horizontalContainer);
            }
            break;
        }
        // The rewarded-video offer looks like a plain message; what sets it apart lies in its
        // buttons.
        case PopupType::Message:
        case PopupType::RewardedVideo:
            ShowOnly(popupPanel_1.Get(), true);
            ShowPicture(image_1, data.image, false);
            SetLabel(txtTitle_1, data.title);
            SetLabel(txtMessage_1, data.message);
            GenerateButtons(buttonContainerVertical_1, buttonContainerHorizontal_1);
            break;
    }
    // Comes last, when the panel is chosen and filled, so the modal does not open with the
    // template's contents.
    PushModal();
}

void CallbacksPopupScreen::ShowNotification(const Api::Callback& shown) {
    Open(shown);
    // No dark background: the banner leaves the page below it undimmed.
    ShowOnly(notificationPanel.Get(), false);
    const CallbackData data = ReadCallbackData(shown);
    ShowPicture(imageNotif, data.image, false);
    SetLabel(txtTitleNotif, data.title);
    SetLabel(txtMessageNotif, data.message);
    // Created before PushModal, because OnScreenInit takes a missing runner to mean that this is
    // not a banner.
    actionsHelper_ = std::make_unique<UI::DynamicButtonActions>();
    if (Engine::RectTransform* banner = notificationPopup.Get()) {
        // Moves the banner to its starting height of 200 and keeps the x from the layout, so the
        // slide begins from the same place whatever the layout says.
        banner->SetAnchoredPosition({banner->AnchoredPosition().x, NOTIFICATION_HIDDEN_POS});
        if (!bannerBound_) {
            bannerBound_ = true;
            Story::Bubble::BindClick(banner->GetComponent<Engine::Button>(), *this,
                                     &CallbacksPopupScreen::OnButtonAction);
        }
    }
    PushModal();
}

void CallbacksPopupScreen::OnScreenInit(const std::vector<std::string>& parameters) {
    CallbackScreen::OnScreenInit(parameters);
    // The banner's time starts when it is on screen, not while it waits for the end of start-up.
    Engine::RectTransform* banner = notificationPopup.Get();
    // Leaves the other layouts alone, and a repeated initialisation does not start a second slide
    // while the first is running.
    if (actionsHelper_ == nullptr || banner == nullptr || bannerSequence_.IsActive()) {
        return;
    }
    Engine::Handle<Engine::RectTransform> moving(banner);
    // Builds one slide from the current height to y. The rectangle is held by a handle, so a step
    // that runs after the banner is gone does nothing, and x is read afresh at each step so that
    // only the height changes.
    auto slideTo = [this, moving](float y) {
        return Engine::Tween::To<float>(
            this, [moving] { return moving ? moving->AnchoredPosition().y : 0.0f; },
            [moving](float value) {
                if (Engine::RectTransform* rect = moving.Get()) {
                    rect->SetAnchoredPosition({rect->AnchoredPosition().x, value});
                }
            },
            static_cast<float>(y), NOTIFICATION_SLIDE_TIME);
    };
    // The banner moves from 200 to -100 during the first 0.5 s, stays until 5.5 s, is back at 200
    // at 6 s, and then the closing callback runs.
    bannerSequence_ = Engine::Tween::NewSequence(this);
    bannerSequence_.Append(slideTo(NOTIFICATION_SHOW_POS))
        .AppendInterval(NOTIFICATION_STAY_TIME)
        .Append(slideTo(NOTIFICATION_HIDDEN_POS))
        .AppendCallback([self = Engine::Handle<CallbacksPopupScreen>(this)] {
            // The screen may have been closed or destroyed by the time the sequence ends, so both
            // are checked before closing it.
            if (CallbacksPopupScreen* screen = self.Get(); screen != nullptr && !screen->IsClosed()) {
                CloseIfTopModal(*screen);
            }
        });
}

void CallbacksPopupScreen::OnButtonAction() {
    UI::PlayButtonSound();
    const UI::DynamicButtonsHelper helper(callback);
    // A callback without buttons makes the banner a plain notice: the tap gives its sound and
    // nothing more.
    if (helper.Buttons().items.empty() || actionsHelper_ == nullptr) {
        return;
    }
    // Runs all actions of the first item in their order. With two items holding three actions and
    // one, a tap runs the three and ignores the other item.
    const std::vector<UI::Action> actions = helper.Buttons().items.front().actions;
    for (const UI::Action& action : actions) {
        actionsHelper_->ProcessAction(action);
    }
}

// The placeholder's wording comes from the language table and not from the callback. The handle
// refers to a scene object, so its text component is looked up and may be missing.
void CallbacksPopupScreen::LocalizeTexts() {
    if (Engine::Text* text = txtMatch_2 ? txtMatch_2->GetComponent<Engine::Text>() : nullptr) {
        text->SetText(UI::Localize(MATCH_TITLE_KEY));
    }
}

// The screen can close before the banner's 6 s are over, for example through an action. The
// sequence is stopped here so that it does not go on moving the banner.
void CallbacksPopupScreen::OnClosing() {
    bannerSequence_.Kill();
}

}  // namespace Orvanta::Screens
