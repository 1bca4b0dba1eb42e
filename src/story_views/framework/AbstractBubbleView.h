#pragma once
// A sub-view that stands for one kind of step (a line, a prompt, a choice, an effect). Bubbles are updated
// after every stage layer and top bar: their sort order is fixed at 30. They fade in over
// BUBBLE_FADE_DURATION and hide at once.

#include "engine/ui/Canvas.h"
#include "story_views/framework/AbstractSubView.h"

namespace Orvanta::Story {

class AbstractBubbleView : public AbstractSubView {
public:
    static constexpr float BUBBLE_FADE_DURATION = 0.5f;  // seconds
    static constexpr int BUBBLE_SORT_ORDER = 30;

    // The bubble's own opacity group (may be unset for bubbles that draw nothing).
    Engine::Handle<Engine::CanvasGroup> canvasGroup;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractSubView::VisitReferences(visit);
        visit(canvasGroup);
    }

    int SortOrder() const override { return BUBBLE_SORT_ORDER; }
    void SetSortOrder(int /*value*/) override {}

    virtual StoryViewState::BubbleType BubbleType() const { return bubbleType; }
    virtual void SetBubbleType(StoryViewState::BubbleType value) { bubbleType = value; }

    // Picks the option numbered `number` (1 first, in the order shown) as a tap on it would; false when
    // the bubble is not up or has no such option. Bubbles without options have none.
    virtual bool PickNumbered(int /*number*/) { return false; }

protected:
    AbstractBubbleView() = default;
    AbstractBubbleView(const AbstractBubbleView&) = default;

    StoryViewState::BubbleType bubbleType = StoryViewState::BubbleType::Me;
};

}  // namespace Orvanta::Story
