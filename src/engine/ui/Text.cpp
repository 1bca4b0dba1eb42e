/*
 * Turns a label's text and style into a laid-out result and a draw command. A setter that sees a
 * real change calls Changed, which raises the version, and the next LayoutAt then finds its cached
 * result stale and lays out again. Size queries and Emit go through that same cache, so a measured
 * size and the drawn text come from the same rules. Opacity, reveal count and vertical alignment
 * stay out of the layout and are applied in Emit.
 */
#include "engine/ui/Text.h"

#include <cmath>

#include "engine/ui/LayoutGroup.h"

namespace Orvanta::Engine {

Text::Text() {
    color = Color{0.1f, 0.1f, 0.12f, 1};
}

// The reveal count and vertical alignment are stamped separately because changing them leaves
// version_ alone.
void Text::StampDrawInputs(Stamp& stamp) const {
    StampGraphic(stamp);
    stamp.Add(version_);
    stamp.Add(static_cast<uint64_t>(static_cast<int64_t>(visibleCharacters_)));
    stamp.Add(static_cast<uint64_t>(vAlign_));
}

void Text::Changed() {
    ++version_;
    ++shapeVersion_;
    // Only where layout measures the text (its fitter, its parent's group) is its shape a layout input: a
    // label in a fixed box changes no layout as it is typed.
    if (SceneObject* o = MaybeSceneObject()) {
        if (LayoutRebuilder::Measures(*o)) {
            o->MarkLayoutChanged();
        } else {
            o->ForgetLayoutMeasure();
        }
    }
}

void Text::SetText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        Changed();
    }
}
// A size of zero or less is ignored and the old one stays.
void Text::SetFontSize(float size) {
    if (size > 0 && size != fontSize_) {
        fontSize_ = size;
        Changed();
    }
}
void Text::SetBold(bool bold) {
    if (bold != bold_) {
        bold_ = bold;
        Changed();
    }
}
void Text::SetItalic(bool italic) {
    if (italic != italic_) {
        italic_ = italic;
        Changed();
    }
}
void Text::SetHorizontalAlignment(HAlign a) {
    if (a != hAlign_) {
        hAlign_ = a;
        Changed();
    }
}
void Text::SetWrap(bool wrap) {
    if (wrap != wrap_) {
        wrap_ = wrap;
        Changed();
    }
}
void Text::SetRichText(bool rich) {
    if (rich != rich_) {
        rich_ = rich;
        Changed();
    }
}
void Text::SetLineSpacing(float spacing) {
    if (spacing > 0 && spacing != lineSpacing_) {
        lineSpacing_ = spacing;
        Changed();
    }
}

// Counts code points, not bytes: an "é" stored in two bytes is one character.
int Text::CharacterCount() const {
    return static_cast<int>(DecodeUtf8(PlainText()).size());
}

// Wrapped and unwrapped layouts have a slot each, so asking for the preferred width does not evict
// the wrapped layout. The returned reference shows new content once the same slot is laid out
// again.
const TextLayoutResult& Text::LayoutAt(float width, bool wrap) const {
    Cached& cache = wrap ? cached_ : preferred_;
    // Colour is part of the runs: a colour change lays out again (cheap) and counts as a new look.
    if (!cache.valid || cache.version != version_ || cache.metrics != FontMetricsGeneration() ||
        std::abs(cache.width - width) > 0.01f || cache.wrap != wrap || !(cache.color == color)) {
        // The version must rise before it is stored in the cache below, or the next call would
        // miss again.
        if (cache.valid && !(cache.color == color)) {
            ++version_;
        }
        TextStyle base{fontSize_, bold_, italic_, Color{color.r, color.g, color.b, 1}};
        auto runs = ParseRichText(text_, base, rich_);
        TextLayoutSettings settings{
            .width = width, .wrap = wrap, .hAlign = hAlign_, .lineSpacing = lineSpacing_};
        cache.result = LayoutText(runs, settings, GetFontMetrics());
        cache.valid = true;
        cache.version = version_;
        cache.metrics = FontMetricsGeneration();
        cache.width = width;
        cache.wrap = wrap;
        cache.color = color;
        ++layoutCount_;
    }
    return cache.result;
}

// A missing rectangle gives width 0, which LayoutText treats as no wrapping.
const TextLayoutResult& Text::Layout() const {
    auto* rt = GetRectTransform();
    float width = rt ? rt->Size().x : 0;
    return LayoutAt(width, wrap_);
}

float Text::PreferredWidth() const {
    return std::ceil(LayoutAt(0, false).width);
}

float Text::PreferredHeight(float width) const {
    return std::ceil(LayoutAt(width, wrap_).height);
}

void Text::Emit(const EmitContext& context) const {
    auto* rt = GetRectTransform();
    if (!rt || text_.empty() || visibleCharacters_ == 0) {
        return;
    }
    float alpha = TintedColor().a * context.alpha;
    if (alpha <= 0.001f) {
        return;
    }
    const TextLayoutResult& layout = Layout();
    Rect box = rt->CanvasRect();
    Affine2 map = rt->ToCanvas();
    float ownScale = map.scale.y;
    float top = box.Top();
    float height = layout.height * ownScale;
    // Canvas y grows upwards. For a box at y 100 of height 60 and text of height 20, top is 160,
    // 140 or 120 for Top, Middle and Bottom.
    if (vAlign_ == VAlign::Middle) {
        top -= (box.height - height) / 2;
    } else if (vAlign_ == VAlign::Bottom) {
        top = box.y + height;
    }
    DrawCommand c;
    c.kind = DrawKind::Text;
    c.rect = CanvasRectToPixels({box.x, top - height, box.width, height}, context.pixelOffset);
    c.color = Color{1, 1, 1, alpha};
    // The command borrows the cached layout, so it must be drawn before this text is laid out
    // again.
    c.layout = &layout;
    c.textKey = (uint64_t{Id().generation} << 32) | Id().index;
    c.textVersion = version_;
    c.scale = Canvas::ScaleFactorFor(Screen::Width(), Screen::Height()) * ownScale;
    c.visibleChars = visibleCharacters_;
    c.boxWidth = rt->Size().x;
    context.list->Add(std::move(c));
}

}  // namespace Orvanta::Engine
