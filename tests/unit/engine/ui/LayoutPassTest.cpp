// The layout pass skips a canvas only while nothing it reads has changed: each kind of change lays the
// canvas out again, with the same result as a full pass.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace Orvanta::Engine::Testing {
namespace {

class Metrics final : public FontMetrics {
public:
    explicit Metrics(float advance = 1) : advance_(advance) {}
    float Advance(char32_t, const TextStyle& s) const override { return s.size * advance_; }
    float LineHeight(const TextStyle& s) const override { return s.size * 1.2f; }
    float Ascent(const TextStyle& s) const override { return s.size; }

private:
    float advance_;
};

// Joins `count` four-letter words with single spaces and none at the end: 5 * count - 1
// characters. At size 10 a line of width w holds n words while 50n - 10 <= w. At 1,080 that is 21
// words, so 30 words take two lines and 50 take three.
std::string Words(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += i ? " word" : "word";
    }
    return s;
}

class LayoutPassTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Has to come after the base SetUp, which sets the metrics to null.
        SetFontMetrics(std::make_shared<Metrics>());
    }

    // A list across the canvas that fits its height to three rows of 100 and a wrapped label; a spare row
    // is left out of the layout.
    struct Chat {
        SceneObject* list = nullptr;
        VerticalLayoutGroup* group = nullptr;
        std::vector<SceneObject*> rows;
        Text* label = nullptr;
        LayoutElement* spare = nullptr;
    };
    Chat Build(SceneObject* parent = nullptr) {
        Chat c;
        // Anchored along the parent's top edge with the pivot at the top, so the list takes its
        // width from the parent and grows downwards as the fitter changes its height.
        c.list = Element("List", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}}, parent ? parent : canvasObject);
        c.group = c.list->AddComponent<VerticalLayoutGroup>();
        c.group->SetSpacing(10);
        c.group->SetControlChildWidth(true);
        c.group->SetControlChildHeight(true);
        c.group->SetChildForceExpandWidth(true);
        // The height follows the group's preferred height. Four children take part, the rows and
        // the label, so there are three gaps: 300 + 3 * 10 + 2 * 12 = 354.
        c.list->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
        for (int i = 0; i < 3; ++i) {
            SceneObject* row = Element("Row", {}, c.list);
            row->AddComponent<LayoutElement>()->SetPreferredHeight(100);
            c.rows.push_back(row);
        }
        c.label = Element("Label", {}, c.list)->AddComponent<Text>();
        c.label->SetFontSize(10);
        c.label->SetText(Words(30));  // 1,490 units: two lines at 1,080, one at 2,160
        c.spare = Element("Spare", {}, c.list)->AddComponent<LayoutElement>();
        // While this holds, the spare adds neither height nor a gap. Disabling the component takes
        // the setting out of force, which is how the "component disabled" case changes the height.
        c.spare->SetIgnoreLayout(true);
        return c;
    }
    static float Height(const Chat& c) { return c.list->GetComponent<RectTransform>()->Size().y; }
};

