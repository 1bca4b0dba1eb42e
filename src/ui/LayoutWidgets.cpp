/*
 * Widgets that adjust the elements they sit on: config values are applied once at start, while
 * reading size, upper case and plate height are kept up to date as the text or the setting
 * changes. They find their targets with GetComponent at each use and do nothing when one is
 * absent. ReadableText has two routes into FitParent, the ReadingComfort listener through Apply
 * and the per-frame Update. The scroll fixer forwards drag events to the scroll view and keeps the
 * keyboard for plain taps.
 */
#include "ui/LayoutWidgets.h"

#include <algorithm>

#include "app/Config.h"
#include "content/LocalizationManager.h"
#include "content/ReadingComfort.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "json/Log.h"
#include "ui/SingleInstance.h"

namespace Orvanta::UI {

void ColorFromConfig::Apply() {
    const Engine::Color color = Config::GetColor(key);
    if (auto* image = GetComponent<Engine::Image>()) {
        image->SetColor(color);
    }
    if (auto* text = GetComponent<Engine::Text>()) {
        text->SetColor(color);
    }
}

void FontSizeFromConfig::Apply() {
    auto* text = GetComponent<Engine::Text>();
    if (!text) {
        return;
    }
    // A value that raises FormatError is logged with the element's path, and the Text keeps the
    // size it had.
    try {
        text->SetFontSize(static_cast<float>(Config::GetInt(key)));
    } catch (const FormatError& e) {
        Log::Error("FontSizeFromConfig on {}: {}", GetSceneObject().Path(), e.what());
    }
}

// The base size and the plate's layout height are copied, so a clone of an already scaled text or
// grown plate does not take the enlarged values as its own. The listener id and the fitted state
// start afresh.
ReadableText::ReadableText(const ReadableText& other)
    : Engine::Cloneable<ReadableText>(other),
      baseFontSize(other.baseFontSize),
      fitParent(other.fitParent),
      parentLayoutHeight_(other.parentLayoutHeight_) {}

void ReadableText::Awake() {
    // The callback holds a handle rather than `this`, so a call that comes after the component is
    // gone does nothing.
    Engine::Handle<ReadableText> self(this);
    listener_ = Helpers::ReadingComfort::AddListener([self] {
        if (ReadableText* live = self.Get()) {
            live->Apply();
        }
    });
    Apply();
}

void ReadableText::OnDestroy() {
    Helpers::ReadingComfort::RemoveListener(listener_);
    listener_ = 0;
}

void ReadableText::Apply() {
    auto* text = GetComponent<Engine::Text>();
    if (text == nullptr) {
        return;
    }
    // Taken once only: with a base of 20 and a scale of 1.5 the Text is set to 30, and reading
    // that back as the base would give 45 next time.
    if (baseFontSize <= 0) {
        baseFontSize = text->FontSize();
    }
    text->SetFontSize(baseFontSize * Helpers::ReadingComfort::TextScale());
    FitParent();
}

void ReadableText::Update() {
    FitParent();
}

void ReadableText::FitParent() {
    if (!fitParent) {
        return;
    }
    auto* text = GetComponent<Engine::Text>();
    auto* own = GetComponent<Engine::RectTransform>();
    Engine::SceneObject* parent = GetSceneObject().Parent();
    auto* plate = parent != nullptr ? parent->GetComponent<Engine::RectTransform>() : nullptr;
    if (text == nullptr || own == nullptr || plate == nullptr) {
        return;
    }
    const Engine::Rect rect = own->LocalRect();
    // Update comes here every frame, so measuring is skipped while both the content and the width
    // are those of the last fit.
    if (text->ContentVersion() == fittedVersion_ && rect.width == fittedWidth_) {
        return;
    }
    fittedVersion_ = text->ContentVersion();
    fittedWidth_ = rect.width;
    const Engine::Vec2 size = plate->SizeDelta();
    // Must be recorded before the first resize below, as it is the floor for all later heights; -1
    // means not recorded yet.
    if (parentLayoutHeight_ < 0) {
        parentLayoutHeight_ = size.y;
    }
    // The text is stretched inside the plate, so this difference stays the same as the plate
    // grows. With a layout height of 100 and a text rect of 80, margins are 20: a text needing 130
    // makes the plate 150, and one needing 60 brings it back to 100.
    const float margins = plate->LocalRect().height - rect.height;
    const float needed = text->PreferredHeight(rect.width) + margins;
    const float height = std::max(parentLayoutHeight_, needed);
    if (height != size.y) {
        plate->SetSizeDelta({size.x, height});
    }
}

namespace {
// Upper case outside rich-text tags ("<color=#ff9200>" must keep its spelling); a "<" that opens no tag is
// text.
std::string UpperOutsideTags(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('<', i);
        size_t close = open == std::string_view::npos ? open : text.find('>', open);
        // With no "<" left, or no ">" after it, the whole remainder is converted and the loop
        // ends. "Go <b>now</b>" becomes "GO <b>NOW</b>".
        if (close == std::string_view::npos) {
            out += Localization::ToUpperUtf8(text.substr(i));
            break;
        }
        out += Localization::ToUpperUtf8(text.substr(i, open - i));
        out += text.substr(open, close - open + 1);
        i = close + 1;
    }
    return out;
}
}  // namespace

