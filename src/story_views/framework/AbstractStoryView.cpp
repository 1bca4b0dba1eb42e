/*
 * Handles what story views have in common: player input and the step-by-step update of sub-views.
 * A click completes a text still being typed or, with the gate open, calls ProcessTap; shortcut
 * keys lead to the same click or to a numbered option. CollectSubViews builds the ordered list
 * once, and StartUpdate walks it in a coroutine, hiding every sub-view before showing any.
 * updateSerial_ names the latest update, so one that has been superseded never reaches `finished`.
 */
#include "story_views/framework/AbstractStoryView.h"

#include <algorithm>
#include <utility>

#include "story_views/effects/TextTypewriterEffect.h"
#include "story_views/framework/AbstractBubbleView.h"
#include "story_views/player/StoryPlayer.h"

namespace Orvanta::Story {

using Engine::SceneObject;

void AbstractStoryView::SetStoryPlayer(StoryPlayer* player) {
    storyPlayer = player;
}

void AbstractStoryView::SetCurrentTypeWriter(TextTypewriterEffect* typewriter) {
    currentTypeWriter = typewriter;
}

void AbstractStoryView::OnShortcutKey(Engine::Key key) {
    if (key == Engine::Key::Space || key == Engine::Key::Enter || key == Engine::Key::Right) {
        OnPointerClick(Engine::PointerEvent{});
        return;
    }
    const int number = Engine::DigitOf(key);
    if (number == 0) {
        return;
    }
    // Bubbles are asked in turn until one accepts, so a key press picks at most one option.
    for (AbstractBubbleView* bubble : GetSceneObject().GetComponentsInChildren<AbstractBubbleView>()) {
        if (bubble->PickNumbered(number)) {
            return;
        }
    }
}

void AbstractStoryView::OnPointerClick(const Engine::PointerEvent& /*eventData*/) {
    // Done for every click, even one that only completes the text or finds the gate closed.
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->StopTapContinue();
    }
    if (TextTypewriterEffect* typewriter = currentTypeWriter.Get();
        typewriter != nullptr && typewriter->IsTyping()) {
        typewriter->Skip();
        return;
    }
    if (isTapable) {
        ProcessTap();
    }
}

std::vector<AbstractSubView*> AbstractStoryView::SubViews() const {
    std::vector<AbstractSubView*> views;
    views.reserve(subViews.size());
    for (const auto& handle : subViews) {
        // Sub-views destroyed since they were collected are left out, so the result can be shorter
        // than the stored list.
        if (AbstractSubView* view = handle.Get()) {
            views.push_back(view);
        }
    }
    return views;
}

std::function<void()> AbstractStoryView::Taken(std::function<void()> next) {
    // Cleared now and set only when the returned function is called, so an answer that is refused
    // leaves it false. It is set before `next` runs, and `next` runs even if the view is gone.
    answerTaken_ = false;
    Engine::Handle<AbstractStoryView> self(this);
    return [self, next = std::move(next)] {
        if (AbstractStoryView* view = self.Get()) {
            view->answerTaken_ = true;
        }
        if (next) {
            next();
        }
    };
}

void AbstractStoryView::CollectSubViews() {
    if (subViewsCollected) {
        return;
    }
    // Set before the work, so a sub-view's Init that leads back here returns at once.
    subViewsCollected = true;
    // Activity is judged below the view: the whole story screen may still be hidden while a chapter loads.
    const SceneObject* self = &GetSceneObject();
    std::vector<AbstractSubView*> found;
    for (AbstractSubView* view :
         GetSceneObject().GetComponentsInChildren<AbstractSubView>(Engine::Inactive::Include)) {
        bool active = true;
        // The view's own object is not tested, so a sub-view sitting directly on it always counts
        // as active.
        for (const SceneObject* o = &view->GetSceneObject(); o != nullptr && o != self; o = o->Parent()) {
            active = active && o->ActiveSelf();
        }
        if (active) {
            found.push_back(view);
        }
    }
    // Equal orders keep the tree order, so a layout reads the same way on every run.
    std::stable_sort(found.begin(), found.end(), [](const AbstractSubView* a, const AbstractSubView* b) {
        return a->SortOrder() < b->SortOrder();
    });
    // Stored before the first Init, so a sub-view that looks at its siblings from there finds the
    // full list.
    subViews.assign(found.begin(), found.end());
    for (AbstractSubView* view : found) {
        view->SetParentView(this);
        view->Init();
    }
}

void AbstractStoryView::StartUpdate(const StoryViewState& state,
                                    std::function<void(const StoryViewState&)> finished) {
    isTapable = false;
    updating_ = true;
    // A running update compares its own serial with this one and stops at its next check.
    const uint64_t serial = ++updateSerial_;
    Engine::StartTask(this, RunUpdate(state, serial, std::move(finished)), "UpdateSubViews");
}

// Takes the state and the callback by value because the coroutine can outlive the references given
// to StartUpdate.
Engine::Task<void> AbstractStoryView::RunUpdate(StoryViewState state, uint64_t serial,
                                                std::function<void(const StoryViewState&)> finished) {
    const std::vector<Engine::Handle<AbstractSubView>> order = subViews;
    for (const auto& handle : order) {
        if (serial != updateSerial_) {
            co_return;
        }
        if (AbstractSubView* view = handle.Get()) {
            co_await view->Hide(state);
        }
    }
    // Each Show is awaited, so a long one, such as an effect bubble's, holds back the sub-views
    // after it.
    for (const auto& handle : order) {
        if (serial != updateSerial_) {
            co_return;
        }
        if (AbstractSubView* view = handle.Get()) {
            co_await view->Show(state);
        }
    }
    // The last Show may itself have started a newer update; `updating_` then belongs to that one
    // and must stay set.
    if (serial != updateSerial_) {
        co_return;
    }
    // Cleared before the callback, so an update started from `finished` keeps its own flag.
    updating_ = false;
    if (finished) {
        finished(state);
    }
}

}  // namespace Orvanta::Story
