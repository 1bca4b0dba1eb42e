#pragma once
// The screen stack: every page (scene) and every pop-up over a page (modal) is shown and closed here.
//
// Scenes form a stack; the top one is the visible page. Each scene keeps its own stack of modals
// (CustomCanvasSceneObject::arrModalScreens); a modal always belongs to the scene on top when it was
// pushed and is closed when that scene leaves. While a transition runs, the blocker
// ("UIBlockerForScreenTransitions-Canvas", a full-screen canvas that swallows every touch) is active; the
// completion of the transition releases it. Code-initiated navigation is not blocked.
//
// The manager also answers the device back key (once per frame: close the top modal, else close the story,
// else the page, else ask to quit) and holds the queue of server callbacks, handed one at a time, newest
// first, to the callback dispatcher.
//
// One manager per application: `Instance()` creates it on first use as the object "_BackStackManager".
// Screens are never created by the stack; callers pass the registered instances. Main thread only.

#include <string>
#include <vector>

#include "app/Envelope.h"
#include "engine/Component.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::UI {

class BackStackManager : public Engine::Cloneable<BackStackManager> {
public:
    using Screen = CustomCanvasSceneObject;
    using Params = std::vector<std::string>;

    static constexpr const char* BLOCKER_NAME = "UIBlockerForScreenTransitions-Canvas";
    static constexpr const char* BLOCKER_PATH = "/UIBlockerForScreenTransitions-Canvas";

    static BackStackManager& Instance();
    // The manager when it exists, without creating it.
    static BackStackManager* Existing();

    // Index of the scene being left by the current transition, and of the one being entered.
    int oldSceneIndex = 0;
    int newSceneIndex = 0;

    // --- scenes ---
    // Shows `newScene` over the current scene; the current one is paused (hidden) when `hidePrevious`.
    void PushScene(Screen* newScene, bool hidePrevious, const Params& customInitParams = {});
    // Back to the scene below, or the quit question when only one scene is left.
    void PopScene();
    // Removes `replaceCount` scenes and shows `newScene` in their place.
    void ReplaceScene(Screen* newScene, int replaceCount = 1, const Params& customInitParams = {});
    // Empties the stack and shows `newScene` alone.
    void ReplaceAllScenes(Screen* newScene, const Params& customInitParams = {});
    Screen* PeekScene() const;
    Screen* PeekScene_1() const;
    bool ContainsScene(const Screen* screen) const;
    size_t SceneCount() const { return menuStack_.size(); }

    // --- modals of the top scene ---
    void PushModal(Screen* newScene, const Params& customInitParams = {});
    // Closes the top modal; with `wasCallback`, hands the next queued server callback on.
    void PopModal(bool wasCallback = false);
    void PopAllModals();
    bool HasModalOpen() const;

    // Whether `screen` is the one the player acts on: the top scene, with no modal, message box or
    // transition over it. Keyboard shortcuts go only to that screen.
    bool TakesInput(const Screen* screen) const;

    // --- blocker and drawing order ---
    void SetBlockUI(bool value);
    bool IsUIBlocked() const;
    // Drawing order 0 for `fromScreen`'s canvas and 1 for `toScreen`'s, when both are given.
    static void SortTwoScreens(Screen* fromScreen, Screen* toScreen);

    // --- server callbacks ---
    // Queues the callbacks in order and, unless a callback pop-up is open, hands one on.
    void AddCallbackList(const std::vector<Api::Callback>& list);
    // Hands the newest queued callback to the dispatcher (nothing when the queue is empty).
    void ConsumeOneCallback();
    void SetAsCallbackPopupOpened() { isCallbackPopup_ = true; }
    void SetAsCallbackPopupClosed() { isCallbackPopup_ = false; }
    bool IsCallbackPopupOpen() const { return isCallbackPopup_; }
    const std::vector<Api::Callback>& PendingCallbacks() const { return callbacksList_; }

    // What the back key does (called once per frame when it went down; public for the automation).
    void HandleBackKey();

protected:
    void Awake() override;
    void Update() override;

private:
    Engine::SceneObject* Blocker();
    static void CloseModalsWithoutAnimation(Screen& scene);

    std::vector<Engine::Handle<Screen>> menuStack_;
    Engine::Handle<Engine::SceneObject> uiBlocker_;
    std::vector<Api::Callback> callbacksList_;
    bool isCallbackPopup_ = false;
    bool warnedNoBlocker_ = false;
};

}  // namespace Orvanta::UI
