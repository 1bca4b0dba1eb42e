#pragma once
// The offer pop-up: a modal of the top scene listing the free rewards of a server offer, one grid per
// section that has items (daily gifts, or else video rewards; separators and empty sections take no grid).
//
// Each offer callback gets its own copy (ShowOfferPopup): ShowPopup marks the callback pop-up open, fills
// the grids, and pushes the copy as a modal, or, while the game is still starting, once the game has
// loaded completely. "Skip" closes it; when it has closed it marks the callback pop-up closed, hands the
// next queued server callback on and destroys itself.
//
// ModalStyle, open and close animations, the tab bar left as it is.

#include <vector>

#include "app/ActionEvents.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "screens/rewards/OfferPopup.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::Screens {

class StoreCallabcksScreen : public Engine::Cloneable<StoreCallabcksScreen, UI::CustomCanvasSceneObject> {
public:
    // Seconds after which the grids are laid out again, once they have their items.
    static constexpr double RELAYOUT_DELAY = 0.01;

    // The grids' parent; its children with a grid layout are the containers, in order.
    Engine::Handle<Engine::SceneObject> containerParent;
    std::vector<Engine::Handle<Engine::GridLayoutGroup>> containers;  // filled by ShowPopup
    Engine::Handle<Engine::SceneObject> giftTemplate;                 // with a GiftItemView, inactive
    Engine::Handle<Engine::SceneObject> rewardTemplate;               // with a RewardItemView, inactive
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Button> btnSkip;
    Engine::Handle<Engine::Text> txtSkip;

    StoreCallabcksScreen() = default;
    // A copy waits for no start-up.
    StoreCallabcksScreen(const StoreCallabcksScreen& other);
    StoreCallabcksScreen& operator=(const StoreCallabcksScreen&) = delete;
    ~StoreCallabcksScreen() override;

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::ModalStyle; }
    bool DontAffectBars() const override { return true; }

    void ShowPopup(const std::vector<Content>& contents);
    void OnSkipClickEvent();
    void OnScreenClose() override;

    // Whether the pop-up waits for the end of the start-up to show itself.
    bool WaitsForStartUp() const { return loadedListener_ != 0; }

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

private:
    void FillContainers(const std::vector<Content>& contents);
    template <class View, class Record>
    void FillContainer(Engine::GridLayoutGroup& grid, const Engine::SceneObject* itemTemplate,
                       const Content& section, const std::vector<Record>& records);
    void PushModal();
    void LocalizeTexts();
    void StopWaiting();

    ActionEvent::ListenerId loadedListener_ = 0;
};

}  // namespace Orvanta::Screens
