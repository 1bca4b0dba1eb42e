/*
 * Turns a string with tags into styled runs, and runs into positioned lines, with UTF-8 and colour
 * helpers beside them. ParseRichText walks the bytes, lets ReadTag recognise tags and keeps a
 * stack of open ones. LayoutText then flattens the runs into single characters with their
 * advances, cuts these into spans, and builds a line with its own runs from each span. Character
 * indices run through the whole text and are never renumbered per line. The current font metrics
 * are shared state, and a generation counter tells holders of old layouts that the metrics were
 * replaced.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace Orvanta::Engine {
namespace {

// The static sits inside the function so that the metrics exist at the first call, even one made
// during static initialisation.
std::shared_ptr<const FontMetrics>& CurrentMetrics() {
    static std::shared_ptr<const FontMetrics> metrics = std::make_shared<ApproximateFontMetrics>();
    return metrics;
}
uint64_t metricsGeneration = 1;

enum class TagKind { Bold, Italic, Colour, Size };

struct Tag {
    TagKind kind;
    bool closing = false;
    TextStyle applied;  // the style after an opening tag
};

// Reads the tag at text[0] == '<'; returns its length or 0 when it is not a tag we know.
size_t ReadTag(std::string_view text, const TextStyle& current, Tag& tag) {
    // With no '>' in the rest of the text this cannot be a tag, and the caller keeps the '<' as a
    // plain character.
    size_t end = text.find('>');
    if (end == std::string_view::npos) {
        return 0;
    }
    std::string_view body = text.substr(1, end - 1);
    tag.closing = !body.empty() && body[0] == '/';
    if (tag.closing) {
        body.remove_prefix(1);
        if (body == "b") {
            tag.kind = TagKind::Bold;
        } else if (body == "i") {
            tag.kind = TagKind::Italic;
        } else if (body == "color") {
            tag.kind = TagKind::Colour;
        } else if (body == "size") {
            tag.kind = TagKind::Size;
        } else {
            return 0;
        }
        return end + 1;
    }
    // An opening tag starts from the current style and changes one property, which is how nested
    // tags add up.
    tag.applied = current;
    if (body == "b") {
        tag.kind = TagKind::Bold;
        tag.applied.bold = true;
    } else if (body == "i") {
        tag.kind = TagKind::Italic;
        tag.applied.italic = true;
    } else if (body.starts_with("color=")) {
        auto colour = ParseHexColour(body.substr(6));
        if (!colour) {
            return 0;
        }
        tag.kind = TagKind::Colour;
        // Alpha multiplies with the surrounding style's alpha: a tag alpha of 0.5 inside text of
        // alpha 0.5 gives 0.25.
        tag.applied.color = Color{colour->r, colour->g, colour->b, colour->a * current.color.a};
    } else if (body.starts_with("size=")) {
        std::string_view number = body.substr(5);
        float size = 0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), size);
        // The number must fill the whole value, so "12px" is refused, as are zero, negative sizes
        // and sizes above 1000. The tag then stays in the text as written.
        if (ec != std::errc{} || ptr != number.data() + number.size() || size <= 0 || size > 1000) {
            return 0;
        }
        tag.kind = TagKind::Size;
        tag.applied.size = size;
    } else {
        return 0;
    }
    return end + 1;
}

// One character with the index of its run, so that line breaking can ignore run borders and the
// style can still be found later.
struct FlatChar {
    char32_t cp;
    int run;
    float advance;
};

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base, bool rich) {
    std::vector<TextRun> runs;
    if (!rich) {
        if (!text.empty()) {
            runs.push_back({std::string(text), base});
        }
        return runs;
    }
    // An open tag remembers the style from before it, which its closing tag brings back.
    struct Open {
        TagKind kind;
        TextStyle before;
    };
    std::vector<Open> stack;
    TextStyle style = base;
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) {
            return;
        }
        // Neighbouring pieces of equal style are joined: "a<b></b>b" gives one run "ab", as the
        // empty bold part adds nothing.
        if (!runs.empty() && runs.back().style == style) {
            runs.back().text += pending;
        } else {
            runs.push_back({pending, style});
        }
        pending.clear();
    };
    // Going byte by byte is enough, since in UTF-8 the byte for '<' does not occur inside a longer
    // sequence.
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            Tag tag{};
            if (size_t length = ReadTag(text.substr(i), style, tag)) {
                if (tag.closing) {
                    // Looks for the innermost open tag of the same kind, which need not be the
                    // last one opened.
                    auto it = std::find_if(stack.rbegin(), stack.rend(),
                                           [&](const Open& o) { return o.kind == tag.kind; });
                    if (it != stack.rend()) {
                        // The pending text belongs to the old style, so it has to be flushed
                        // before the style changes.
                        flush();
                        style = it->before;
                        // Drops the matched tag and those opened after it. In "<b>x<i>y</b>z" the
                        // closing b also ends the italics, so z is plain and a later closing i
                        // finds nothing to close.
                        stack.erase(std::next(it).base(), stack.end());
                    }
                } else {
                    flush();
                    stack.push_back({tag.kind, style});
                    style = tag.applied;
                }
                i += length;
                continue;
            }
        }
        pending += text[i];
        ++i;
    }
    // Tags left open simply last to the end of the text.
    flush();
    return runs;
}

std::optional<Color> ParseHexColour(std::string_view hex) {
    if (hex.empty() || hex[0] != '#' || (hex.size() != 7 && hex.size() != 9)) {
        return std::nullopt;
    }
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(hex.data() + 1, hex.data() + hex.size(), value, 16);
    // Stopping before the end means a character that is not a hex digit, as in "#12G456".
    if (ec != std::errc{} || ptr != hex.data() + hex.size()) {
        return std::nullopt;
    }
    // Six digits get an opaque alpha appended: #FF8000 becomes FF8000FF, so both forms are
    // unpacked the same way.
    if (hex.size() == 7) {
        value = (value << 8) | 0xFF;
    }
    return Color{static_cast<float>((value >> 24) & 0xFF) / 255.0f,
                 static_cast<float>((value >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((value >> 8) & 0xFF) / 255.0f, static_cast<float>(value & 0xFF) / 255.0f};
}

std::string StripRichText(std::string_view text) {
    std::string out;
    // The base style does not matter here, because only the text of the runs is used.
    for (const auto& run : ParseRichText(text, TextStyle{})) {
        out += run.text;
    }
    return out;
}

// Widths are fractions of the font size. The wide letters are tested before the general capital
// range, or M and W would get 0.7. A bold A at size 48 advances 48 * 0.7 * 1.08, about 36.3.
float ApproximateFontMetrics::Advance(char32_t cp, const TextStyle& style) const {
    float em = 0.6f;
    if (cp == ' ') {
        em = 0.318f;
    } else if (cp == 'i' || cp == 'l' || cp == 'j' || cp == '.' || cp == ',' || cp == '\'' || cp == '!' ||
               cp == '|' || cp == ':' || cp == ';') {
        em = 0.28f;
    } else if (cp == 'm' || cp == 'w' || cp == 'M' || cp == 'W') {
        em = 0.92f;
    } else if (cp >= 'A' && cp <= 'Z') {
        em = 0.7f;
    } else if (cp >= 0x2E80) {
        em = 1.0f;
    }
    return style.size * em * (style.bold ? 1.08f : 1.0f);
}

// Null brings the approximate metrics back. The generation rises on every call, even when the same
// metrics are set again, and a reference from GetFontMetrics should not be kept across it.
void SetFontMetrics(std::shared_ptr<const FontMetrics> metrics) {
    CurrentMetrics() = metrics ? std::move(metrics) : std::make_shared<ApproximateFontMetrics>();
    ++metricsGeneration;
}
const FontMetrics& GetFontMetrics() {
    return *CurrentMetrics();
}
uint64_t FontMetricsGeneration() {
    return metricsGeneration;
}

TextLayoutResult LayoutText(const std::vector<TextRun>& runs, const TextLayoutSettings& settings,
                            const FontMetrics& metrics) {
    std::vector<FlatChar> chars;
    for (size_t r = 0; r < runs.size(); ++r) {
        for (char32_t cp : DecodeUtf8(runs[r].text)) {
            // A line break takes no room but keeps its index, so character counts match the plain
            // text.
            float advance = cp == '\n' ? 0 : metrics.Advance(cp, runs[r].style);
            chars.push_back({cp, static_cast<int>(r), advance});
        }
    }
    TextLayoutResult result;
    result.charCount = static_cast<int>(chars.size());
    TextStyle baseStyle = runs.empty() ? TextStyle{} : runs.front().style;

    // Line breaking: [begin, end) character ranges, `contentEnd` excludes trailing spaces and the break.
    struct Span {
        size_t begin;
        size_t end;
        size_t contentEnd;
    };
    std::vector<Span> spans;
    // Without a positive width there is nothing to fit, so only line breaks in the text split
    // lines.
    const bool wrap = settings.wrap && settings.width > 0;
    size_t begin = 0;
    float width = 0;
    std::optional<size_t> lastBreak;  // index after the last space of the line
    auto trimmedEnd = [&](size_t from, size_t to) {
        while (to > from && (chars[to - 1].cp == ' ' || chars[to - 1].cp == '\n')) {
            --to;
        }
        return to;
    };
    // With advances of 10 and a box of 50, "aaa bbb" overflows at the second b. The line is cut
    // after the space as [0, 4) with content end 3, and the first b is carried over with width 10.
    for (size_t i = 0; i < chars.size(); ++i) {
        const FlatChar& c = chars[i];
        if (c.cp == '\n') {
            spans.push_back({begin, i + 1, trimmedEnd(begin, i)});
            begin = i + 1;
            width = 0;
            lastBreak.reset();
            continue;
        }
        // A space never starts a new line but hangs past the edge. Requiring i > begin gives each
        // line at least one character, even in a box narrower than a glyph.
        if (wrap && c.cp != ' ' && width + c.advance > settings.width + 0.01f && i > begin) {
            // A word too long for the line has no earlier break and is split right before the
            // character that does not fit.
            size_t cut = lastBreak && *lastBreak > begin ? *lastBreak : i;
            spans.push_back({begin, cut, trimmedEnd(begin, cut)});
            begin = cut;
            width = 0;
            // The characters between the cut and i already belong to the new line, so their
            // advances are counted again.
            for (size_t k = begin; k < i; ++k) {
                width += chars[k].advance;
            }
            lastBreak.reset();
        }
        width += c.advance;
        if (c.cp == ' ') {
            lastBreak = i + 1;
        }
    }
    // Empty text still yields one line, and so keeps a height. A final line break opens an empty
    // last line: "a\n" has two lines.
    if (begin < chars.size() || spans.empty() || (!chars.empty() && chars.back().cp == '\n')) {
        spans.push_back({begin, chars.size(), trimmedEnd(begin, chars.size())});
    }

    float top = 0;
    for (const Span& span : spans) {
        LaidLine line;
        line.top = top;
        line.firstChar = static_cast<int>(span.begin);
        line.charCount = static_cast<int>(span.end - span.begin);
        float lineHeight = 0;
        float ascent = 0;
        // The tallest style on the line sets its height and ascent, so mixed sizes share a
        // baseline.
        for (size_t i = span.begin; i < span.end; ++i) {
            const TextStyle& s = runs[chars[i].run].style;
            lineHeight = std::max(lineHeight, metrics.LineHeight(s));
            ascent = std::max(ascent, metrics.Ascent(s));
        }
        // An empty span has no character to measure, so the first run's style stands in.
        if (lineHeight == 0) {
            lineHeight = metrics.LineHeight(baseStyle);
            ascent = metrics.Ascent(baseStyle);
        }
        for (size_t i = span.begin; i < span.contentEnd; ++i) {
            line.width += chars[i].advance;
        }
        // Aligns by the width without trailing spaces. A line of 80 in a box of 200 starts at 60
        // when centred and at 120 when right-aligned.
        float offset = 0;
        if (settings.hAlign == HAlign::Center) {
            offset = (settings.width - line.width) / 2;
        } else if (settings.hAlign == HAlign::Right) {
            offset = settings.width - line.width;
        }
        float x = offset;
        for (size_t i = span.begin; i < span.end;) {
            LaidRun run;
            run.style = runs[chars[i].run].style;
            run.x = x;
            run.firstChar = static_cast<int>(i);
            int runIndex = chars[i].run;
            while (i < span.end && chars[i].run == runIndex) {
                // The break gets a position but no text, so charX can hold more entries than the
                // run's text suggests: "ab\n" with advances of 10 gives 0, 10, 20, 20.
                run.charX.push_back(x);
                if (chars[i].cp != '\n') {
                    AppendUtf8(run.text, chars[i].cp);
                }
                x += chars[i].advance;
                ++i;
            }
            run.charX.push_back(x);
            line.runs.push_back(std::move(run));
        }
        line.height = lineHeight * settings.lineSpacing;
        // Extra line spacing is split evenly above and below. With a line height of 50, ascent 40
        // and spacing 1.5, the line is 75 high and its baseline lies at 52.5.
        line.baseline = ascent + (line.height - lineHeight) / 2;
        result.width = std::max(result.width, line.width);
        top += line.height;
        result.lines.push_back(std::move(line));
    }
    result.height = top;
    return result;
}

float PreferredTextWidth(const std::vector<TextRun>& runs, const FontMetrics& metrics) {
    return LayoutText(runs, TextLayoutSettings{.width = 0, .wrap = false}, metrics).width;
}

// The lead byte tells how many continuation bytes follow, and each adds six bits. E2 82 AC gives
// 2, then 82, then 20AC in hex.
std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is skipped, and decoding resumes at the next one. A sequence cut
            // off after E2 82 therefore gives two replacement characters.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// The reverse of the decoding: the value's size picks one to four bytes, and U+20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace Orvanta::Engine
