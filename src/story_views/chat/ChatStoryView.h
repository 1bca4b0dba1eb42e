#pragma once
// The chat presentation of a chapter (chat and SMS chapters, and the SMS plans of classic chapters): a
// scrolling message history. Every line, narration and medium becomes a new message at the bottom and stays;
// earlier messages come from the player's history at every Init; the player's own answers appear as "ME"
// messages. When Init runs again in the same opening of a chapter (each step of a call plan sets the view up
// again) and the messages on screen show exactly the start of the history, they are kept and only the rest is
// added: the same messages in the same order, without rebuilding and laying out the whole history. Its fixed
// sub-views are the top bar, the prompt and the choice bubbles.
//
// After an answer the parser has already moved on: the answer is shown as a message and the next tap only
// shows the step the parser reached (`extraTapRequired`), so the story never advances twice.
//
// Item picks, direction picks and outfit saves are handed to the story player as the classic view does, so a
// chat chapter with such a step never sticks; they leave no answer message (a direction has no text, an
// item shows in the inventory).
//
// A thought of the player's character is made from its own template when the layout gives one, so it reads
// apart from what the character says; without one it uses the spoken line's template. During a shake step
// the history shakes with the scene camera (the chat is drawn over the camera, so it would not move
// otherwise), as strongly and as long; the shake bubble among the sub-views plays the vibration and moves
// the story on.
//
// The option sheet and the prompt rise over the lower part of the history; while one is up, the history gets
// as much room below its last message, so that message stays in sight above the panel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/framework/StoryScreenViews.h"

namespace Orvanta::Story {

class ChatStoryView : public Engine::Cloneable<ChatStoryView, AbstractStoryView> {
public:
    Engine::Handle<Engine::ScrollRect> messagesScroll;
    Engine::Handle<Engine::SceneObject> messagesContainer;
    Engine::Handle<Engine::SceneObject> meTemplate;
    Engine::Handle<Engine::SceneObject> meThoughtsTemplate;  // may be unset: thoughts use meTemplate
    Engine::Handle<Engine::SceneObject> othersTemplate;
    Engine::Handle<Engine::SceneObject> narrativeTemplate;
    Engine::Handle<Engine::SceneObject> imageTemplate;
    Engine::Handle<Engine::SceneObject> videoTemplate;
    Engine::Handle<Engine::SceneObject> audioTemplate;
    bool extraTapRequired = false;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractStoryView::VisitReferences(visit);
        visit(messagesScroll);
        visit(messagesContainer);
        visit(meTemplate);
        visit(meThoughtsTemplate);
        visit(othersTemplate);
        visit(narrativeTemplate);
        visit(imageTemplate);
        visit(videoTemplate);
        visit(audioTemplate);
    }

    StoryMode Mode() const override { return StoryMode::Chat; }
    void Init() override;
    void UpdateSubViews(const StoryViewState& state) override;
    void HandleEndOfChapter() override;
    void ProcessTap() override;
    void ProcessInput(const std::string& value) override;
    void ProcessChoice(int64_t choice, int cost, const std::string& text) override;
    void ProcessInventory(int64_t choice) override;
    void ProcessWear(const std::string& assetJson) override;
    void OnGamePlayClosed() override;
    // Clears the history at the end of this frame unless Init, called before then, finds it still valid.
    void ClearMessages() override;

