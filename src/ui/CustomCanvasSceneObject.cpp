/*
 * Carries a screen through its life on the stack: first-time setup, showing, being covered,
 * returning and closing, with the tweens between these states. The animated entry points hand a
 * completion to Animate, which either plays the tweens or runs the completion at once, so both
 * ways end in the same method. Between them, the completions switch the object off and release the
 * touch blocker. transition_ holds the tweens of the latest animation, and each new animation
 * empties it first. _CustomScreenInit has to come before any animation, because it fills in
 * canvasGroup and the slide positions.
 */
#include "ui/CustomCanvasSceneObject.h"

#include <stdexcept>

#include "ui/BackStackManager.h"
#include "ui/UiServices.h"
#include "ui/UiTweens.h"

namespace Orvanta::UI {

using Engine::Ease;
using Engine::Tween;
using Engine::Vec2;
using Engine::Vec3;

// The switch has no default label, so a compiler can warn when a new style is not handled; a value
// outside the enum falls through to "Unknown".
const char* AnimationStyleName(AnimationStyle style) {
    switch (style) {
        case AnimationStyle::None:
            return "None";
        case AnimationStyle::ModalStyle:
            return "ModalStyle";
        case AnimationStyle::LeftSlide:
            return "LeftSlide";
        case AnimationStyle::RightSlide:
            return "RightSlide";
        case AnimationStyle::BottomSlide:
            return "BottomSlide";
        case AnimationStyle::AutoSlide:
            return "AutoSlide";
    }
    return "Unknown";
}

// transition_ is left out on purpose of ownership: running tweens stay with the source, and the
// copy starts with none. isCSInitialized is copied along with the handles and positions, so a copy
// of an initialized screen skips _CustomScreenInit.
CustomCanvasSceneObject::CustomCanvasSceneObject(const CustomCanvasSceneObject& other)
    : Component(other),
      arrModalScreens(other.arrModalScreens),
      animatingTransform(other.animatingTransform),
      leftPos(other.leftPos),
      rightPos(other.rightPos),
      canvasGroup(other.canvasGroup),
      isCSInitialized(other.isCSInitialized),
      nativeAdGO(other.nativeAdGO) {}

std::string CustomCanvasSceneObject::TopBarTextTitle() const {
    return HasTopBarBackButton() ? Localize("BACK", false) : std::string();
}

void CustomCanvasSceneObject::EnableDisableObject(bool value) {
    GetSceneObject().SetActive(value);
}

// ---------------------------------------------------------------------------------------------------------
// Hooks

void CustomCanvasSceneObject::_CustomScreenInit() {
    if (isCSInitialized) {
        return;
    }
    // Set before the work, so later calls return at once and keep positions that were changed
    // after the first init.
    isCSInitialized = true;
    // A transform already set wins over the first child. With no children the handle stays empty,
    // and RequireTransform reports that when an animation needs it.
    if (!animatingTransform) {
        Engine::SceneObject& self = GetSceneObject();
        if (self.ChildCount() > 0) {
            animatingTransform = self.Child(0)->GetComponent<Engine::RectTransform>();
        }
    }
    // Taken from the screen's own object whatever the handle held before; every show style needs
    // it for opacity.
    canvasGroup = GetComponent<Engine::CanvasGroup>();
    leftPos = {-900, 0};
    rightPos = {900, 0};
}

// The order matters: the init supplies what the animation moves and fades, and the object is
// active before its tweens start. Without an open animation, OpenAnimationFinished runs inside
// this call and the blocker is released at once.
void CustomCanvasSceneObject::OnScreenInit(const std::vector<std::string>& parameters) {
    (void)parameters;
    _CustomScreenInit();
    ApplyBars();
    EnableDisableObject(true);
    Animate(HasOpenAnim(), Direction::Show, &CustomCanvasSceneObject::OpenAnimationFinished);
}

// With a close animation the object stays active until the tweens end; PauseAnimationFinished then
// deactivates it. Without one it is deactivated within this call.
void CustomCanvasSceneObject::OnScreenPause() {
    Animate(HasCloseAnim(), Direction::Hide, &CustomCanvasSceneObject::PauseAnimationFinished);
}

void CustomCanvasSceneObject::ApplyBars() {
    if (!DontAffectBars()) {
        // The link may be empty, in which case there is no bar to switch.
        if (TabBarControl* bar = TabBarLink::Get()) {
            bar->EnableDisableObject(HasBottomBar());
        }
    }
}

// Calls the completion through a member pointer, so one routine serves opening, pausing, resuming
// and closing. A screen without the animation still passes through its completion, which the
// blocker release depends on.
void CustomCanvasSceneObject::Animate(bool animated, Direction direction,
                                      void (CustomCanvasSceneObject::*finished)()) {
    if (!animated) {
        (this->*finished)();
    } else if (direction == Direction::Show) {
        PlayShowAnimation([this, finished] { (this->*finished)(); });
    } else {
        PlayHideAnimation([this, finished] { (this->*finished)(); });
    }
}

void CustomCanvasSceneObject::OnScreenResume() {
    try {
        ApplyBars();
        EnableDisableObject(true);
    } catch (const std::exception&) {
        // A failing resume must not stop the transition around it.
    }
}

void CustomCanvasSceneObject::OnScreenClose() {
    EnableDisableObject(false);
}

void CustomCanvasSceneObject::OnEnable() {
    if (HasNativeAds()) {
        if (Engine::SceneObject* ad = nativeAdGO.Get()) {
            ad->SetActive(true);
        }
    }
}

Engine::SceneObject* CustomCanvasSceneObject::CreateNativeAd(Engine::SceneObject* nativeAd,
                                                             Engine::SceneObject* parent,
                                                             const std::string& templateName,
                                                             int siblingIndex,
                                                             const std::function<void()>& onFailure) {
    (void)parent;
    (void)templateName;
    (void)siblingIndex;
    (void)onFailure;
    return nativeAd;
}

Engine::SceneObject* CustomCanvasSceneObject::KillNativeAd(bool removeCached) {
    (void)removeCached;
    return nativeAdGO.Get();
}

Engine::SceneObject* CustomCanvasSceneObject::PauseNativeAd() {
    return nativeAdGO.Get();
}

Engine::SceneObject* CustomCanvasSceneObject::ResumeNativeAd() {
    return nativeAdGO.Get();
}

// ---------------------------------------------------------------------------------------------------------
// Transitions driven by the stack

void CustomCanvasSceneObject::ResumeWithAnimation() {
    OnScreenResume();
    // The close flag decides, as for every other return of a screen (screens set both flags alike).
    Animate(HasCloseAnim(), Direction::Show, &CustomCanvasSceneObject::ResumeAnimationFinished);
}

void CustomCanvasSceneObject::ResumeWithoutAnimation() {
    OnScreenResume();
    ResumeAnimationFinished();
}

void CustomCanvasSceneObject::CloseWithAnimation() {
    Animate(HasCloseAnim(), Direction::Hide, &CustomCanvasSceneObject::CloseAnimationFinished);
}

// Running tweens are dropped before the close completes, so an unfinished show or hide cannot go
// on changing the screen or fire its own completion afterwards.
void CustomCanvasSceneObject::CloseWithoutAnimation() {
    StopTransition();
    CloseAnimationFinished();
}

void CustomCanvasSceneObject::OpenAnimationFinished() {
    BackStackManager::Instance().SetBlockUI(false);
}

// The only completion of the four that leaves the blocker alone: a pause happens while another
// scene is opening, and that scene's OpenAnimationFinished releases it.
void CustomCanvasSceneObject::PauseAnimationFinished() {
    EnableDisableObject(false);
    PauseNativeAd();
}

void CustomCanvasSceneObject::ResumeAnimationFinished() {
    BackStackManager::Instance().SetBlockUI(false);
    ResumeNativeAd();
}

// Calls the virtual OnScreenClose last, so an override runs with the blocker already released and,
// through the base version, switches the object off.
void CustomCanvasSceneObject::CloseAnimationFinished() {
    BackStackManager::Instance().SetBlockUI(false);
    OnScreenClose();
}

// ---------------------------------------------------------------------------------------------------------
// Animations

bool CustomCanvasSceneObject::IsAnimating() const {
    // Finished tweens stay in the list until the next StopTransition, so the list being non-empty
    // does not mean that something is running.
    for (const Tween& t : transition_) {
        if (t.IsActive()) {
            return true;
        }
    }
    return false;
}

void CustomCanvasSceneObject::StopTransition() {
    for (Tween& t : transition_) {
        // Killed without completing: if a screen is shown again halfway through its 0.2 second
        // hide, the old completion would otherwise deactivate it.
        t.Kill(Engine::Complete::No);
    }
    transition_.clear();
}

// Keeps one copy for StopTransition and IsAnimating and returns another, so the caller can chain
// SetEase or OnComplete.
Tween CustomCanvasSceneObject::Track(Tween tween) {
    transition_.push_back(tween);
    return tween;
}

// The exception is caught inside PlayShowAnimation and PlayHideAnimation, which then finish
// without tweens, so a missing part does not leave the transition waiting.
Engine::RectTransform& CustomCanvasSceneObject::RequireTransform() const {
    Engine::RectTransform* rt = animatingTransform.Get();
    if (!rt) {
        throw std::runtime_error("The screen " + Name() + " has no animating transform");
    }
    return *rt;
}

Engine::CanvasGroup& CustomCanvasSceneObject::RequireGroup() const {
    Engine::CanvasGroup* group = canvasGroup.Get();
    if (!group) {
        throw std::runtime_error("The screen " + Name() + " has no opacity group");
    }
    return *group;
}

Tween CustomCanvasSceneObject::FadeTo(float alpha) {
    return Tweens::Fade(this, canvasGroup, alpha, ANIMATE_TIME);
}

Tween CustomCanvasSceneObject::MoveXTo(float x) {
    return Tweens::MoveX(this, animatingTransform, x, ANIMATE_TIME);
}

Tween CustomCanvasSceneObject::MoveYTo(float y) {
    return Tweens::MoveY(this, animatingTransform, y, ANIMATE_TIME);
}

Tween CustomCanvasSceneObject::MoveTo(Vec2 position) {
    return Tweens::Move(this, animatingTransform, position, ANIMATE_TIME);
}

Tween CustomCanvasSceneObject::ScaleTo(float scale) {
    return Tweens::Scale(this, animatingTransform, Vec3{scale, scale, scale}, ANIMATE_TIME);
}

// Puts the screen at its starting pose, then tweens it to rest at full opacity. The start values
// are set explicitly because an earlier hide, possibly cut short, may have left any position,
// scale or alpha behind.
void CustomCanvasSceneObject::PlayShowAnimation(std::function<void()> functionToCall) {
    StopTransition();
    // An empty std::function throws when called, so a missing completion is replaced by one that
    // does nothing.
    const std::function<void()> done = functionToCall ? std::move(functionToCall) : [] {};
    try {
        const Ease ease = CurrentEaseType();
        switch (AnimateStyle()) {
            case AnimationStyle::ModalStyle:
                RequireGroup().SetAlpha(0);
                // Starts at one hundredth of full size and grows to 1 while fading in; only the
                // fade carries the completion, so it runs once.
                RequireTransform().SetScale({0.01f, 0.01f, 0.01f});
                Track(ScaleTo(1));
                Track(FadeTo(1)).OnComplete(done);
                break;
            case AnimationStyle::LeftSlide:
            case AnimationStyle::RightSlide: {
                RequireGroup().SetAlpha(0);
                // The start point is 400 units to the side with y at 0, so tweening x alone brings
                // the screen to the origin.
                RequireTransform().SetAnchoredPosition(
                    AnimateStyle() == AnimationStyle::LeftSlide ? HIDDEN_POS_LEFT : HIDDEN_POS_RIGHT);
                Track(MoveXTo(0)).SetEase(ease);
                Track(FadeTo(1)).OnComplete(done);
                break;
            }
            case AnimationStyle::BottomSlide:
                RequireGroup().SetAlpha(0);
                RequireTransform().SetAnchoredPosition(HIDDEN_POS_BOTTOM);
                Track(MoveYTo(0)).SetEase(ease);
                Track(FadeTo(1)).OnComplete(done);
                break;
            case AnimationStyle::AutoSlide: {
                // This style moves without fading, so the alpha must be set to 1 here or a screen
                // left transparent would slide in unseen.
                RequireGroup().SetAlpha(1);
                const BackStackManager& stack = BackStackManager::Instance();
                // Pages enter from the side they occupy in the page order. Going from index 1 to
                // 2, 1 < 2 holds and the page starts at x 900; going back from 2 to 1 it starts at
                // -900. Equal indexes use the left side.
                RequireTransform().SetAnchoredPosition(stack.oldSceneIndex < Index() ? rightPos : leftPos);
                Engine::Sequence sequence = Tween::NewSequence(this);
                // The callback is appended after the move, so the completion waits until the page
                // has arrived.
                sequence.Append(MoveTo({0, 0})).AppendCallback(done).SetEase(ease);
                Track(sequence);
                break;
            }
            case AnimationStyle::None:
            default:
                RequireGroup().SetAlpha(0);
                RequireTransform().SetAnchoredPosition({0, 0});
                Track(FadeTo(1)).OnComplete(done);
                break;
        }
    } catch (const std::exception& e) {
        // A screen whose layout lacks what its animation moves still opens, at rest.
        Log::Error("{}", e.what());
        // Tweens started before the failure are dropped, so they cannot run on beside the
        // completion called below.
        StopTransition();
        if (Engine::CanvasGroup* group = canvasGroup.Get()) {
            group->SetAlpha(1);
        }
        done();
    }
}

// Mirrors PlayShowAnimation but starts from wherever the screen is now, so hiding during an
// unfinished show continues from the pose reached so far.
void CustomCanvasSceneObject::PlayHideAnimation(std::function<void()> functionToCall) {
    StopTransition();
    const std::function<void()> done = functionToCall ? std::move(functionToCall) : [] {};
    try {
        const Ease ease = CurrentEaseType();
        switch (AnimateStyle()) {
            case AnimationStyle::ModalStyle:
                // Both parts are checked before the first tween is made, so a missing one leads
                // straight to the fallback.
                RequireTransform();
                RequireGroup();
                Track(FadeTo(0)).OnComplete(done);
                Track(ScaleTo(0.01f));
                break;
            case AnimationStyle::LeftSlide:
            case AnimationStyle::RightSlide:
            case AnimationStyle::BottomSlide: {
                RequireTransform();
                RequireGroup();
                const AnimationStyle style = AnimateStyle();
                Tween slide = style == AnimationStyle::BottomSlide ? MoveYTo(HIDDEN_POS_BOTTOM.y)
                              : style == AnimationStyle::LeftSlide ? MoveXTo(HIDDEN_POS_LEFT.x)
                                                                   : MoveXTo(HIDDEN_POS_RIGHT.x);
                Track(slide).SetEase(ease);
                Track(FadeTo(0)).OnComplete(done);
                break;
            }
            case AnimationStyle::AutoSlide: {
                const BackStackManager& stack = BackStackManager::Instance();
                RequireTransform();
                // The counterpart of the choice in PlayShowAnimation, so both pages travel the
                // same way. Leaving index 1 for 2, 2 < 1 fails and the page goes to x -900 while
                // the new one comes in from 900.
                Vec2 target = stack.newSceneIndex < Index() ? rightPos : leftPos;
                Engine::Sequence sequence = Tween::NewSequence(this);
                sequence.Append(MoveTo(target)).AppendCallback(done).SetEase(ease);
                Track(sequence);
                break;
            }
            case AnimationStyle::None:
            default:
                // No hide animation: the screen leaves at once, so its pause or close still completes.
                done();
                break;
        }
    } catch (const std::exception&) {
        // Nothing to animate: the screen leaves at once.
        StopTransition();
        done();
    }
}

}  // namespace Orvanta::UI
