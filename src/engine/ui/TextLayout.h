#pragma once
// Text as the toolkit lays it out, without any drawing: rich-text parsing, font metrics, wrapping,
// alignment and the character positions the typewriter reveal uses.
//
// Rich text: <b>…</b>, <i>…</i>, <color=#RRGGBB>…</color> (also #RRGGBBAA), <size=N>…</size>. Tags nest;
// an unknown or malformed tag is kept as literal text, and a closing tag with nothing open is dropped.
//
// Characters: a laid-out text counts the code points of its plain text (tags removed, line breaks
// included) from 0; `LaidRun::charX` holds the x of each character's left edge plus the run's right end,
// so a reveal of the first n characters needs no new layout.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace Orvanta::Engine {

struct TextStyle {
    float size = 48;
    bool bold = false;
    bool italic = false;
    Color color{0, 0, 0, 1};
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextRun {
    std::string text;  // UTF-8
    TextStyle style;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits `text` into styled runs; with `rich` false the whole text is one run in `base`.
std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base, bool rich = true);
// The plain text of a rich text (what the player reads).
std::string StripRichText(std::string_view text);

// Glyph measures in the same units as the font size.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual float Advance(char32_t codepoint, const TextStyle& style) const = 0;
    // Distance between baselines at line spacing 1.
    virtual float LineHeight(const TextStyle& style) const = 0;
    virtual float Ascent(const TextStyle& style) const = 0;
};

// Proportions close to DejaVu Sans, for headless use without a font file.
class ApproximateFontMetrics final : public FontMetrics {
public:
    float Advance(char32_t codepoint, const TextStyle& style) const override;
    float LineHeight(const TextStyle& style) const override { return style.size * 1.164f; }
    float Ascent(const TextStyle& style) const override { return style.size * 0.928f; }
};

// The metrics texts lay out with (the backend installs the real font's; the default is approximate).
// Changing the metrics makes every text lay out again.
void SetFontMetrics(std::shared_ptr<const FontMetrics> metrics);
const FontMetrics& GetFontMetrics();
uint64_t FontMetricsGeneration();

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextLayoutSettings {
    float width = 0;  // the box; with wrap, lines break to fit it
    bool wrap = true;
    HAlign hAlign = HAlign::Left;
    float lineSpacing = 1.0f;  // multiplies the line height
};

struct LaidRun {
    std::string text;
    TextStyle style;
    float x = 0;  // from the line's left edge of the box
    int firstChar = 0;
    std::vector<float> charX;  // size = characters + 1, relative to the box's left edge
    float Width() const { return charX.empty() ? 0 : charX.back() - charX.front(); }
};

struct LaidLine {
    float top = 0;  // distance from the top of the text block down to the line's top
    float height = 0;
    float baseline = 0;  // distance from the line's top down to its baseline
    float width = 0;     // without trailing spaces
    int firstChar = 0;
    int charCount = 0;  // including the break that ends it
    std::vector<LaidRun> runs;
};

struct TextLayoutResult {
    std::vector<LaidLine> lines;
    float width = 0;   // widest line
    float height = 0;  // all lines
    int charCount = 0;
};

TextLayoutResult LayoutText(const std::vector<TextRun>& runs, const TextLayoutSettings& settings,
                            const FontMetrics& metrics);
// The width the text needs on one line per paragraph (no wrapping).
float PreferredTextWidth(const std::vector<TextRun>& runs, const FontMetrics& metrics);

// "#RRGGBB" or "#RRGGBBAA" to a colour; nullopt for anything else.
std::optional<Color> ParseHexColour(std::string_view hex);

// UTF-8 helpers (malformed bytes decode as U+FFFD).
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t codepoint);

}  // namespace Orvanta::Engine
