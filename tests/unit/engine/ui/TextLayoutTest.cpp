/*
 * Checks the way from marked-up text to placed lines: ParseRichText splits the text into styled
 * runs, and LayoutText wraps and aligns them using the font metrics it is given. Fixed metrics
 * make each width and height a number that can be worked out by hand. Further tests cover UTF-8
 * decoding and a Text component that must not lay out again while its characters are revealed.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace Orvanta::Engine::Testing {
namespace {

// Every character is 10 units wide at size 10 (spaces too); lines are 12 high.
class MonoMetrics final : public FontMetrics {
public:
    // Bold is half as wide again, 15 units at size 10, so a run measured in the wrong style gives
    // other positions.
    float Advance(char32_t, const TextStyle& s) const override { return s.size * (s.bold ? 1.5f : 1.0f); }
    float LineHeight(const TextStyle& s) const override { return s.size * 1.2f; }
    float Ascent(const TextStyle& s) const override { return s.size; }
};

// Joins the runs of each line, so the comparison shows where lines break and not where the style
// changes.
std::vector<std::string> Lines(const TextLayoutResult& r) {
    std::vector<std::string> out;
    for (const auto& line : r.lines) {
        std::string text;
        for (const auto& run : line.runs) {
            text += run.text;
        }
        out.push_back(text);
    }
    return out;
}

TEST(RichText, TagsNestAndUnknownTagsStayLiteral) {
    TextStyle base{10, false, false, {0, 0, 0, 1}};
    auto runs =
        ParseRichText("a<b>b<i>c</i></b><color=#FF0000>d</color><size=20>e</size><u>f</u></b>g", base);
    // The stray </b> leaves no trace: the text on both sides of it has the same style and ends up
    // in one run, the sixth.
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_TRUE(runs[1].style.bold && !runs[1].style.italic);
    EXPECT_TRUE(runs[2].style.bold && runs[2].style.italic);
    EXPECT_EQ(runs[2].text, "c");
    EXPECT_EQ(runs[3].style.color, (Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(runs[4].style.size, 20);
    EXPECT_EQ(runs[5].text, "<u>f</u>g");  // unknown tag kept, stray closing tag dropped
    // A colour of five digits is not accepted, so its opening tag stays as text and its closing
    // tag has nothing to close and is dropped.
    EXPECT_EQ(StripRichText("<b>Hi</b> <color=#12345>x</color>"), "Hi <color=#12345>x");
}

TEST(TextLayout, WrapsAtSpacesAndBreaksLongWords) {
    MonoMetrics m;
    TextStyle s{10};
    auto r = LayoutText(ParseRichText("aaa bbb ccc", s), {.width = 75}, m);
    // "aaa bbb" takes 70 of the 75 units. The space after it would reach 80, but it stays on the
    // line and does not count.
    EXPECT_EQ(Lines(r), (std::vector<std::string>{"aaa bbb ", "ccc"}));
    EXPECT_FLOAT_EQ(r.lines[0].width, 70);  // trailing space not counted
    EXPECT_FLOAT_EQ(r.height, 24);

    auto longWord = LayoutText(ParseRichText("abcdefghij", s), {.width = 40}, m);
    EXPECT_EQ(Lines(longWord), (std::vector<std::string>{"abcd", "efgh", "ij"}));

    auto noWrap = LayoutText(ParseRichText("aaa bbb\nc", s), {.width = 30, .wrap = false}, m);
    // Without wrapping the width of 30 is ignored, yet the newline still breaks the line.
    EXPECT_EQ(Lines(noWrap), (std::vector<std::string>{"aaa bbb", "c"}));
    EXPECT_FLOAT_EQ(PreferredTextWidth(ParseRichText("aaa bbb\nc", s), m), 70);
}

TEST(TextLayout, AlignmentAndMixedSizes) {
    MonoMetrics m;
    TextStyle s{10};
    auto centred = LayoutText(ParseRichText("ab", s), {.width = 100, .hAlign = HAlign::Center}, m);
    // The text is 20 wide, so (100 - 20) / 2 = 40 is left on each side.
    EXPECT_FLOAT_EQ(centred.lines[0].runs[0].x, 40);
    auto right = LayoutText(ParseRichText("ab", s), {.width = 100, .hAlign = HAlign::Right}, m);
    EXPECT_FLOAT_EQ(right.lines[0].runs[0].x, 80);
    // The tallest run sets the line height; line spacing multiplies it.
    auto mixed = LayoutText(ParseRichText("a<size=20>B</size>", s), {.width = 100, .lineSpacing = 1.5f}, m);
    // The larger run gives 20 * 1.2 = 24, times 1.5 is 36.
    EXPECT_FLOAT_EQ(mixed.lines[0].height, 36);
    EXPECT_FLOAT_EQ(mixed.lines[0].runs[1].x, 10);
}

TEST(TextLayout, CharacterPositionsCoverThePlainText) {
    MonoMetrics m;
    TextStyle s{10};
    auto r = LayoutText(ParseRichText("ab <b>cd</b>\nef", s), {.width = 1000}, m);
    EXPECT_EQ(r.charCount, 8);  // a b space c d \n e f
    ASSERT_EQ(r.lines.size(), 2u);
    // The newline counts as a character of the first line: five visible ones and the break put "e"
    // at 6.
    EXPECT_EQ(r.lines[1].firstChar, 6);
    const LaidRun& bold = r.lines[0].runs[1];
    EXPECT_EQ(bold.firstChar, 3);
    // One entry more than the run has characters: the last is the right edge, 30 + 2 * 15 = 60.
    EXPECT_EQ(bold.charX, (std::vector<float>{30, 45, 60}));
}

TEST(TextLayout, Utf8RoundTripAndMalformedBytes) {
    std::string text = "Gr\xC3\xBC\xC3\x9F \xE2\x9C\x93 \xF0\x9F\x98\x80";
    // Fifteen bytes, with sequences of one to four bytes, make eight characters.
    EXPECT_EQ(DecodeUtf8(text).size(), 8u);
    EXPECT_EQ(EncodeUtf8(DecodeUtf8(text)), text);
    // A sequence cut off at the end becomes one replacement character.
    EXPECT_EQ(DecodeUtf8("a\xC3"), (std::u32string{U'a', 0xFFFD}));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(DecodeUtf8("\xFF"
                         "b"),
              (std::u32string{0xFFFD, U'b'}));
}

using TextTest = UiTest;

TEST_F(TextTest, RevealingCharactersDoesNotLayOutAgain) {
    SetFontMetrics(std::make_shared<MonoMetrics>());
    SceneObject* o = Element("Label", At(0, 0, 100, 100));
    auto* text = o->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetText("hello <b>world</b>, again");
    // Tags do not count: "hello world, again" has 18 characters.
    EXPECT_EQ(text->CharacterCount(), 18);
    (void)text->Layout();
    // Read after a first layout, so that any further one shows as a difference.
    uint64_t layouts = text->LayoutCount();
    uint64_t version = text->ContentVersion();
    for (int i = 0; i <= text->CharacterCount(); ++i) {
        text->SetVisibleCharacters(i);
        (void)text->Layout();
    }
    EXPECT_EQ(text->LayoutCount(), layouts);
    EXPECT_EQ(text->ContentVersion(), version);
    text->SetText("changed");
    EXPECT_NE(text->ContentVersion(), version);
    EXPECT_FLOAT_EQ(text->PreferredHeight(100), 12);
    EXPECT_FLOAT_EQ(text->PreferredHeight(30), 36);  // "cha" "nge" "d"
    // The metrics are global, so they are put back for whatever runs next.
    SetFontMetrics(nullptr);
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
