#pragma once
// The base of every screen: a full-screen page or a pop-up over a page, shown only through the screen
// stack (BackStackManager). A component on the screen's canvas object.
//
// A screen declares how it is presented by overriding the properties (HasOpenAnim, AnimateStyle, Index,
// HasBottomBar, ...), and reacts to the stack through the hooks OnScreenInit / OnScreenPause /
// OnScreenResume / OnScreenClose (call the base version: it runs the animations and the bars).
//
// Screens exist from the start in the main scene: each registers itself as its class's single instance
// when created (`RegisterScreenInstance`), destroys itself when one is registered already, and stays
// inactive until the stack shows it.
//
// Animations: every show and hide tween lasts ANIMATE_TIME on the game clock and acts on `canvasGroup`
// (opacity) and `animatingTransform` (anchored position, scale). A completion passed to
// PlayShowAnimation / PlayHideAnimation runs once, when the animation's last tween ends. Starting a new
// animation on a screen ends the one still running without its completion, so a late completion of an
// earlier transition never hides or closes a screen that has been shown again since.

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ease.h"
#include "engine/Math.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "ui/AnimationStyle.h"
#include "ui/SingleInstance.h"

namespace Orvanta::UI {

class CustomCanvasSceneObject : public Engine::Component {
public:
    static constexpr double ANIMATE_TIME = 0.2;  // seconds
    static constexpr Engine::Vec2 HIDDEN_POS_LEFT{-400, 0};
    static constexpr Engine::Vec2 HIDDEN_POS_RIGHT{400, 0};
    static constexpr Engine::Vec2 HIDDEN_POS_BOTTOM{0, -600};

    // This scene's modals; back() is the top (last pushed).
    std::vector<Engine::Handle<CustomCanvasSceneObject>> arrModalScreens;
    // The part that moves and scales; the first child's rect transform when the layout sets none.
    Engine::Handle<Engine::RectTransform> animatingTransform;
    Engine::Vec2 leftPos{};
    Engine::Vec2 rightPos{};
    Engine::Handle<Engine::CanvasGroup> canvasGroup;
    bool isCSInitialized = false;
    Engine::Handle<Engine::SceneObject> nativeAdGO;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(arrModalScreens);
        visit(animatingTransform);
        visit(canvasGroup);
        visit(nativeAdGO);
    }

    // --- presentation (override to declare) ---
    virtual bool HasOpenAnim() const { return false; }
    virtual bool HasCloseAnim() const { return false; }
    virtual AnimationStyle AnimateStyle() const { return AnimationStyle::None; }
    virtual bool HasTopBar() const { return false; }
    virtual bool HasBottomBar() const { return false; }
    // True: showing or resuming this screen leaves the tab bar as it is.
    virtual bool DontAffectBars() const { return false; }
    virtual bool HasTopBarBackButton() const { return false; }
    // The localized "BACK" when the top bar has a back button, else empty.
    virtual std::string TopBarTextTitle() const;
    virtual bool HasNativeAds() const { return false; }
    // The place in the left-to-right page order that AutoSlide follows.
    virtual int Index() const { return 0; }
    // The ease of the slide tweens and the AutoSlide sequences.
    virtual Engine::Ease CurrentEaseType() const { return Engine::Ease::InQuad; }

    // --- hooks ---
    virtual void EnableDisableObject(bool value);
    // Shown by a push or a replace; the meaning of `parameters` belongs to each screen.
    virtual void OnScreenInit(const std::vector<std::string>& parameters);
    // Another scene covers this one.
    virtual void OnScreenPause();
    // This screen becomes visible again.
    virtual void OnScreenResume();
    // The screen leaves the stack.
    virtual void OnScreenClose();

    // Native advertisement placeholders: nothing is created; they hand back what they were given.
    virtual Engine::SceneObject* CreateNativeAd(Engine::SceneObject* nativeAd, Engine::SceneObject* parent,
                                                const std::string& templateName, int siblingIndex,
                                                const std::function<void()>& onFailure);
    virtual Engine::SceneObject* KillNativeAd(bool removeCached);
    virtual Engine::SceneObject* PauseNativeAd();
    virtual Engine::SceneObject* ResumeNativeAd();

    // --- called by the screen stack ---
    // First init, effective once: the animating transform, the opacity group, the AutoSlide points.
    void _CustomScreenInit();  // NOLINT(bugprone-reserved-identifier)
    void PlayShowAnimation(std::function<void()> functionToCall);
    void PlayHideAnimation(std::function<void()> functionToCall);
    void ResumeWithAnimation();
    void ResumeWithoutAnimation();
    void CloseWithAnimation();
    void CloseWithoutAnimation();

    void OpenAnimationFinished();
    void PauseAnimationFinished();
    void ResumeAnimationFinished();
    void CloseAnimationFinished();

    // The canvas that draws the screen (on its own object), or nullptr.
    Engine::Canvas* GetCanvas() const { return GetComponent<Engine::Canvas>(); }
    // Whether a show or hide animation of this screen is running.
    bool IsAnimating() const;

protected:
    CustomCanvasSceneObject() = default;
    CustomCanvasSceneObject(const CustomCanvasSceneObject& other);

    // Activation hook: shows the native-ad placeholder when the screen has native ads.
    void OnEnable() override;

private:
    enum class Direction { Show, Hide };
    void ApplyBars();
    // Plays the show or hide animation with `finished` as completion, or runs `finished` at once.
    void Animate(bool animated, Direction direction, void (CustomCanvasSceneObject::*finished)());
    void StopTransition();
    Engine::Tween Track(Engine::Tween tween);
    // The animated parts, or a failure naming the screen when its layout lacks them.
    Engine::RectTransform& RequireTransform() const;
    Engine::CanvasGroup& RequireGroup() const;
    Engine::Tween FadeTo(float alpha);
    Engine::Tween MoveXTo(float x);
    Engine::Tween MoveYTo(float y);
    Engine::Tween MoveTo(Engine::Vec2 position);
    Engine::Tween ScaleTo(float scale);

    std::vector<Engine::Tween> transition_;
};

// A screen registers itself from its Awake and then stays inactive until the stack shows it:
//   void Awake() override { ScreenInstance<BookDisplayScreen>::Register(this); }
template <class T>
class ScreenInstance {
public:
    static T* Instance() { return SingleInstance<T>::Instance(); }
    static bool Register(T* screen) { return SingleInstance<T>::Register(screen, OnRegister::Deactivate); }
};

}  // namespace Orvanta::UI
