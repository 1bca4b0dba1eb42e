/*
 * Edits one line of text that is stored as UTF-8, while the caret counts decoded characters, so
 * each change decodes, edits and encodes again. Typed text and erasing keys end in a shared step
 * that updates the display and then tells the value listeners; setting the text from code updates
 * the display only. Focus is not stored here: the field asks the EventSystem whether it is the
 * selected one. The only thing drawn is the caret, whose blink is timed from the last selection or
 * key.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/World.h"

namespace Orvanta::Engine {

// Cuts the text to the limit in characters, not bytes, so a multi-byte letter is not split, and
// puts the caret after the last character kept.
void InputField::SetText(std::string text) {
    std::u32string chars = DecodeUtf8(text);
    std::erase_if(chars, [](char32_t c) { return c == '\n' || c == '\r'; });
    if (characterLimit > 0 && static_cast<int>(chars.size()) > characterLimit) {
        chars.resize(static_cast<size_t>(characterLimit));
    }
    text_ = EncodeUtf8(chars);
    caret_ = static_cast<int>(chars.size());
    Refresh();
}

bool InputField::IsFocused() const {
    return EventSystem::Selected() == this;
}

void InputField::ActivateInputField() {
    if (interactable) {
        EventSystem::Select(this);
    }
}
// The focus test keeps this from clearing a selection that belongs to another element.
void InputField::DeactivateInputField() {
    if (IsFocused()) {
        EventSystem::Select(nullptr);
    }
}

void InputField::OnPointerClick(const PointerEvent&) {
    if (interactable && CanvasGroup::Interactable(GetSceneObject())) {
        EventSystem::Select(this);
    }
}

void InputField::OnSelect() {
    caret_ = static_cast<int>(DecodeUtf8(text_).size());
    blinkStart_ = World::GetClock().UnscaledTime();
}

// Sends the current text even if nothing was edited since the field was selected.
void InputField::OnDeselect() {
    onEndEdit.Invoke(text_);
}

void InputField::OnDisable() {
    DeactivateInputField();
}

void InputField::OnTextInput(std::string_view utf8) {
    if (!interactable) {
        return;
    }
    std::u32string chars = DecodeUtf8(text_);
    std::u32string added = DecodeUtf8(utf8);
    std::erase_if(added, [](char32_t c) { return c == '\n' || c == '\r' || c < 0x20; });
    if (characterLimit > 0) {
        // With a limit of 5 and 3 characters present, 2 more fit, so typing "abc" inserts "ab". A
        // field already at or over its limit gets 0, as the unsigned subtraction would wrap.
        size_t room = chars.size() >= static_cast<size_t>(characterLimit) ? 0 : characterLimit - chars.size();
        if (added.size() > room) {
            added.resize(room);
        }
    }
    if (added.empty()) {
        return;
    }
    // Inserting past the end would throw, so the caret is brought into range first.
    caret_ = std::clamp(caret_, 0, static_cast<int>(chars.size()));
    chars.insert(static_cast<size_t>(caret_), added);
    caret_ += static_cast<int>(added.size());
    text_ = EncodeUtf8(chars);
    Edited();
}

void InputField::OnKey(Key key) {
    std::u32string chars = DecodeUtf8(text_);
    int size = static_cast<int>(chars.size());
    caret_ = std::clamp(caret_, 0, size);
    // Restarting the blink makes the caret visible right after a key, so its movement can be
    // followed.
    blinkStart_ = World::GetClock().UnscaledTime();
    switch (key) {
        case Key::Backspace:
            if (caret_ > 0) {
                // With the caret at 2 in "abc" this erases "b" and leaves the caret at 1; it moves
                // before Edited, so listeners see the new position.
                chars.erase(static_cast<size_t>(caret_ - 1), 1);
                --caret_;
                text_ = EncodeUtf8(chars);
                Edited();
            }
            break;
        case Key::Delete:
            if (caret_ < size) {
                chars.erase(static_cast<size_t>(caret_), 1);
                text_ = EncodeUtf8(chars);
                Edited();
            }
            break;
        case Key::Left:
            caret_ = std::max(0, caret_ - 1);
            break;
        case Key::Right:
            caret_ = std::min(size, caret_ + 1);
            break;
        case Key::Home:
            caret_ = 0;
            break;
        case Key::End:
            caret_ = size;
            break;
        case Key::Enter:
            onSubmit.Invoke(text_);
            DeactivateInputField();
            break;
        default:
            // Space and the digits come as text; the back key is the screen's.
            break;
    }
}

void InputField::Edited() {
    Refresh();
    onValueChanged.Invoke(text_);
}

void InputField::Refresh() {
    if (Text* t = textComponent.Get()) {
        // Without rich text, typed markup stays literal; without wrapping, the contents stay on
        // the single line that Emit reads.
        t->SetRichText(false);
        t->SetWrap(false);
        t->SetText(text_);
    }
    if (SceneObject* p = placeholder.Get()) {
        p->SetActive(text_.empty());
    }
}

bool InputField::CaretShown() const {
    // Shown for the first half of each second: yes at 0.3 s after the blink start, no at 0.7 s,
    // yes again at 1.2 s.
    return IsFocused() && std::fmod(World::GetClock().UnscaledTime() - blinkStart_, 1.0) < 0.5;
}

void InputField::StampDrawInputs(Stamp& stamp) const {
    StampGraphic(stamp);
    const bool shown = CaretShown();
    stamp.Add(uint64_t{shown});
    // Position, text and font size affect the picture only while the caret is visible, so a hidden
    // caret leaves them out of the stamp.
    if (shown) {
        stamp.Add(static_cast<uint64_t>(caret_));
        const Text* t = textComponent.Get();
        stamp.Add(t);
        stamp.Add(t ? t->ContentVersion() : 0);
        stamp.Add(t ? t->FontSize() : 0.0f);
    }
}

void InputField::Emit(const EmitContext& context) const {
    if (!CaretShown()) {
        return;
    }
    Text* t = textComponent.Get();
    auto* rt = GetRectTransform();
    if (!rt) {
        return;
    }
    Rect box = t && t->GetRectTransform() ? t->GetRectTransform()->CanvasRect() : rt->CanvasRect();
    float x = box.x;
    float height = t ? GetFontMetrics().LineHeight(TextStyle{t->FontSize()}) : box.height;
    if (t && !text_.empty()) {
        const TextLayoutResult& layout = t->Layout();
        if (!layout.lines.empty()) {
            for (const LaidRun& run : layout.lines.front().runs) {
                // Positions are stored per run: caret 5 in a run starting at character 3 reads
                // entry 2. If two runs contain the caret, the later one wins; if none does, it
                // stays at the left edge.
                int local = caret_ - run.firstChar;
                if (local >= 0 && local < static_cast<int>(run.charX.size())) {
                    x = box.x + run.charX[static_cast<size_t>(local)];
                }
            }
        }
    }
    // Centres the caret on the box, with y growing upwards: a box at y 100, 50 high, with a 30
    // high line gives top 140, and the caret spans 110 to 140.
    float top = box.y + box.height / 2 + height / 2;
    DrawCommand c;
    c.kind = DrawKind::Fill;
    c.rect = CanvasRectToPixels({x, top - height, 4, height}, context.pixelOffset);
    c.color = TintedColor();
    c.color.a *= context.alpha;
    context.list->Add(std::move(c));
}

}  // namespace Orvanta::Engine