void ToUpper::Update() {
    if (auto* text = GetComponent<Engine::Text>()) {
        std::string upper =
            text->RichText() ? UpperOutsideTags(text->GetText()) : Localization::ToUpperUtf8(text->GetText());
        if (upper != text->GetText()) {  // unchanged text is not laid out again
            text->SetText(std::move(upper));
        }
    }
}

void TextTruncExt::SetTextWithEllipsis(const std::string& s) {
    auto* text = GetComponent<Engine::Text>();
    if (!text) {
        return;
    }
    auto* rect = GetComponent<Engine::RectTransform>();
    const float w = rect ? rect->Size().x : 0;
    // The text is set before measuring because PreferredWidth measures what the Text currently
    // holds.
    text->SetText(s);
    if (text->PreferredWidth() < w) {
        updatedText = s;
        return;
    }
    // Cutting is done on decoded characters, so a multi-byte UTF-8 sequence is never split.
    const std::u32string chars = Engine::DecodeUtf8(s);
    // Drops one more character per pass: "Hello" tries "Hell...", then "Hel...". The `keep == 0`
    // test ends the loop before the unsigned counter could wrap below zero.
    for (size_t keep = chars.empty() ? 0 : chars.size() - 1;; --keep) {
        std::string candidate = Engine::EncodeUtf8(std::u32string_view(chars).substr(0, keep)) + ELLIPSIS;
        text->SetText(candidate);
        if (text->PreferredWidth() <= w || keep == 0) {
            updatedText = std::move(candidate);
            return;
        }
    }
}

Engine::InputField* ScrollInputFieldFixer::Input() const {
    if (Engine::InputField* input = _input.Get()) {
        return input;
    }
    return GetComponent<Engine::InputField>();
}

void ScrollInputFieldFixer::Start() {
    if (!_input) {
        _input = GetComponent<Engine::InputField>();
    }
    if (Ready()) {
        Input()->DeactivateInputField();
    }
}

void ScrollInputFieldFixer::OnBeginDrag(const Engine::PointerEvent& e) {
    if (!Ready()) {
        return;
    }
    _isDragging = true;
    // Closes the field's editing first, so that the gesture scrolls instead of acting on the text.
    Input()->DeactivateInputField();
    _scrollRect->OnBeginDrag(e);
}

void ScrollInputFieldFixer::OnDrag(const Engine::PointerEvent& e) {
    if (Ready()) {
        _scrollRect->OnDrag(e);
    }
}

void ScrollInputFieldFixer::OnEndDrag(const Engine::PointerEvent& e) {
    if (!Ready()) {
        return;
    }
    _isDragging = false;
    _scrollRect->OnEndDrag(e);
}

void ScrollInputFieldFixer::OnPointerClick(const Engine::PointerEvent& e) {
    (void)e;
    // Both drag flags must be clear, so releasing a scroll that began on the field does not open
    // the keyboard.
    if (Ready() && !_isDragging && !_scrollRect->IsDragging()) {
        Input()->ActivateInputField();
    }
}

LoaderLabel* LoaderLabel::Instance() {
    return SingleInstance<LoaderLabel>::Instance();
}

void LoaderLabel::Awake() {
    SingleInstance<LoaderLabel>::Register(this, OnRegister::Deactivate);
}

}  // namespace Orvanta::UI
