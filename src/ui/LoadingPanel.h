#pragma once
// The loading overlay: the splash background, an input blocker of its own and the transient network-error
// notice. One instance, placed in the main scene and registered when created (it wakes with its layout
// complete); it starts with nothing shown.
//
// The notice: ShowErrorNetwork() fades it in over 0.2 s, starts fading it out 3 s after the call, over
// 0.5 s, and then hides it (3.5 s in all). A call while it is still showing starts it again from opacity 0.
// The notice carries its own fixed text in the layout.

#include "engine/Component.h"
#include "engine/Tween.h"
#include "engine/ui/Canvas.h"

namespace Orvanta::UI {

class LoadingPanel : public Engine::Cloneable<LoadingPanel> {
public:
    static constexpr double NOTICE_FADE_IN = 0.2;
    static constexpr double NOTICE_FADE_OUT_AT = 3.0;
    static constexpr double NOTICE_FADE_OUT = 0.5;

    Engine::Handle<Engine::SceneObject> imgSplashBackground;
    Engine::Handle<Engine::SceneObject> uiBlocker;
    Engine::Handle<Engine::CanvasGroup> networkErrorPanel;

    LoadingPanel() = default;
    LoadingPanel(const LoadingPanel& other);

    static LoadingPanel* Instance();

    void ShowLoading(bool value, bool showSplash, bool shouldUIBlock);
    bool IsLoading() const { return isLoading_; }
    void ShowErrorNetwork();
    // Whether the network-error notice is on screen.
    bool IsErrorNetworkShown() const;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(imgSplashBackground);
        visit(uiBlocker);
        visit(networkErrorPanel);
    }

protected:
    void Awake() override;

private:
    bool isLoading_ = false;
    Engine::Sequence notice_;
};

}  // namespace Orvanta::UI