// Each case settles a new list, applies one change and compares the height after an ordinary
// rebuild with the height after a forced pass over the canvas. A change that the ordinary rebuild
// overlooks shows up as an unchanged height or as a difference between the two.
TEST_F(LayoutPassTest, EveryKindOfChangeLaysTheCanvasOutAgain) {
    struct Case {
        const char* change;
        std::function<void(Chat&)> apply;
    };
    const std::vector<Case> cases = {
        {"text", [](Chat& c) { c.label->SetText(Words(50)); }},
        {"text style", [](Chat& c) { c.label->SetFontSize(20); }},
        {"anchors",
         [](Chat& c) {
             // Half of 1,080 leaves 540 units, too narrow for two lines: the label wraps to three
             // and the list grows by 12.
             c.list->GetComponent<RectTransform>()->SetAnchors({0.25f, 1}, {0.75f, 1});
         }},
        {"size through a setter",
         [](Chat& c) {
             // The width becomes 1,080 - 600 = 480, which holds nine words a line, so the label
             // takes four lines, 48 units instead of 24.
             c.list->GetComponent<RectTransform>()->SetSizeDelta({-600, 0});
         }},
        {"child added",
         [](Chat& c) {
             SceneObject* row = World::CreateObject("New", c.list);
             row->AddComponent<RectTransform>();
             // Adds the row's 40 and one more gap of 10.
             row->AddComponent<LayoutElement>()->SetPreferredHeight(40);
         }},
        {"child destroyed", [](Chat& c) { World::DestroyImmediate(c.rows[1]); }},
        {"child flagged for destruction", [](Chat& c) { World::Destroy(c.rows[1]); }},
        {"child moved away", [](Chat& c) { c.rows[0]->SetParent(nullptr); }},
        {"child deactivated", [](Chat& c) { c.rows[2]->SetActive(false); }},
        {"component disabled", [](Chat& c) { c.spare->SetEnabled(false); }},
        {"layout element setting",
         [](Chat& c) { c.rows[0]->GetComponent<LayoutElement>()->SetPreferredHeight(150); }},
        {"group setting", [](Chat& c) { c.group->SetSpacing(30); }},
        {"fitter setting",
         [](Chat& c) {
             // With the fitter unconstrained the height is no longer taken from the content, so
             // the 77 set on the next line has to survive the rebuild.
             c.list->GetComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::Unconstrained);
             c.list->GetComponent<RectTransform>()->SetSizeDelta({0, 77});
         }},
        {"screen size",
         [](Chat&) {
             // The label now fits on one line, which takes 12 off the height.
             Screen::Set(ScreenInfo{2160, 1920});
         }},
        {"fonts", [](Chat&) { SetFontMetrics(std::make_shared<Metrics>(2.0f)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        // The screen and the metrics are global and two of the cases replace them, so both are put
        // back before each list is built. Otherwise the next case would start from another height
        // than 354.
        Screen::Set(ScreenInfo{1080, 1920});
        SetFontMetrics(std::make_shared<Metrics>());
        Chat chat = Build();
        LayoutRebuilder::Rebuild();
        // The second rebuild lets the layout come to rest, so that the rebuild after the change
        // has that change alone to react to.
        LayoutRebuilder::Rebuild();
        const float before = Height(chat);
        ASSERT_FLOAT_EQ(before, 3 * 100 + 3 * 10 + 2 * 12);

        k.apply(chat);
        LayoutRebuilder::Rebuild();
        const float incremental = Height(chat);
        LayoutRebuilder::Rebuild(*canvasObject);  // a full pass, whatever changed
        // Guards the comparison below: if the change had no effect on the height, the two passes
        // would agree without proving anything.
        EXPECT_NE(incremental, before);
        EXPECT_FLOAT_EQ(incremental, Height(chat));
        World::DestroyImmediate(chat.list);
        // The "child moved away" case leaves a row outside the list, so destroying the list does
        // not take it along. In the other cases the rows went with the list and nothing is found.
        if (SceneObject* moved = World::Find("Row")) {
            World::DestroyImmediate(moved);
        }
    }
}

// Counts canvas passes with two canvases holding the same list: none may be added while both rest,
// and exactly one when a text changes on one of them. The heights confirm that the changed list
// grew by a line and the other stayed as it was.
TEST_F(LayoutPassTest, OnlyTheCanvasThatChangedIsLaidOutAgain) {
    SceneObject* otherObject = World::CreateObject("Other");
    otherObject->AddComponent<RectTransform>();
    otherObject->AddComponent<Canvas>();
    Chat mine = Build();
    Chat other = Build(otherObject);
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();  // the pass after a change proves the layout settled

    // The counter covers all canvases and is not set back here, so it is compared with a value
    // read just before.
    uint64_t passes = LayoutRebuilder::CanvasPassCount();
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes) << "nothing changed";

    mine.label->SetText(Words(50));
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes + 1) << "only the canvas whose text changed";
    // Fifty words break into 21, 21 and 8, three lines of 12, so this list is 366 high while the
    // other stays at 354.
    EXPECT_FLOAT_EQ(Height(mine), 3 * 100 + 3 * 10 + 3 * 12);
    EXPECT_FLOAT_EQ(Height(other), 3 * 100 + 3 * 10 + 2 * 12);

    // Until a pass changes nothing, the canvas is laid out again; then it rests.
    for (int i = 0; i < 3; ++i) {
        LayoutRebuilder::Rebuild();
    }
    passes = LayoutRebuilder::CanvasPassCount();
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes);
}

