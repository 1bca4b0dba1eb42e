#pragma once
// The bubbles that show one line of a chapter, and the prompts that ask for a typed answer.
//
// Stage bubbles (the classic view holds one of each for its whole life) show themselves on a step of their
// own bubble type and hide at once on any other: MeBubbleView (a line of the player's character),
// MeThoughtsBubbleView (a thought), NPCBubbleView (another character), NarrativeBubbleView (narration),
// InputBubbleView (a prompt). They type their line with the typewriter; a tap while it types completes the
// line. A bubble that was hidden fades in over BUBBLE_FADE_DURATION and its Show completes when the fade
// ends; one already visible only replaces its header and text and starts typing again. A step without a
// text types an empty line (the bubble keeps its header and fades in as usual).
//
// Chat message bubbles are made by the chat view from templates, one per line, and stay in the history:
// ChatMessageMe, ChatMessageOthers, ChatMessageNarrative, ChatMessageBubbleView. They show their whole text
// at once, never a name, and never hide.

#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/effects/TextTypewriterEffect.h"

namespace Orvanta::Story {

// A stage bubble that types one line.
class LineBubbleView : public AvatarBubbleView {
public:
    Engine::Handle<Engine::Text> txtHeader;  // may be unset (narration)
    Engine::Handle<TextTypewriterEffect> typeWriterEffect;
    Engine::Handle<Engine::Text> txtText;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AvatarBubbleView::VisitReferences(visit);
        visit(txtHeader);
        visit(typeWriterEffect);
        visit(txtText);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

protected:
    LineBubbleView(StoryViewState::BubbleType type, bool header, bool avatar);
    LineBubbleView(const LineBubbleView&) = default;

    // After the typing started (the NPC plate tint).
    virtual void AfterTyping(const StoryViewState& state) { (void)state; }

private:
    bool header_ = true;
    bool avatar_ = true;
};

class MeBubbleView : public Engine::Cloneable<MeBubbleView, LineBubbleView> {
public:
    MeBubbleView() : Cloneable(StoryViewState::BubbleType::Me, true, true) {}
};

class MeThoughtsBubbleView : public Engine::Cloneable<MeThoughtsBubbleView, LineBubbleView> {
public:
    MeThoughtsBubbleView() : Cloneable(StoryViewState::BubbleType::MeThoughts, true, true) {}
};

class NPCBubbleView : public Engine::Cloneable<NPCBubbleView, LineBubbleView> {
public:
    // The plate behind the speaker's name; may be unset.
    Engine::Handle<Engine::Image> bubbleHeaderImage;

    NPCBubbleView() : Cloneable(StoryViewState::BubbleType::Actor, true, false) {}

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        LineBubbleView::VisitReferences(visit);
        visit(bubbleHeaderImage);
    }

protected:
    void AfterTyping(const StoryViewState& state) override;
};

class NarrativeBubbleView : public Engine::Cloneable<NarrativeBubbleView, LineBubbleView> {
public:
    NarrativeBubbleView() : Cloneable(StoryViewState::BubbleType::Narrative, false, false) {}
};

// The classic view's prompt: label and field are set from every prompt step; the typed text goes to the
// view with OK, unchanged and possibly empty, once per prompt (a second press while the story moves on
// would answer the next step).
class InputBubbleView : public Engine::Cloneable<InputBubbleView, AbstractBubbleView> {
public:
    Engine::Handle<Engine::Text> txtLabel;
    Engine::Handle<Engine::InputField> inputField;
    Engine::Handle<Engine::Button> btnOk;  // may be unset (OnOkClickEvent is then called by its owner)

    InputBubbleView() { bubbleType = StoryViewState::BubbleType::InputDialog; }

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractBubbleView::VisitReferences(visit);
        visit(txtLabel);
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

// A text-only sub-view of the classic view, with no visible role (sort order 25).
class InvisibleBubbleView : public Engine::Cloneable<InvisibleBubbleView, AbstractSubView> {
public:
    static constexpr int INVISIBLE_SORT_ORDER = 25;
    Engine::Handle<Engine::Text> text;

    InvisibleBubbleView() { sortOrder = INVISIBLE_SORT_ORDER; }
    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractSubView::VisitReferences(visit);
        visit(text);
    }
    int SortOrder() const override { return INVISIBLE_SORT_ORDER; }
    void SetSortOrder(int /*value*/) override {}

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;
    float GetTextHeight() const;
};

// A message of the chat history: the whole text at once, faded in when it appears.
class ChatMessageBubbleView : public Engine::Cloneable<ChatMessageBubbleView, AbstractBubbleView> {
public:
    Engine::Handle<Engine::Text> txtText;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractBubbleView::VisitReferences(visit);
        visit(txtText);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

protected:
    virtual void BeforeText() {}
};

// A chat message with a name line, which chat lines never show.
class NamedChatMessage : public ChatMessageBubbleView {
public:
    Engine::Handle<Engine::Text> txtName;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        ChatMessageBubbleView::VisitReferences(visit);
        visit(txtName);
    }

protected:
    void BeforeText() override;
};

class ChatMessageMe : public Engine::Cloneable<ChatMessageMe, NamedChatMessage> {};
class ChatMessageOthers : public Engine::Cloneable<ChatMessageOthers, NamedChatMessage> {};
class ChatMessageNarrative : public Engine::Cloneable<ChatMessageNarrative, ChatMessageBubbleView> {};

}  // namespace Orvanta::Story
