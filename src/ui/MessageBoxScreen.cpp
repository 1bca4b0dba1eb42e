/*
 * Shows one question at a time and reports its answer through a callback. The static entry points
 * look up the registered instance, settle the button labels and hand over to _ShowDialogYesNo,
 * which stores the handler, reopens the question and starts the opening tweens. Both buttons and
 * the back key end in Answer, which starts the closing tweens and then calls the handler. They
 * share answered_, which is true before the first showing and again from each answer until the
 * next showing. Opening and closing share tweens_, and each stops what is running there before
 * adding its own.
 */
#include "ui/MessageBoxScreen.h"

#include "engine/World.h"
#include "engine/ui/EventSystem.h"
#include "json/Log.h"
#include "ui/SingleInstance.h"
#include "ui/UiServices.h"
#include "ui/UiTweens.h"

namespace Orvanta::UI {

using Engine::Tween;
using Engine::Vec3;

namespace {

// Only an exact "-" is replaced; an empty label passes through unchanged and leaves the button
// without text.
std::string LabelOrDefault(const std::string& label, const char* key) {
    return label == MessageBoxScreen::DEFAULT_LABEL ? Localize(key, false) : label;
}
}  // namespace

// Copies the layout references and hiddenPosition only. The handler, answered_, the back-key frame
// and the tweens keep their defaults, so a copy starts with no open question and does not share
// the running animation of its source.
MessageBoxScreen::MessageBoxScreen(const MessageBoxScreen& other)
    : Cloneable(other),
      hiddenPosition(other.hiddenPosition),
      canvasGroup(other.canvasGroup),
      animatingTransform(other.animatingTransform),
      txtTitle(other.txtTitle),
      txtMessage(other.txtMessage),
      txtYes(other.txtYes),
      txtNo(other.txtNo),
      btnYes(other.btnYes),
      btnNo(other.btnNo) {}

MessageBoxScreen* MessageBoxScreen::Instance() {
    return SingleInstance<MessageBoxScreen>::Instance();
}

void MessageBoxScreen::Awake() {
    // False means another instance holds the registration and this object is being destroyed, so
    // there is nothing to bind.
    if (SingleInstance<MessageBoxScreen>::Register(this, OnRegister::Deactivate)) {
        BindParts();
    }
}

void MessageBoxScreen::BindParts() {
    if (!canvasGroup) {
        canvasGroup = GetComponent<Engine::CanvasGroup>();
    }
    // The panel is the second child, so at least two children must exist; with fewer the handle
    // stays empty.
    if (!animatingTransform && GetSceneObject().ChildCount() > 1) {
        animatingTransform = GetSceneObject().Child(1)->GetComponent<Engine::RectTransform>();
    }
    if (Engine::Button* yes = btnYes.Get()) {
        // Clearing first keeps one tap from running the handler twice, but it also drops listeners
        // added to the button elsewhere before this point.
        yes->onClick.RemoveAllListeners();
        yes->onClick.AddListener([this] { OnYesClickEvent(); });
    }
    if (Engine::Button* no = btnNo.Get()) {
        no->onClick.RemoveAllListeners();
        no->onClick.AddListener([this] { OnNoClickEvent(); });
    }
}

// ---------------------------------------------------------------------------------------------------------
// Showing

void MessageBoxScreen::ShowDialogYesNo(const std::string& title, const std::string& msg,
                                       OptionEvent optionEvent, bool isNoButtonActive,
                                       const std::string& sNoButton, const std::string& sYesButton) {
    MessageBoxScreen* box = Instance();
    if (!box) {
        // The question is dropped here: optionEvent is not called, so the caller gets no answer at
        // all.
        Log::Error("No message box to show \"{}\": {}", title, msg);
        return;
    }
    box->_ShowDialogYesNo(title, msg, std::move(optionEvent), isNoButtonActive,
                          LabelOrDefault(sNoButton, "NO"), LabelOrDefault(sYesButton, "YES"));
}

void MessageBoxScreen::ShowDialogOK(const std::string& title, const std::string& msg,
                                    OptionEvent optionEvent) {
    MessageBoxScreen* box = Instance();
    if (!box) {
        Log::Error("No message box to show \"{}\": {}", title, msg);
        return;
    }
    // The yes button reports DIALOG_YES, which has the same value as DIALOG_OK (1), so a handler
    // may compare with either.
    box->_ShowDialogYesNo(title, msg, std::move(optionEvent), false, Localize("NO", false),
                          Localize("OK", false));
}

void MessageBoxScreen::ShowRemoveAccountDialog(const std::string& title, const std::string& msg,
                                               OptionEvent optionEvent, bool isNoButtonActive,
                                               const std::string& sNoButton, const std::string& sYesButton) {
    ShowDialogYesNo(title, msg, std::move(optionEvent), isNoButtonActive, sNoButton, sYesButton);
}

void MessageBoxScreen::_ShowDialogYesNo(const std::string& title, const std::string& msg,
                                        OptionEvent optionEvent, bool isNoButtonActive,
                                        const std::string& sNoButton, const std::string& sYesButton) {
    // Showing the box over an unanswered question replaces the earlier handler, which is then not
    // called.
    optionEvent_ = std::move(optionEvent);
    answered_ = false;
    PlayOpenAnimation();
    if (Engine::Text* t = txtTitle.Get()) {
        t->SetText(title.empty() ? Localize("CONFIRMATION", false) : title);
    }
    if (Engine::Text* t = txtMessage.Get()) {
        t->SetText(msg);
    }
    if (Engine::Text* t = txtYes.Get()) {
        t->SetText(sYesButton);
    }
    if (Engine::Text* t = txtNo.Get()) {
        t->SetText(sNoButton);
    }
    if (Engine::Button* no = btnNo.Get()) {
        // Set on every showing because the same object is reused: an OK notice hides the button,
        // and the next yes/no question has to bring it back.
        no->GetSceneObject().SetActive(isNoButtonActive);
    }
    if (Engine::Button* yes = btnYes.Get()) {
        yes->GetSceneObject().SetActive(true);
    }
}

bool MessageBoxScreen::PopupState() const {
    // During the fade-out the object is still active, so activity alone would report an answered
    // question as open.
    return GetSceneObject().ActiveInHierarchy() && !answered_;
}

bool MessageBoxScreen::TakesBackKey() {
    MessageBoxScreen* box = Instance();
    if (!box) {
        return false;
    }
    // Once Update has answered with the back key, PopupState is already false, and the second test
    // still claims the key for the rest of that frame. A press in frame 120 stores 120: asked
    // again in frame 120 this returns true, in frame 121 false.
    return box->PopupState() || box->backAnsweredFrame_ == Engine::World::GetClock().FrameCount();
}

// ---------------------------------------------------------------------------------------------------------
// Answering

void MessageBoxScreen::Update() {
    // Without the answered_ test a press during the fade-out would still record its frame, and
    // TakesBackKey would claim a key that Answer ignores.
    if (Engine::EventSystem::BackPressed() && !answered_) {
        backAnsweredFrame_ = Engine::World::GetClock().FrameCount();
        OnNoClickEvent();
    }
}

void MessageBoxScreen::OnYesClickEvent() {
    Answer(DIALOG_YES);
}

void MessageBoxScreen::OnNoClickEvent() {
    Answer(DIALOG_NO);
}

void MessageBoxScreen::Answer(int value) {
    if (answered_) {
        return;
    }
    answered_ = true;
    PlayButtonSound();
    // The close must start before the handler runs. If the handler shows the box again,
    // PlayOpenAnimation kills these closing tweens; in the reverse order the close would kill the
    // new opening and hide the new question.
    PlayCloseAnimation();
    // The handler may show the box again at once; it gets a fresh question.
    OptionEvent handler = std::move(optionEvent_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly, and before
    // the call, so that a handler stored by a new showing is not wiped.
    optionEvent_ = nullptr;
    if (handler) {
        handler(value);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Animations

void MessageBoxScreen::StopAnimation() {
    for (Tween& t : tweens_) {
        // Values stay where they are, so a close that interrupts an opening continues from the
        // current opacity and scale.
        t.Kill(Engine::Complete::No);
    }
    tweens_.clear();
}

void MessageBoxScreen::PlayOpenAnimation() {
    StopAnimation();
    if (Engine::CanvasGroup* group = canvasGroup.Get()) {
        // Opacity and scale get their start values before the object is activated, so the box does
        // not appear at the values left from earlier.
        group->SetAlpha(0);
    }
    if (Engine::RectTransform* panel = animatingTransform.Get()) {
        panel->SetScale({0.01f, 0.01f, 0.01f});
    }
    GetSceneObject().SetActive(true);
    tweens_.push_back(Tweens::Fade(this, canvasGroup, 1.0f, FADE_TIME));
    tweens_.push_back(Tweens::Scale(this, animatingTransform, Vec3{1, 1, 1}, FADE_TIME));
}

void MessageBoxScreen::PlayCloseAnimation() {
    StopAnimation();
    // The completion callback holds a handle instead of a plain pointer, so it does nothing once
    // the object is gone.
    Engine::Handle<Engine::SceneObject> self = &GetSceneObject();
    tweens_.push_back(Tweens::Fade(this, canvasGroup, 0.0f, FADE_TIME));
    tweens_.push_back(
        Tweens::Scale(this, animatingTransform, Vec3{0.01f, 0.01f, 0.01f}, FADE_TIME).OnComplete([self] {
            if (self) {
                self->SetActive(false);
            }
        }));
}

}  // namespace Orvanta::UI
