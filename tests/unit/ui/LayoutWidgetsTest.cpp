/*
 * Exercises the small components that layouts attach to UI elements: a balance label, colours and
 * font sizes read from the configuration, text that follows the reading size, upper-casing,
 * truncation with dots, an input field inside a scroll view and a loader label. The tests build
 * their element through MakeElement, attach the widget to it and then drive it by an event, a
 * setter or a run of frames. Some widgets act the moment they wake or an event arrives, so they
 * are checked without a frame; others work at start or while frames run and need World::RunFrames
 * before the expectation. The balance and the reading size live outside the element, so a
 * destroyed widget must let go of them.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "app/Config.h"
#include "app/UserProfile.h"
#include "content/ReadingComfort.h"
#include "ui/CurrencyView.h"
#include "ui/LayoutWidgets.h"

namespace Orvanta::UI::Testing {
namespace {

class WidgetsTest : public UiTest {
protected:
    // Makes a new canvas on every call, so two elements of one test share no parent. The returned
    // object is the child: its Parent() is that canvas, and destroying the child leaves the canvas
    // in the scene.
    SceneObject* MakeElement(const std::string& name, Engine::Vec2 size = {100, 100}) {
        SceneObject* canvas = World::CreateObject("Canvas");
        canvas->AddComponent<Engine::RectTransform>();
        canvas->AddComponent<Engine::Canvas>();
        SceneObject* o = canvas->CreateChild(name);
        o->AddComponent<Engine::RectTransform>()->SetSizeDelta(size);
        return o;
    }
};

TEST_F(WidgetsTest, CurrencyViewShowsTheSoftBalanceWhateverItsType) {
    UserProfile user;
    user.SoftCurrency = 120;
    user.HardCurrency = 7;
    // The service hands out the address of the local profile, so a later change to user is what
    // the view reads at its next refresh.
    Services().currentUser = [&user] { return &user; };
    SceneObject* o = MakeElement("Coins");
    auto* text = o->AddComponent<Engine::Text>();
    auto* view = o->AddComponent<CurrencyView>();
    // Set when the view has already written 120, so the refresh to 95 further down, and not to 7,
    // is what shows that the type plays no part.
    view->currencyType = CurrencyType::HARD;
    EXPECT_EQ(text->GetText(), "120");  // became active

    user.SoftCurrency = 95;
    ActionEvents::CurrencyAmountUpdated();
    EXPECT_EQ(text->GetText(), "95");

    World::Destroy(o);
    // The frame lets the destruction finish before the event is raised again.
    World::RunFrames(1);
    ActionEvents::CurrencyAmountUpdated();  // no longer listening
    EXPECT_EQ(ActionEvents::OnCurrencyAmountUpdated.ListenerCount(), 0u);
}

TEST_F(WidgetsTest, CurrencyViewWithoutAPlayerShowsNothing) {
    SceneObject* o = MakeElement("Coins");
    auto* text = o->AddComponent<Engine::Text>();
    // A marker: if it survives both the view's activation and the event, nothing was written, not
    // even an empty string or a zero.
    text->SetText("-");
    o->AddComponent<CurrencyView>();
    ActionEvents::CurrencyAmountUpdated();
    EXPECT_EQ(text->GetText(), "-");
}

TEST_F(WidgetsTest, ColourAndFontSizeComeFromTheConfigurationAtStart) {
    SceneObject* o = MakeElement("Price");
    auto* image = o->AddComponent<Engine::Image>();
    auto* text = o->AddComponent<Engine::Text>();
    // The key is assigned after the component is attached, so it has to be read at start, in the
    // first frame, and not while attaching.
    o->AddComponent<ColorFromConfig>()->key = "gamePlay-paidAnswer-background";
    o->AddComponent<FontSizeFromConfig>()->key = "gamePlay-bubbleFontSize";
    World::RunFrames(1);

    const Engine::Color expected = Config::GetColor("gamePlay-paidAnswer-background");
    EXPECT_EQ(image->GetColor(), expected);
    EXPECT_EQ(text->GetColor(), expected);
    EXPECT_EQ(text->FontSize(), 60);

    // A key whose value is not an integer keeps the size and says why.
    SceneObject* other = MakeElement("Other");
    auto* otherText = other->AddComponent<Engine::Text>();
    otherText->SetFontSize(40);
    other->AddComponent<FontSizeFromConfig>()->key = "gamePlay-npcScaleFactor";
    // The capture must exist before the frame, because the error is logged while the component
    // starts.
    Log::Capture log;
    World::RunFrames(1);
    EXPECT_EQ(otherText->FontSize(), 40);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "FontSizeFromConfig"));
}

// A readable text takes the reading size when it wakes and follows every change of it; a copy keeps the
// layout's size as its base (it never compounds the scale).
TEST_F(WidgetsTest, ReadableTextFollowsTheReadingSizeAtOnce) {
    // The size is chosen before the text exists, so the first check covers waking under a setting
    // already made: Large turns 40 into 48 (factor 1.2), and Larger later gives 56 (factor 1.4).
    Helpers::ReadingComfort::SetTextSize(Helpers::TextSize::Large);
    SceneObject* o = MakeElement("Line");
    auto* text = o->AddComponent<Engine::Text>();
    text->SetFontSize(40);
    o->AddComponent<ReadableText>();
    EXPECT_FLOAT_EQ(text->FontSize(), 48);
    // The copy is made from a text already at 48. Had it taken 48 as its base, it would show 57.6
    // here and 67.2 at Larger instead of 48 and 56.
    SceneObject* copy = World::Instantiate(*o, o->Parent());
    EXPECT_FLOAT_EQ(copy->GetComponent<Engine::Text>()->FontSize(), 48);

    Helpers::ReadingComfort::SetTextSize(Helpers::TextSize::Larger);
    EXPECT_FLOAT_EQ(text->FontSize(), 56);
    EXPECT_FLOAT_EQ(copy->GetComponent<Engine::Text>()->FontSize(), 56);
    Helpers::ReadingComfort::SetTextSize(Helpers::TextSize::Standard);
    EXPECT_FLOAT_EQ(text->FontSize(), 40);

    // Destroyed at once, since no frame runs before the next change of size.
    World::DestroyImmediate(copy);
    Helpers::ReadingComfort::SetTextSize(Helpers::TextSize::Large);  // the destroyed copy no longer listens
    EXPECT_FLOAT_EQ(text->FontSize(), 48);
}

// A text stretched inside a plate of fixed height grows the plate as far as it needs, never below the
// layout's height, and lets it shrink back when the text gets shorter or smaller.
TEST_F(WidgetsTest, AReadableTextGrowsItsPlateToFit) {
    SceneObject* plate = MakeElement("Plate", {600, 300});
    SceneObject* line = plate->CreateChild("Text");
    auto* rect = line->AddComponent<Engine::RectTransform>();
    rect->SetAnchors({0, 0}, {1, 1});  // margins: 40 left, right and bottom, 60 at the top
    // For a stretched rect the size delta is added to the parent's size: 600 - 80 = 520 wide and
    // 300 - 100 = 200 high. That leaves 50 above and below, and the offset of -10 turns it into 60
    // above and 40 below.
    rect->SetSizeDelta({-80, -100});
    rect->SetAnchoredPosition({0, -10});
    auto* text = line->AddComponent<Engine::Text>();
    text->SetFontSize(48);
    text->SetText("short");
    line->AddComponent<ReadableText>()->fitParent = true;
    auto* plateRect = plate->GetComponent<Engine::RectTransform>();
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(plateRect->SizeDelta().y, 300) << "a short line keeps the layout's height";

    std::string longText;
    // 40 times 11 characters makes 440, enough to wrap into many lines at a width of 520.
    for (int i = 0; i < 40; ++i) {
        longText += "many words ";
    }
    text->SetText(longText);
    Helpers::ReadingComfort::SetTextSize(Helpers::TextSize::Larger);
    World::RunFrames(1);
    const float grown = plateRect->SizeDelta().y;
    // 520 is the text's width inside the plate and 100 the sum of the top and bottom margins. The
    // preferred height is measured at the enlarged size, because the text was already rescaled
    // when the setting changed.
    EXPECT_FLOAT_EQ(grown, text->PreferredHeight(520) + 100);
    EXPECT_GT(grown, 300);

    Helpers::ReadingComfort::SetTextSize(Helpers::TextSize::Standard);
    World::RunFrames(1);
    // Just "less than": the long text at 48 may still need more than the layout's 300.
    EXPECT_LT(plateRect->SizeDelta().y, grown);
    text->SetText("short again");
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(plateRect->SizeDelta().y, 300);
}

TEST_F(WidgetsTest, ToUpperKeepsItsTextInUpperCase) {
    SceneObject* o = MakeElement("Title");
    auto* text = o->AddComponent<Engine::Text>();
    o->AddComponent<ToUpper>();
    // Set after the component was attached, so the conversion has to happen while frames run. The
    // accented letter shows that it is not limited to ASCII.
    text->SetText("Réglages");
    World::RunFrames(1);
    EXPECT_EQ(text->GetText(), "RÉGLAGES");
    const uint64_t version = text->ContentVersion();
    World::RunFrames(2);
    EXPECT_EQ(text->ContentVersion(), version);  // not set again while it stays upper case

    // The last "<" opens no tag because no ">" follows it, so the "b" after it is converted like
    // ordinary text.
    text->SetText("<color=#ff9200>Gems</color> <b>x2</b> a < b");  // tags keep their spelling
    World::RunFrames(1);
    EXPECT_EQ(text->GetText(), "<color=#ff9200>GEMS</color> <b>X2</b> A < B");
}

TEST_F(WidgetsTest, EllipsisKeepsAFittingTextAndCutsWholeCharacters) {
    SceneObject* o = MakeElement("Name");
    auto* text = o->AddComponent<Engine::Text>();
    // Without wrapping, the preferred width is that of one single line.
    text->SetWrap(false);
    auto* trunc = o->AddComponent<TextTruncExt>();
    // Measuring overwrites the text, which does no harm because SetTextWithEllipsis sets it again
    // afterwards.
    auto widthOf = [text](const std::string& s) {
        text->SetText(s);
        return text->PreferredWidth();
    };
    struct Case {
        std::string input;
        std::string widthOfText;  // the element is exactly as wide as this text needs
        float extra;
        std::string expected;
    };
    // Widths are measured with the font in use, not written as numbers. In the second case the
    // room is exactly that of "Sir Maw...", so the full name with its "m" does not fit and the "m"
    // makes way for the dots. In the last case the room is 0 + 1, too little even for the dots,
    // which are shown all the same.
    const Case cases[] = {
        {"Chloé", "Chloé", 1, "Chloé"},               // fits: unchanged
        {"Sir Mawm", "Sir Maw...", 0, "Sir Maw..."},  // one character too long: the last one goes
        {"Chloéééé", "Chloéé...", 0, "Chloéé..."},    // whole characters, never half of one
        {"Chloé", "", 1, "..."},                      // nothing fits: the dots alone
    };
    for (const Case& c : cases) {
        const float w = widthOf(c.widthOfText) + c.extra;
        o->GetComponent<Engine::RectTransform>()->SetSizeDelta({w, 60});
        trunc->SetTextWithEllipsis(c.input);
        EXPECT_EQ(text->GetText(), c.expected) << c.input;
        EXPECT_EQ(trunc->updatedText, c.expected) << c.input;
    }
}

TEST_F(WidgetsTest, InputFieldInAScrollViewScrollsOnDragAndOpensOnTap) {
    SceneObject* view = MakeElement("Scroll", {600, 400});
    auto* scroll = view->AddComponent<Engine::ScrollRect>();
    SceneObject* content = view->CreateChild("Content");
    auto* contentRect = content->AddComponent<Engine::RectTransform>();
    contentRect->SetAnchors({0, 1}, {1, 1});
    contentRect->SetPivot({0.5f, 1});
    // 2000 of content in a view 400 high leaves room to scroll, with the content hanging from the
    // top edge.
    contentRect->SetSizeDelta({0, 2000});
    scroll->content = contentRect;
    SceneObject* field = content->CreateChild("Answer");
    field->AddComponent<Engine::RectTransform>()->SetSizeDelta({500, 120});
    auto* input = field->AddComponent<Engine::InputField>();
    auto* fixer = field->AddComponent<ScrollInputFieldFixer>();
    fixer->_scrollRect = scroll;
    // Focus is requested before the first frame, and the fixer has to take it away again when it
    // starts.
    input->ActivateInputField();
    World::RunFrames(1);
    EXPECT_FALSE(input->IsFocused());  // no keyboard at start

    Engine::PointerEvent e;
    fixer->OnBeginDrag(e);
    EXPECT_TRUE(fixer->_isDragging);
    EXPECT_TRUE(scroll->IsDragging());
    // Dragging upwards brings lower content into view, which the scroll view reports as a positive
    // offset.
    e.delta = {0, 150};
    fixer->OnDrag(e);
    fixer->OnEndDrag(e);
    EXPECT_FALSE(fixer->_isDragging);
    EXPECT_FALSE(input->IsFocused());
    EXPECT_GT(scroll->Offset(), 0);

    // Focus comes from the click alone; the drag that ended just before must not have opened the
    // field.
    fixer->OnPointerClick(e);
    EXPECT_TRUE(input->IsFocused());
}

// The label hides itself as it wakes, without a frame, yet stays reachable through Instance(),
// which is how it can be shown again.
TEST_F(WidgetsTest, LoaderLabelStartsHiddenAndIsShownOnRequest) {
    SceneObject* o = MakeElement("Loader");
    auto* label = o->AddComponent<LoaderLabel>();
    EXPECT_EQ(LoaderLabel::Instance(), label);
    EXPECT_FALSE(o->ActiveSelf());
    label->EnableDisableObject(true);
    EXPECT_TRUE(o->ActiveSelf());
}

}  // namespace
}  // namespace Orvanta::UI::Testing