// Neither change affects a size: hidden characters keep their place in the laid out text, and a
// colour has no extent. The pass count must therefore stay where it was.
TEST_F(LayoutPassTest, ARevealOrAColourChangeNeedsNoLayout) {
    Chat chat = Build();
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();
    uint64_t passes = LayoutRebuilder::CanvasPassCount();
    chat.label->SetVisibleCharacters(10);
    chat.label->color = {1, 0, 0, 1};
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes);
}

// Layout reads sizes: moving content no pass places, or typing into a label no pass measures, lays nothing
// out; a position a group sets, or a text a group measures, still does.
TEST_F(LayoutPassTest, OnlyWhatAPassReadsOrSetsLaysOutAgain) {
    Chat chat = Build();
    // Sits directly on the canvas with a fixed size and has no group or fitter around it, so no
    // pass asks how large its text is.
    Text* fixed = Element("Fixed", At(0, 0, 400, 100))->AddComponent<Text>();
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();
    const uint64_t passes = LayoutRebuilder::CanvasPassCount();

    // The list's fitter sets its height but not its position, and no group holds the list, so the
    // new position must neither cause a pass nor be undone by one.
    chat.list->GetComponent<RectTransform>()->SetAnchoredPosition({0, 700});  // a scrolled list
    fixed->SetText(Words(40));
    fixed->GetSceneObject().GetComponent<RectTransform>()->SetAnchoredPosition({5, 5});
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes);
    EXPECT_FLOAT_EQ(chat.list->GetComponent<RectTransform>()->AnchoredPosition().y, 700);

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    auto* row = chat.rows[1]->GetComponent<RectTransform>();
    // Where the group put the row once settled. Both cases must end here again: the first because
    // the group puts the row back, the second because the label lies below the row and its height
    // does not move it.
    const Vec2 placed = row->AnchoredPosition();
    const std::vector<Case> cases = {
        {"a group's child moved",
         [&] {
             row->SetAnchoredPosition({33, 44});
         }},
        {"a measured text", [&] { chat.label->SetText(Words(10)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        // Read again for each case, because the rebuilds of the case before have moved the counter
        // on.
        const uint64_t before = LayoutRebuilder::CanvasPassCount();
        k.apply();
        LayoutRebuilder::Rebuild();
        EXPECT_GT(LayoutRebuilder::CanvasPassCount(), before);
        const Vec2 incremental = row->AnchoredPosition();
        const float height = Height(chat);
        LayoutRebuilder::Rebuild(*canvasObject);
        EXPECT_EQ(incremental, row->AnchoredPosition());
        // Agreeing with the full pass is not enough: this also shows that the group undid the {33,
        // 44} written by hand.
        EXPECT_EQ(incremental, placed);
        EXPECT_FLOAT_EQ(height, Height(chat));
    }
}

// Setting a scroll position lays the canvas out only when it changed, and then before it reads the range.
TEST_F(LayoutPassTest, AScrollPositionLaysOutOnlyAChangedCanvas) {
    SceneObject* view = Element("Scroll", At(0, 0, 1080, 200));
    Chat chat = Build(view);
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->content = chat.list->GetComponent<RectTransform>();
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();

    uint64_t passes = LayoutRebuilder::CanvasPassCount();
    // Two calls in a row, so that the content moved by the first is also shown not to cause a
    // layout in the second.
    scroll->SetVerticalNormalizedPosition(0);
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes) << "nothing changed";
    // The content is 354 high and the viewport 200, which leaves 154 to scroll.
    EXPECT_FLOAT_EQ(scroll->MaxOffset(), 3 * 100 + 3 * 10 + 2 * 12 - 200);

    SceneObject* added = World::CreateObject("New", chat.list);
    added->AddComponent<RectTransform>();
    added->AddComponent<LayoutElement>()->SetPreferredHeight(40);
    // No rebuild comes between adding the row and this call, so the call itself has to lay the
    // canvas out. With the old range the offset would stop at 154, while the content is now 404
    // high and its bottom lies at 204.
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_GT(LayoutRebuilder::CanvasPassCount(), passes);
    EXPECT_FLOAT_EQ(scroll->MaxOffset(), 3 * 100 + 40 + 4 * 10 + 2 * 12 - 200);
    EXPECT_FLOAT_EQ(scroll->Offset(), scroll->MaxOffset());
}

}  // namespace
}  // namespace Orvanta::Engine::Testing

