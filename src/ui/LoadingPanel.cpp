/*
 * Drives the shared loading overlay: the loading flag, splash and input blocker are set together
 * by ShowLoading, while the network-error notice runs on its own timed fade. Awake registers the
 * instance and puts all of them in the hidden state. The elements are held by handles and checked
 * before use, so a layout may leave them out.
 */
#include "ui/LoadingPanel.h"

#include "engine/World.h"
#include "json/Log.h"
#include "ui/SingleInstance.h"
#include "ui/UiTweens.h"

namespace Orvanta::UI {

namespace {

void SetActive(const Engine::Handle<Engine::SceneObject>& object, bool value) {
    if (Engine::SceneObject* o = object.Get()) {
        o->SetActive(value);
    }
}
}  // namespace

// `notice_` is not copied: a running fade stays with the panel that started it.
LoadingPanel::LoadingPanel(const LoadingPanel& other)
    : Cloneable(other),
      imgSplashBackground(other.imgSplashBackground),
      uiBlocker(other.uiBlocker),
      networkErrorPanel(other.networkErrorPanel),
      isLoading_(other.isLoading_) {}

LoadingPanel* LoadingPanel::Instance() {
    return SingleInstance<LoadingPanel>::Instance();
}

// The start state: nothing loading, splash, blocker and notice hidden.
void LoadingPanel::Awake() {
    // A panel whose registration is refused leaves its elements as they are.
    if (!SingleInstance<LoadingPanel>::Register(this)) {
        return;
    }
    ShowLoading(false, false, false);
    SetActive(imgSplashBackground, false);
    if (Engine::CanvasGroup* notice = networkErrorPanel.Get()) {
        notice->GetSceneObject().SetActive(false);
    }
}

void LoadingPanel::ShowLoading(bool value, bool showSplash, bool shouldUIBlock) {
    isLoading_ = value;
    SetActive(imgSplashBackground, showSplash);
    SetActive(uiBlocker, shouldUIBlock);
}

bool LoadingPanel::IsErrorNetworkShown() const {
    Engine::CanvasGroup* notice = networkErrorPanel.Get();
    // True during the fades too, as the notice is deactivated only when the sequence completes.
    return notice && notice->GetSceneObject().ActiveInHierarchy();
}

void LoadingPanel::ShowErrorNetwork() {
    Engine::CanvasGroup* notice = networkErrorPanel.Get();
    if (!notice) {
        Log::Warning("The loading panel has no network-error notice");
        return;
    }
    // A repeated call restarts the notice; ending the old sequence without completing it keeps its
    // final step from hiding the new one.
    notice_.Kill(Engine::Complete::No);
    notice->SetAlpha(0);
    notice->GetSceneObject().SetActive(true);
    Engine::Handle<Engine::CanvasGroup> group = notice;
    notice_ = Engine::Tween::NewSequence(this);
    // Insert places each fade at a time counted from the sequence's start, so NOTICE_FADE_OUT_AT
    // includes the fade-in.
    notice_.Insert(0, Tweens::Fade(this, group, 1, NOTICE_FADE_IN))
        .Insert(NOTICE_FADE_OUT_AT, Tweens::Fade(this, group, 0, NOTICE_FADE_OUT))
        .OnComplete([group] {
            if (group) {
                group->GetSceneObject().SetActive(false);
            }
        });
}

}  // namespace Orvanta::UI