    void InitHistory();
    void AddDummyBubbleMe(const std::string& text);
    void AddAsBubble(const std::string& text);
    void CleanUp();
    // The template for a bubble type (none for steps shown only by the fixed sub-views).
    Engine::SceneObject* GetTemplate(StoryViewState::BubbleType bubbleType) const;
    // The messages of the history made so far, oldest first. A long history is made from its end: when a
    // chapter opens, its latest HISTORY_PAGE messages are made, and older ones a page at a time as the
    // player scrolls up to them.
    std::vector<AbstractBubbleView*> Messages() const;
    static constexpr size_t HISTORY_PAGE = 60;
    // Messages of the history not made yet (older than every message made).
    size_t UnmadeMessageCount() const { return unmade_.size(); }

protected:
    void Update() override;

private:
    // A new message from `templ` as the container's child at `at` (-1: the last), initialised.
    AbstractBubbleView* NewMessage(const Engine::SceneObject& templ, int at = -1);
    // Makes the page of unmade messages just above the oldest one made, keeping the view where it is.
    void MakeOlderMessages();
    // The shown state at `index` of all the history's messages, made or not.
    const StoryViewState& ShownAt(size_t index) const {
        return index < unmade_.size() ? unmade_[index] : shown_[index - unmade_.size()];
    }
    size_t ShownCount() const { return unmade_.size() + shown_.size(); }
    Engine::Task<void> AppendMessage(StoryViewState state, uint64_t step);
    void ScrollToBottom();
    // A vibration or shake step that no effect bubble among the sub-views plays.
    bool IsEffectWithoutBubble(StoryViewState::BubbleType bubbleType) const;
    // Shakes the history for a shake step that a shake bubble of this view plays.
    void ShakeHistory(const StoryViewState& state);
    std::function<void()> Next();
    std::function<void()> AnswerShown(std::string text);

    // When the messages on screen show the start of `history` in this opening of the chapter, they stay and
    // this is where the rest of the history begins; otherwise (none) the history is built anew. Within the
    // history's generation of the last call only the states it has added since are compared.
    std::optional<size_t> KeptUpTo(const StoryPlayer& player, const std::vector<StoryViewState>& history,
                                   uint64_t generation) const;
    // Compares the messages from `matched` on with the history's states from `index` on.
    std::optional<size_t> MatchMessages(const std::vector<StoryViewState>& history, size_t index,
                                        size_t matched) const;
    Engine::Task<void> ClearAtEndOfFrame();
    // Room below the last message for the option sheet or the prompt that covers the history's lower edge.
    void MakeRoomForBottomPanels();

    uint64_t step_ = 0;
    // What each message of the container showed, oldest first, and the chapter opening they belong to;
    // before them, the states of the older messages not made yet.
    std::vector<StoryViewState> shown_;
    std::vector<StoryViewState> unmade_;
    uint64_t shownChapter_ = 0;
    // The history the messages were last matched with: its generation (0: none), how many of its states
    // and how many messages that took (every message a state with a template asked for).
    uint64_t shownGeneration_ = 0;
    size_t shownHistoryStates_ = 0;
    size_t shownHistoryMessages_ = 0;
    bool clearPending_ = false;
    float restingBottomPadding_ = -1;  // the container's own bottom padding (known after the first frame)
};

// The contact's picture, name and subtitle above the history, with the back and menu buttons.
class ChatTopBarView : public Engine::Cloneable<ChatTopBarView, AbstractSubView> {
public:
    Engine::Handle<Engine::Text> txtNPCName;
    Engine::Handle<Engine::Text> txtSubtitle;
    Engine::Handle<Engine::Image> imgThumbnail;
    Engine::Handle<PopupMenuView> menuView;
    Engine::Handle<Engine::Button> btnBack;
    Engine::Handle<Engine::Button> btnSettings;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractSubView::VisitReferences(visit);
        visit(txtNPCName);
        visit(txtSubtitle);
        visit(imgThumbnail);
        visit(menuView);
        visit(btnBack);
        visit(btnSettings);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;
    void OnBackClickEvent();
    void OnSettingsClickEvent();

private:
    void BindButtons();
    bool bound_ = false;
    std::string thumbnail_;  // the address of the picture asked for last
};

// The prompt field at the bottom of the chat: its placeholder shows the prompt; what was typed in an
// earlier prompt stays in the field.
class ChatInputView : public Engine::Cloneable<ChatInputView, AbstractBubbleView> {
public:
    Engine::Handle<Engine::InputField> inputField;
    Engine::Handle<Engine::Button> btnOk;

    ChatInputView() { bubbleType = StoryViewState::BubbleType::InputDialog; }

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractBubbleView::VisitReferences(visit);
        visit(inputField);
        visit(btnOk);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;
    void OnOkClickEvent();

private:
    bool bound_ = false;
    bool submitted_ = false;
};

}  // namespace Orvanta::Story
