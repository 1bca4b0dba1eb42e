#pragma once
// The bubbles that stop the story until the player picks: answer options (ChoicesBubbleView, one ChoiceView
// row per option, with the avatar of the player's character), direction buttons placed in the layout
// (DirectionsBubbleView, DirectionView) and item cells (InventoryBubbleView, InventoryView).
//
// A paid option is checked against the local hard-currency balance: when it is short nothing happens and the
// bubble stays up; when it is enough the price comes off the local balance and the pick goes to the story
// view. A pick is taken once: from the tap until the bubble is shown for the next step, further taps on any
// row or cell do nothing (the price is never taken twice), whether the pick is free or paid, still with the
// server or already accepted. A pick the story player did not make (refused, or its answer never came) lets
// the player pick again. Rows and cells are rebuilt on every Show, whatever the step.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "story_views/bubbles/BubbleSupport.h"

namespace Orvanta::Story {

using ChoiceBubble = StoryViewState::ChoiceBubble;

// What the three choice bubbles share: the local price check and the one-pick latch.
class PickBubbleView : public AvatarBubbleView {
public:
    Engine::Task<void> Hide(const StoryViewState& state) override;
    bool PickNumbered(int number) override;

protected:
    PickBubbleView() = default;
    PickBubbleView(const PickBubbleView&) = default;

    void InitBubble();
    // The buttons of the options on show, in the order they are numbered.
    virtual std::vector<Engine::Button*> OptionButtons() const = 0;
    // Takes the price off the local balance; false (and nothing changed) when the pick must not be made.
    bool TakePick(int cost);
    void OpenForPicks() { pickedAt_.reset(); }

private:
    // The story player's step at the tap of the pick taken on the rows shown (none: open for a pick).
    std::optional<uint64_t> pickedAt_;
};

class ChoiceView : public Engine::Cloneable<ChoiceView> {
public:
    static constexpr float PADDING_WITH_PRICE = 175;
    static constexpr float PADDING_FREE = 20;
    using ClickAction = std::function<void(int64_t choice, int cost, const std::string& text)>;

    Engine::Handle<Engine::Text> txtText;
    Engine::Handle<Engine::Text> txtCost;
    Engine::Handle<Engine::SceneObject> txtCostContainer;
    ChoiceBubble choice;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(txtText);
        visit(txtCost);
        visit(txtCostContainer);
    }
    void Init(const ChoiceBubble& option, ClickAction clickAction);
};

class ChoicesBubbleView : public Engine::Cloneable<ChoicesBubbleView, PickBubbleView> {
public:
    Engine::Handle<Engine::SceneObject> choiceTemplate;
    Engine::Handle<Engine::SceneObject> choiceContainer;

    ChoicesBubbleView() { bubbleType = StoryViewState::BubbleType::ChoicesNormal; }
    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        PickBubbleView::VisitReferences(visit);
        visit(choiceTemplate);
        visit(choiceContainer);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    void OnChoiceSelectClickEvent(int64_t choice, int cost, const std::string& text);
    std::vector<ChoiceView*> Rows() const;

protected:
    std::vector<Engine::Button*> OptionButtons() const override;
};

class DirectionView : public Engine::Cloneable<DirectionView> {
public:
    using ClickAction = std::function<void(int64_t choice, int cost)>;

    Engine::Handle<Engine::SceneObject> costObj;
    Engine::Handle<Engine::Text> txtCost;
    Engine::Handle<Engine::Text> txtText;  // where the direction leads (the option's text); may be unset
    std::optional<ChoiceBubble> direction;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(costObj);
        visit(txtCost);
        visit(txtText);
    }
    void Init(const std::optional<std::vector<ChoiceBubble>>& directionsArr, ClickAction clickAction);

private:
    ClickAction clickAction_;
    bool bound_ = false;
};

class DirectionsBubbleView : public Engine::Cloneable<DirectionsBubbleView, PickBubbleView> {
public:
    std::vector<Engine::Handle<DirectionView>> directions;

    DirectionsBubbleView() { bubbleType = StoryViewState::BubbleType::ChoicesDirections; }
    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        PickBubbleView::VisitReferences(visit);
        visit(directions);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    void OnDirectionClickEvent(int64_t choice, int cost);

protected:
    std::vector<Engine::Button*> OptionButtons() const override;
};

class InventoryView : public Engine::Cloneable<InventoryView> {
public:
    using ClickAction = std::function<void(int64_t choice, int cost)>;

    Engine::Handle<Engine::Image> image;
    Engine::Handle<Engine::SceneObject> costObj;
    Engine::Handle<Engine::Text> txtCost;
    Engine::Handle<Engine::Text> txtText;  // the item's name under its picture; may be unset
    ChoiceBubble inventoryItem;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(image);
        visit(costObj);
        visit(txtCost);
        visit(txtText);
    }
    void Init(const ChoiceBubble& item, ClickAction clickAction);
};

class InventoryBubbleView : public Engine::Cloneable<InventoryBubbleView, PickBubbleView> {
public:
    Engine::Handle<Engine::SceneObject> inventoryTemplate;
    Engine::Handle<Engine::SceneObject> inventoryContainer;

    InventoryBubbleView() { bubbleType = StoryViewState::BubbleType::ChoicesInventory; }
    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        PickBubbleView::VisitReferences(visit);
        visit(inventoryTemplate);
        visit(inventoryContainer);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    void OnInventorySelectClickEvent(int64_t choice, int cost);

protected:
    std::vector<Engine::Button*> OptionButtons() const override;
};

}  // namespace Orvanta::Story
