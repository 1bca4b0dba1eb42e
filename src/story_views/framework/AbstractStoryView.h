#pragma once
// One presentation of a chapter (classic stage, chat history, SMS thread). A story view owns its sub-views,
// hands each step's view state to all of them in sort order, decides when a tap moves the story on (the tap
// gate `isTapable`), and forwards the player's answers to the story player.
//
// Tap gate: a tap while the current bubble is still typing its text only completes the text; otherwise the
// tap moves the story on when `isTapable` is set. Concrete views clear `isTapable` at the start of every
// UpdateSubViews and set it from the step's bubble type once every sub-view has shown.
//
// Sub-views: the first Init collects every sub-view among the view's children that is active at that
// moment below the view (it and its parents up to the view are active; the story screen itself may still be
// hidden). Inactive ones never receive steps. Each gets the view as parent and its Init; the list is sorted
// by ascending SortOrder, equal orders in tree order. Later Init calls keep the list.
//
// A new step can begin while the previous one is still being shown (an effect bubble moves the story on
// from within its Show): the newer update wins and the older one stops at its next wait.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/ui/EventSystem.h"
#include "story_engine/StoryViewState.h"
#include "story_views/framework/AbstractSubView.h"

namespace Orvanta::Story {

class StoryPlayer;
class TextTypewriterEffect;

class AbstractStoryView : public Engine::Component, public Engine::PointerHandler {
public:
    using StoryMode = StoryViewState::StoryMode;

    Engine::Handle<StoryPlayer> storyPlayer;
    Engine::Handle<TextTypewriterEffect> currentTypeWriter;
    bool isTapable = false;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(storyPlayer);
        visit(currentTypeWriter);
        visit(subViews);
    }

    bool HandlesClick() const override { return true; }
    void OnPointerClick(const Engine::PointerEvent& eventData) override;
    // A shortcut key while this view shows the chapter: Space, Enter and the right arrow do what a tap
    // does (finish the line being typed, else move on); 1-9 pick the numbered option of the sheet that is
    // up. Other keys do nothing.
    void OnShortcutKey(Engine::Key key);

    virtual StoryMode Mode() const = 0;
    virtual void SetMode(StoryMode /*value*/) {}
    virtual void Init() = 0;
    virtual void UpdateSubViews(const StoryViewState& state) = 0;
    virtual void HandleEndOfChapter() = 0;
    virtual void ProcessTap() = 0;
    virtual void ProcessInput(const std::string& value) = 0;
    virtual void ProcessChoice(int64_t choice, int cost, const std::string& text) = 0;
    virtual void ProcessInventory(int64_t choice) = 0;
    virtual void ProcessWear(const std::string& assetJson) = 0;
    virtual void OnGamePlayClosed() {}
    // Empties the message history (the chat view; other views have none).
    virtual void ClearMessages() {}

    void SetStoryPlayer(StoryPlayer* player);
    void SetCurrentTypeWriter(TextTypewriterEffect* typewriter);

    // The collected sub-views in update order (empty before the first CollectSubViews).
    std::vector<AbstractSubView*> SubViews() const;

    // Whether the story player took the last answer handed to it through Taken (it completes a step it
    // takes before it returns, and never one it refuses): a prompt whose answer was refused takes another.
    bool LastAnswerTaken() const { return answerTaken_; }

protected:
    AbstractStoryView() = default;
    AbstractStoryView(const AbstractStoryView&) = default;

    // The first call collects, initialises and sorts the sub-views; later calls do nothing.
    void CollectSubViews();

    // Starts showing `state`: hides then shows every sub-view in order, awaiting each, then calls
    // `finished` (the concrete view sets its tap gate there). Clears `isTapable` at once. A later call
    // supersedes one still running.
    void StartUpdate(const StoryViewState& state, std::function<void(const StoryViewState&)> finished);

    // Whether an update is running.
    bool IsUpdating() const { return updating_; }

    // `next` as the completion of an answer, noting whether the player took it (see LastAnswerTaken).
    std::function<void()> Taken(std::function<void()> next);

    std::vector<Engine::Handle<AbstractSubView>> subViews;
    bool subViewsCollected = false;

private:
    Engine::Task<void> RunUpdate(StoryViewState state, uint64_t serial,
                                 std::function<void(const StoryViewState&)> finished);

    uint64_t updateSerial_ = 0;
    bool updating_ = false;
    bool answerTaken_ = false;
};

}  // namespace Orvanta::Story