namespace Orvanta::Engine::Testing {
namespace {

// A history of chat bubbles: a list across the canvas, each bubble a plate with its own group and fitter
// around a wrapped text stretched across the plate, as the chat screen builds them.
class LayoutMarksTest : public LayoutPassTest {
public:
    struct History {
        SceneObject* panel = nullptr;  // the list stretches across it
        SceneObject* list = nullptr;
        std::vector<SceneObject*> bubbles;
        std::vector<Text*> texts;
    };
    // Appends the bubble, or moves it to sibling index `at` when that is zero or more. The plate
    // is 600 wide and gets its height from the text plus the padding. It is public because the
    // case lambdas call it through a LayoutMarksTest&, which protected access would not allow from
    // the class that TEST_F derives.
    SceneObject* Bubble(SceneObject* list, int words, int at = -1) {
        SceneObject* plate = Element("Bubble", {{0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 0}}, list);
        if (at >= 0) {
            plate->SetSiblingIndex(at);
        }
        auto* group = plate->AddComponent<VerticalLayoutGroup>();
        group->SetPadding({20, 20, 10, 10});
        group->SetControlChildWidth(true);
        group->SetControlChildHeight(true);
        group->SetChildForceExpandWidth(true);
        plate->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
        Text* text = Element("Text", {}, plate)->AddComponent<Text>();
        text->SetFontSize(10);
        text->SetText(Words(words));
        return plate;
    }
    History Build(int count) {
        History h;
        h.panel = Element("Panel", At(0, 0, 1080, 1920), canvasObject);
        h.list = Element("List", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}}, h.panel);
        h.list->GetComponent<RectTransform>()->SetPivot({0.5f, 1});
        auto* group = h.list->AddComponent<VerticalLayoutGroup>();
        group->SetSpacing(8);
        group->SetChildAlignment({1, 0});  // along the right edge, where the list's width puts it
        h.list->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
        for (int i = 0; i < count; ++i) {
            // The count is 5 + ((i * 7) % 60), so the bubbles differ in height: 5 words for the
            // first, 61 for i = 8, and 8 again for i = 9. At 11 words a line that is one line, six
            // lines and one line.
            h.bubbles.push_back(Bubble(h.list, 5 + i * 7 % 60));
            h.texts.push_back(h.bubbles.back()->Child(0)->GetComponent<Text>());
        }
        return h;
    }
    // Every rectangle under the list, in canvas space.
    static std::vector<Rect> Rects(SceneObject* root) {
        std::vector<Rect> out;
        root->Walk(Inactive::Exclude, [&](SceneObject& o) {
            if (auto* rt = o.GetComponent<RectTransform>()) {
                out.push_back(rt->CanvasRect());
            }
            return true;
        });
        return out;
    }
};

