#pragma once
// The two pieces that serve a dressable character.
//
// CustomizableActorView — a dressable character on the stage (made by the stage's character layer when it
// enters, destroyed when it leaves): a stack of layer pictures in the order its record lists them, the first
// at the bottom. Each layer is a copy of the hidden layer template, scaled so that every layer is drawn at
// the same width whatever its pixel width. The layers are made when their pictures have arrived, which may be
// after Show has completed; a later Show with the same picture list makes none again.
//
// WearBubbleView — the wardrobe of a ChoicesWear step. It takes the player through the step's categories one
// after the other: the arrows browse the items of a category ("Choice (n/m)"), the preview shows the pieces
// confirmed so far in category order with the candidate on top, the badge shows a price in coins or
// diamonds. Confirm takes a free item at once; a paid one is first unlocked on the server when the balance of
// its currency is enough (a short balance sends nothing and leaves confirm enabled). After the last category
// the outfit is saved on the server in one call (every category's pick in "items_id", "options" of the first
// category) and the answer goes to the story view.
//
// Confirm is disabled from the press until the next category shows (so nothing is sent twice). When an
// unlock or the save does not succeed — an answer other than 200, an answer carrying error messages, a save
// answer without the success code, or no answer at all — the player is told in the message box and can try
// again (a short balance, answered by the server, only tells); either way the bubble stays usable. A category
// without items is logged and passed over; a wardrobe with nothing to choose moves the story on without a
// call. A preview without any picture stays empty. The balances shown follow the server's answers; the
// wardrobe never lowers them itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Texture.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "story_views/effects/TextTypewriterEffect.h"
#include "story_views/framework/AbstractBubbleView.h"

namespace Orvanta::Story {

class CustomizableActorView : public Engine::Cloneable<CustomizableActorView> {
public:
    static constexpr float ACTOR_FADE_DURATION = 0.35f;  // seconds
    static constexpr float LAYER_WIDTH_FACTOR = 1.5f * 1024.0f;

    Engine::Handle<Engine::CanvasGroup> canvasGroup;    // on the character object
    Engine::Handle<Engine::SpriteRenderer> spRenderer;  // the hidden layer template
    StoryViewState::CustomizableActor actor;
    Engine::Vec3 finalPostion{};

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(canvasGroup);
        visit(spRenderer);
        visit(layers_);
    }

    void Init(Engine::Vec3 actorPosition);
    // Keeps `shown`, starts downloading its layers and completes after the fade time; the layers appear, and
    // the character fades and slides in, once the pictures have arrived.
    Engine::Task<void> Show(const StoryViewState::CustomizableActor& shown);
    // A later step shows the character again: its layers are made anew only when the list changed.
    void Refresh(const StoryViewState::CustomizableActor& shown);
    void Hide();
    // Download handler; `status` is not used (a missing picture is drawn blank).
    void OnImagesLoaded(bool status);

    // The layer copies, bottom first.
    std::vector<Engine::SpriteRenderer*> Layers() const;
    // How many times layers were made (a character that keeps its outfit makes them once).
    int LayerBuilds() const { return layerBuilds_; }

private:
    void FetchLayers(bool arriveInPlace);
    void PlaceLayers();
    std::vector<Engine::Handle<Engine::SpriteRenderer>> layers_;
    std::vector<std::string> placed_;  // the picture list the layers show
    uint64_t fetchSerial_ = 0;
    int layerBuilds_ = 0;
};

class WearBubbleView : public Engine::Cloneable<WearBubbleView, AbstractBubbleView> {
public:
    struct SelectedWearItem {
        int id = 0;
        std::string variant;
        std::string url;
    };

    Engine::Handle<Engine::Image> image;  // the preview
    Engine::Handle<Engine::Text> txtCount;
    Engine::Handle<TextTypewriterEffect> typeWriterEffect;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Button> arrowLeft;
    Engine::Handle<Engine::Button> arrowRight;
    Engine::Handle<Engine::SceneObject> costObj;
    Engine::Handle<Engine::Image> costIcon;
    Engine::Handle<Engine::Text> txtCost;
    Engine::Handle<Engine::Button> btnCost;  // confirm
    // The two currency icons (set in the layout by picture name, or in code).
    std::shared_ptr<Engine::Sprite> softCurrency;
    std::shared_ptr<Engine::Sprite> hardCurrency;
    std::string softCurrencyName;
    std::string hardCurrencyName;

    int currentChoiceIndex = 0;
    int currentIndex = 0;
    std::vector<StoryViewState::ChoiceWear> wearChoices;
    std::vector<std::optional<SelectedWearItem>> selectedItems;

    WearBubbleView() { bubbleType = StoryViewState::BubbleType::ChoicesWear; }
    WearBubbleView(const WearBubbleView& other);

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractBubbleView::VisitReferences(visit);
        visit(image);
        visit(txtCount);
        visit(typeWriterEffect);
        visit(txtTitle);
        visit(arrowLeft);
        visit(arrowRight);
        visit(costObj);
        visit(costIcon);
        visit(txtCost);
        visit(btnCost);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

    void ShowChoice();
    void ShowChoiceItem();
    void UpdateArrows();
    // The preview: the confirmed pieces in category order with the picture of `url` on top; nullptr when
    // none of the pictures can be loaded.
    std::shared_ptr<Engine::Sprite> GetMergedSprite(const std::string& url);

    void OnNextClickEvent();
    void OnPreviousClickEvent();
    void OnConfirmClickEvent();
    void SaveCurrentSelectedAndMoveForward();

    bool IsConfirmEnabled() const;
    // How many previews were composed (each shown item composes one).
    int Compositions() const { return compositions_; }

private:
    const StoryViewState::ChoiceWear* CurrentCategory() const;
    const StoryViewState::ChoiceWearItem* CurrentItem() const;
    void SetConfirmEnabled(bool enabled);
    void BindButtons();
    // Moves to the next category that has items from `index` on; false when none is left.
    bool SkipEmptyCategories();
    void SendUnlock(const StoryViewState::ChoiceWearItem& item);
    void SendSave();
    // A call that did not succeed: tells the player and offers to send it again (`retry`), unless `canRetry`
    // is false (the server said the balance is short). Confirm is enabled again when the player declines.
    void Failed(const std::string& what, const std::string& message, bool canRetry,
                std::function<void()> retry);
    bool StillShowing(uint64_t serial) const;

    bool bound_ = false;
    uint64_t showSerial_ = 0;  // changes at every Show and Hide: late answers of an earlier step are dropped
    int compositions_ = 0;
};

}  // namespace Orvanta::Story
