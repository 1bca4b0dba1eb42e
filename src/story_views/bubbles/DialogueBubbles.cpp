/*
 * Puts the text of a step on screen, either typed out or whole, and passes typed answers back to
 * the story view. Init empties the texts and, except for the invisible view, hides the object and
 * prepares its opacity group, so it has to run before the first Show. The stage bubbles compare
 * the step's type with their own in both Show and Hide, while chat messages show whatever step
 * they are given. The line bubbles also share the view's current typewriter, which Show sets and
 * Hide clears.
 */
#include "story_views/bubbles/DialogueBubbles.h"

#include "content/ReadingComfort.h"
#include "content/Utils.h"
#include "engine/ui/RectTransform.h"
#include "story_views/framework/AbstractStoryView.h"

namespace Orvanta::Story {

using Bubble::TextOf;

// With a flag off, that part is left alone even when the layout has it: a header that is set keeps
// its text, and no avatar is loaded. The type is assigned in the body because an inherited member
// cannot stand in this initializer list.
LineBubbleView::LineBubbleView(StoryViewState::BubbleType type, bool header, bool avatar)
    : header_(header), avatar_(avatar) {
    bubbleType = type;
}

void LineBubbleView::Init() {
    if (Engine::Text* header = txtHeader.Get(); header != nullptr && header_) {
        header->SetText("");
    }
    if (TextTypewriterEffect* typewriter = typeWriterEffect.Get()) {
        typewriter->Init();
    }
    GetSceneObject().SetActive(false);
    if (avatar_) {
        HideAvatarTemplate();
    }
    Bubble::Group(*this);
}

Engine::Task<void> LineBubbleView::Show(const StoryViewState& state) {
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    if (avatar_) {
        LoadAvatar(state);
    }
    // The fade is started here but waited for only at the end, so header and typing begin while
    // the bubble is still fading in.
    const bool faded = Bubble::FadeInIfHidden(*this);
    if (Engine::Text* header = txtHeader.Get(); header != nullptr && header_) {
        header->SetText(TextOf(state.bubbleHeader));
    }
    if (TextTypewriterEffect* typewriter = typeWriterEffect.Get()) {
        // The view learns of the typewriter before typing starts, so it already holds the right
        // one while the line is being typed.
        if (AbstractStoryView* view = ParentView()) {
            view->SetCurrentTypeWriter(typewriter);
        }
        typewriter->TypeText(TextOf(state.bubbleText));
    } else if (Engine::Text* text = txtText.Get()) {
        text->SetText(TextOf(state.bubbleText));
    }
    // Runs as soon as typing has been started, not when the line is complete.
    AfterTyping(state);
    if (faded) {
        co_await Engine::Delay(Helpers::ReadingComfort::MotionSeconds(BUBBLE_FADE_DURATION));
    }
}

Engine::Task<void> LineBubbleView::Hide(const StoryViewState& state) {
    // HideNow runs only for a step of another type, and the typewriter is cleared only when this
    // bubble was really visible. Without that second condition, the Hide of a bubble already
    // hidden could clear a typewriter that another bubble had set.
    if (state.bubbleType != BubbleType() && Bubble::HideNow(*this)) {
        if (AbstractStoryView* view = ParentView()) {
            view->SetCurrentTypeWriter(nullptr);
        }
    }
    co_return;
}

void NPCBubbleView::AfterTyping(const StoryViewState& state) {
    Engine::Image* plate = bubbleHeaderImage.Get();
    // A step without a colour leaves the plate as it was last tinted.
    if (plate != nullptr && state.bubbleHeaderColor && !state.bubbleHeaderColor->empty()) {
        plate->SetColor(Helpers::Utils::GetColor(*state.bubbleHeaderColor));
    }
}

void InputBubbleView::Init() {
    // Guards against a second Init binding the button twice, which would hand in a refused answer
    // two times for one press.
    if (!bound_) {
        bound_ = true;
        Bubble::BindClick(btnOk.Get(), *this, &InputBubbleView::OnOkClickEvent);
        Bubble::BindSubmit(inputField.Get(), btnOk.Get());
    }
    if (Engine::Text* label = txtLabel.Get()) {
        label->SetText("");
    }
    if (Engine::InputField* field = inputField.Get()) {
        field->SetText("");
    }
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

Engine::Task<void> InputBubbleView::Show(const StoryViewState& state) {
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    // Each prompt step opens the guard again, also when one prompt directly follows another and
    // the bubble was never hidden.
    submitted_ = false;
    if (Engine::Text* label = txtLabel.Get()) {
        label->SetText(TextOf(state.inputLabel));
    }
    if (Engine::InputField* field = inputField.Get()) {
        field->SetText(TextOf(state.inputDefaultValue));
    }
    co_await Bubble::ShowWithFade(*this);
}

Engine::Task<void> InputBubbleView::Hide(const StoryViewState& state) {
    if (state.bubbleType != BubbleType()) {
        Bubble::HideNow(*this);
    }
    co_return;
}

void InputBubbleView::OnOkClickEvent() {
    AbstractStoryView* view = ParentView();
    // A press is ignored without a parent view, after an accepted answer, or while the bubble is
    // switched off.
    if (view == nullptr || submitted_ || !GetSceneObject().ActiveSelf()) {
        return;
    }
    const Engine::InputField* field = inputField.Get();
    // Without an input field an empty answer is sent.
    submitted_ = Bubble::SubmitAnswer(*view, field != nullptr ? field->GetText() : std::string());
}

void InvisibleBubbleView::Init() {
    if (Engine::Text* t = text.Get()) {
        t->SetText("");
    }
}

// The step's text is not used here, so showing this view changes nothing.
Engine::Task<void> InvisibleBubbleView::Show(const StoryViewState& /*state*/) {
    co_return;
}

// Clears the text on every call, whatever the type of the step.
Engine::Task<void> InvisibleBubbleView::Hide(const StoryViewState& /*state*/) {
    if (Engine::Text* t = text.Get()) {
        t->SetText("");
    }
    co_return;
}

// The height comes from the text's layout rectangle and is 0 when the text or its rectangle is
// missing.
float InvisibleBubbleView::GetTextHeight() const {
    const Engine::Text* t = text.Get();
    const Engine::RectTransform* rect = t != nullptr ? t->GetRectTransform() : nullptr;
    return rect != nullptr ? rect->LocalRect().height : 0.0f;
}

void ChatMessageBubbleView::Init() {
    if (Engine::Text* text = txtText.Get()) {
        text->SetText("");
    }
    // Starting hidden is what makes ShowWithFade fade the message in.
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

Engine::Task<void> ChatMessageBubbleView::Show(const StoryViewState& state) {
    // Runs before the text is set and the fade begins, so a name line is already gone when the
    // message appears.
    BeforeText();
    if (Engine::Text* text = txtText.Get()) {
        text->SetText(TextOf(state.bubbleText));
    }
    co_await Bubble::ShowWithFade(*this);
}

Engine::Task<void> ChatMessageBubbleView::Hide(const StoryViewState& /*state*/) {
    co_return;
}

void NamedChatMessage::BeforeText() {
    if (Engine::Text* name = txtName.Get()) {
        name->GetSceneObject().SetActive(false);
    }
}

}  // namespace Orvanta::Story
