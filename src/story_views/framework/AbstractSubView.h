#pragma once
// A part of a story view that shows itself from each step's view state: a top bar, a stage layer, a bubble.
//
// The view gives every step to every sub-view, in ascending sort order: first Hide(state) on all of them,
// each awaited before the next, then Show(state) on all of them the same way. Each sub-view decides from the
// state whether to appear, stay or disappear. The state passed to Show and Hide stays alive until the
// returned task ends (the view awaits it); a sub-view that needs it longer copies what it needs.

#include "engine/Component.h"
#include "engine/Task.h"
#include "story_engine/StoryViewState.h"

namespace Orvanta::Story {

class AbstractStoryView;

class AbstractSubView : public Engine::Component {
public:
    // The parent view, set by the view when it collects its sub-views.
    Engine::Handle<AbstractStoryView> storyView;

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(storyView); }

    // Position in the view's update order, lower first. Set on the layout unless the class fixes it.
    virtual int SortOrder() const { return sortOrder; }
    virtual void SetSortOrder(int value) { sortOrder = value; }

    virtual void Init() = 0;
    virtual Engine::Task<void> Show(const StoryViewState& state) = 0;
    virtual Engine::Task<void> Hide(const StoryViewState& state) = 0;

    void SetParentView(AbstractStoryView* view) { storyView = view; }
    AbstractStoryView* ParentView() const { return storyView.Get(); }

protected:
    AbstractSubView() = default;
    AbstractSubView(const AbstractSubView&) = default;

    int sortOrder = 0;
};

}  // namespace Orvanta::Story