// The pass follows the marks of a change down to it, measures again only what the change touched, and
// ends where a full pass over everything would.
TEST_F(LayoutMarksTest, AChangeInsideTheHistoryEndsWhereAFullPassWould) {
    struct Case {
        const char* change;
        std::function<void(LayoutMarksTest&, History&)> apply;
    };
    const std::vector<Case> cases = {
        {"a text in the middle grows", [](LayoutMarksTest&, History& h) { h.texts[7]->SetText(Words(80)); }},
        {"a text shrinks", [](LayoutMarksTest&, History& h) { h.texts[3]->SetText("word"); }},
        {"a bubble inserted early", [](LayoutMarksTest& t, History& h) { t.Bubble(h.list, 40, 2); }},
        {"a bubble appended", [](LayoutMarksTest& t, History& h) { t.Bubble(h.list, 25); }},
        {"a bubble hidden", [](LayoutMarksTest&, History& h) { h.bubbles[5]->SetActive(false); }},
        {"a bubble narrower: its stretched text wraps again",
         [](LayoutMarksTest&, History& h) {
             // The 33 words of this bubble took three lines; at 300 wide five words fit on a line
             // and they take seven.
             h.bubbles[4]->GetComponent<RectTransform>()->SetSizeDelta({300, 0});
         }},
        {"the padding of a bubble",
         [](LayoutMarksTest&, History& h) {
             h.bubbles[6]->GetComponent<VerticalLayoutGroup>()->SetPadding({20, 20, 60, 60});
         }},
        {"a text's own size", [](LayoutMarksTest&, History& h) { h.texts[9]->SetFontSize(20); }},
        {"the panel around the list narrower: every bubble is placed again",
         [](LayoutMarksTest&, History& h) {
             h.panel->GetComponent<RectTransform>()->SetSizeDelta({500, 1920});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        History h = Build(12);
        LayoutRebuilder::Rebuild();
        LayoutRebuilder::Rebuild();
        const std::vector<Rect> before = Rects(h.list);

        k.apply(*this, h);
        LayoutRebuilder::Rebuild();
        // Two rebuilds, so the settled state is what gets compared, not the state after a single
        // pass.
        LayoutRebuilder::Rebuild();
        const std::vector<Rect> incremental = Rects(h.list);
        LayoutRebuilder::Rebuild(*canvasObject);  // everything again, whatever changed
        EXPECT_NE(incremental, before);
        EXPECT_EQ(incremental, Rects(h.list));
        // Takes the list and its bubbles along, so the next case starts with an empty canvas.
        World::DestroyImmediate(h.panel);
    }
}

// A hidden bubble that changed while hidden, shown again, is laid out as it now is.
TEST_F(LayoutMarksTest, WhatChangedWhileHiddenIsLaidOutWhenShown) {
    History h = Build(6);
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();
    h.bubbles[2]->SetActive(false);
    // Settles the history without the bubble first, so the changes below fall on an object that
    // the layout already leaves out.
    LayoutRebuilder::Rebuild();
    h.texts[2]->SetText(Words(90));
    h.bubbles[2]->GetComponent<RectTransform>()->SetSizeDelta({400, 0});
    // A rebuild while the bubble is still hidden must not use up the record of its changes, or
    // showing it would bring back the old size.
    LayoutRebuilder::Rebuild();
    h.bubbles[2]->SetActive(true);
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();
    const std::vector<Rect> shown = Rects(h.list);
    LayoutRebuilder::Rebuild(*canvasObject);
    EXPECT_EQ(shown, Rects(h.list));
    // The old 19 words took two lines, 24 units plus padding. Ninety words at 400 wide or less
    // need at least twelve lines, 144 units, so a height kept from before would fail here.
    EXPECT_GT(h.bubbles[2]->GetComponent<RectTransform>()->Size().y, 90.0f);
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
