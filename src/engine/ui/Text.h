#pragma once
// A label: plain or rich text laid out in its rectangle (see TextLayout.h for the rules).
//
// The layout is computed once per change of text, style or width and kept; `visibleCharacters` reveals
// only the first characters of that same layout (the typewriter), so revealing never lays out or
// rasterises again. `ContentVersion()` changes exactly when what the text looks like changes (not with
// the reveal), which is what the backend keys its rasterised pictures on.

#include <cstdint>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace Orvanta::Engine {

class Text : public Cloneable<Text, Graphic>, public LayoutSource {
public:
    Text();

    const std::string& GetText() const { return text_; }
    void SetText(std::string text);
    float FontSize() const { return fontSize_; }
    void SetFontSize(float size);
    bool Bold() const { return bold_; }
    void SetBold(bool bold);
    bool Italic() const { return italic_; }
    void SetItalic(bool italic);
    HAlign HorizontalAlignment() const { return hAlign_; }
    void SetHorizontalAlignment(HAlign a);
    VAlign VerticalAlignment() const { return vAlign_; }
    void SetVerticalAlignment(VAlign a) { vAlign_ = a; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool wrap);
    bool RichText() const { return rich_; }
    void SetRichText(bool rich);
    float LineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing);
    // The colour of text outside colour tags is `color` (Graphic).

    // -1 shows every character.
    int VisibleCharacters() const { return visibleCharacters_; }
    void SetVisibleCharacters(int count) { visibleCharacters_ = count; }
    // Characters of the plain text (what VisibleCharacters counts).
    int CharacterCount() const;
    std::string PlainText() const { return rich_ ? StripRichText(text_) : text_; }

    // The layout in the current rectangle's width.
    const TextLayoutResult& Layout() const;
    uint64_t ContentVersion() const { return version_; }
    // Times the text was laid out (tests check that revealing does not lay out).
    uint64_t LayoutCount() const { return layoutCount_; }

    float PreferredWidth() const override;
    float PreferredHeight(float width) const override;

    void Emit(const EmitContext& context) const override;
    void StampDrawInputs(Stamp& stamp) const override;

private:
    const TextLayoutResult& LayoutAt(float width, bool wrap) const;
    void Changed();

    std::string text_;
    float fontSize_ = 48;
    bool bold_ = false;
    bool italic_ = false;
    HAlign hAlign_ = HAlign::Left;
    VAlign vAlign_ = VAlign::Top;
    bool wrap_ = true;
    bool rich_ = true;
    float lineSpacing_ = 1.0f;
    int visibleCharacters_ = -1;
    mutable uint64_t version_ = 1;
    uint64_t shapeVersion_ = 1;  // changes with what the text's size depends on (not with its colour)

    struct Cached {
        bool valid = false;
        uint64_t version = 0;
        uint64_t metrics = 0;
        float width = 0;
        bool wrap = true;
        Color color;
        TextLayoutResult result;
    };
    mutable Cached cached_;
    mutable Cached preferred_;
    mutable uint64_t layoutCount_ = 0;
};

}  // namespace Orvanta::Engine
