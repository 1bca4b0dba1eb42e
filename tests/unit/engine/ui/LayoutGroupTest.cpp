/*
 * Checks the layout groups and fitters by building small element trees, running
 * LayoutRebuilder::Rebuild and comparing the resulting canvas rectangles with hand-computed ones.
 * Placement changes are read only after a Rebuild, so a test that alters a setting rebuilds again
 * before looking. Canvas y grows upwards, so a stack that starts at the top has its first child at
 * the largest y. Text sizes come from fixed-width metrics, which makes line counts plain
 * arithmetic.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace Orvanta::Engine::Testing {
namespace {

class MonoMetrics final : public FontMetrics {
public:
    float Advance(char32_t, const TextStyle& s) const override { return s.size; }
    float LineHeight(const TextStyle& s) const override { return s.size * 1.2f; }
    float Ascent(const TextStyle& s) const override { return s.size; }
};

class LayoutGroupTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Installed after the base set-up, so these metrics are the ones in force when a test
        // measures text.
        SetFontMetrics(std::make_shared<MonoMetrics>());
    }
    // The object must have a RectTransform, as the pointer is used unchecked. The rectangle is in
    // canvas coordinates, not relative to the parent.
    static Rect R(SceneObject* o) { return o->GetComponent<RectTransform>()->CanvasRect(); }
};

TEST_F(LayoutGroupTest, VerticalGroupStacksFromTheTopWithPaddingAndSpacing) {
    SceneObject* list = Element("List", At(0, 0, 500, 1000));
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    // The order is left, right, top, bottom, as the expected values below show.
    group->SetPadding({10, 20, 30, 40});
    group->SetSpacing(5);
    group->SetChildAlignment({1, 0});  // right
    SceneObject* a = Element("A", At(0, 0, 100, 50), list);
    SceneObject* hidden = Element("Hidden", At(0, 0, 100, 50), list);
    hidden->SetActive(false);
    SceneObject* b = Element("B", At(0, 0, 200, 60), list);
    LayoutRebuilder::Rebuild();
    // The right edge is 500 less the right padding of 20, so x = 480 - 100 = 380.
    EXPECT_EQ(R(a), (Rect{380, 1000 - 30 - 50, 100, 50}));
    // Only one spacing of 5 lies between A and B: the inactive child takes up neither height nor
    // spacing.
    EXPECT_EQ(R(b), (Rect{280, 1000 - 30 - 50 - 5 - 60, 200, 60}));
    EXPECT_FLOAT_EQ(group->PreferredHeight(500), 30 + 50 + 5 + 60 + 40);

    group->SetControlChildWidth(true);
    group->SetChildForceExpandWidth(true);
    LayoutRebuilder::Rebuild();
    // The width left between the paddings: 500 - 10 - 20 = 470, in place of A's own 100.
    EXPECT_FLOAT_EQ(R(a).width, 470);
    EXPECT_FLOAT_EQ(R(a).x, 10);
}

TEST_F(LayoutGroupTest, HorizontalGroupExpandsAndCentresVertically) {
    SceneObject* row = Element("Row", At(0, 0, 430, 100));
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->SetSpacing(10);
    group->SetChildAlignment({0, 0.5f});
    group->SetControlChildWidth(true);
    group->SetChildForceExpandWidth(true);
    SceneObject* a = Element("A", At(0, 0, 10, 40), row);
    SceneObject* b = Element("B", At(0, 0, 10, 60), row);
    LayoutRebuilder::Rebuild();
    // 430 - 10 spacing, the 20 of preferred widths plus 400 free space shared equally.
    EXPECT_EQ(R(a), (Rect{0, 30, 210, 40}));
    // Each child gets 10 + 400 / 2 = 210, so B starts at 210 + 10. Heights are not controlled and
    // stay as placed; centring 60 in 100 leaves 20 below.
    EXPECT_EQ(R(b), (Rect{220, 20, 210, 60}));
}

TEST_F(LayoutGroupTest, GridFillsRowsOfFixedColumns) {
    SceneObject* grid = Element("Grid", At(0, 0, 1000, 1000));
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->SetColumns(3);
    g->SetCellSize({100, 80});
    g->SetCellSpacing({10, 20});
    g->SetPadding({5, 0, 5, 0});
    std::vector<SceneObject*> cells;
    cells.reserve(5);
    for (int i = 0; i < 5; ++i) {
        // The cells have an empty placement, so their size and position come from the grid alone.
        cells.push_back(Element("Cell", {}, grid));
    }
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(R(cells[0]), (Rect{5, 1000 - 5 - 80, 100, 80}));
    EXPECT_EQ(R(cells[2]), (Rect{225, 1000 - 5 - 80, 100, 80}));
    // Index 4 is row 1, column 1 with three columns: x = 5 + 100 + 10 = 115, and y lies one cell
    // and one gap of 20 below the first row.
    EXPECT_EQ(R(cells[4]), (Rect{115, 1000 - 5 - 80 - 20 - 80, 100, 80}));
    // Five cells in three columns need two rows, with one gap between them; the bottom padding is
    // 0.
    EXPECT_FLOAT_EQ(g->PreferredHeight(1000), 5 + 80 + 20 + 80);
}

TEST_F(LayoutGroupTest, ChatBubbleGrowsWithItsTextInTheSameRebuild) {
    // A list whose content fits its children; a bubble plate whose height fits a wrapped text.
    SceneObject* content = Element("Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* list = content->AddComponent<VerticalLayoutGroup>();
    list->SetSpacing(24);
    list->SetControlChildHeight(true);
    content->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);

    SceneObject* bubble = Element("Bubble", At(0, 0, 400, 10), content);
    auto* plate = bubble->AddComponent<VerticalLayoutGroup>();
    plate->SetPadding({20, 20, 20, 20});
    // The text must get its width before its height can be known: 400 less 2 × 20 of padding
    // leaves 360 to wrap in.
    plate->SetControlChildWidth(true);
    plate->SetControlChildHeight(true);
    plate->SetChildForceExpandWidth(true);
    bubble->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
    SceneObject* label = Element("Text", {}, bubble);
    auto* text = label->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetText("one two three");  // 360 wide: one line of 12

    LayoutRebuilder::Rebuild();
    EXPECT_FLOAT_EQ(R(bubble).height, 12 + 40);
    EXPECT_FLOAT_EQ(R(label).width, 360);

    // 36 characters fit on a line, so 100 break into 36 + 36 + 28, even with no space to break at.
    text->SetText(std::string(100, 'x'));  // 1000 wide in 360: three lines
    LayoutRebuilder::Rebuild();
    EXPECT_FLOAT_EQ(R(bubble).height, 36 + 40);
    // The new height has to pass from text to bubble to content within this single rebuild. With
    // one child, the list's spacing of 24 adds nothing.
    EXPECT_FLOAT_EQ(R(content).height, 36 + 40);
    EXPECT_FLOAT_EQ(R(content).Top(), 1920);
}

TEST_F(LayoutGroupTest, AGroupAskedAgainInOnePassReadsAChildsRectangleAfresh) {
    // The outer list sizes the panel from the strip's current height; the strip is stretched inside the
    // panel (20 shorter), so placing the panel changes it before the panel's own fitter asks again.
    SceneObject* outer = Element("Outer", At(0, 0, 500, 1000));
    auto* list = outer->AddComponent<VerticalLayoutGroup>();
    list->SetControlChildWidth(true);
    list->SetControlChildHeight(true);
    list->SetChildForceExpandWidth(true);
    SceneObject* panel = Element("Panel", At(0, 0, 500, 100), outer);
    // This group does not control child height, so the strip's current height counts as its
    // preferred one: 100 - 20 = 80 at first.
    panel->AddComponent<VerticalLayoutGroup>();
    panel->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
    SceneObject* strip = Element("Strip", {{0, 0}, {0, 1}, {0, 0}, {0, 0}, {300, -20}}, panel);

    LayoutRebuilder::Rebuild();
    // Placed at the strip's 80, which leaves the strip 60 high; the fitter then takes those 60 (and the
    // strip, still stretched, is 40 when the panel places it).
    EXPECT_FLOAT_EQ(R(panel).height, 60);
    EXPECT_FLOAT_EQ(R(strip).height, 40);
}

TEST_F(LayoutGroupTest, IgnoredAndOverriddenElements) {
    SceneObject* list = Element("List", At(0, 0, 500, 1000));
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->SetControlChildHeight(true);
    SceneObject* fixed = Element("Fixed", At(0, 0, 100, 50), list);
    // The element's own 70 wins over the rectangle's height of 50.
    fixed->AddComponent<LayoutElement>()->SetPreferredHeight(70);
    SceneObject* free = Element("Free", At(7, 9, 100, 50), list);
    free->AddComponent<LayoutElement>()->SetIgnoreLayout(true);
    LayoutRebuilder::Rebuild();
    EXPECT_FLOAT_EQ(R(fixed).height, 70);
    // The list sits at the canvas origin, so an untouched child shows its placement numbers
    // unchanged.
    EXPECT_EQ(R(free), (Rect{7, 9, 100, 50}));
}

TEST_F(LayoutGroupTest, AspectRatioFitterModes) {
    SceneObject* box = Element("Box", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 10}});
    auto* fitter = box->AddComponent<AspectRatioFitter>();
    fitter->SetAspectRatio(2);
    fitter->SetAspectMode(AspectMode::WidthControlsHeight);
    LayoutRebuilder::Rebuild();
    // The width of 400 is kept and the height follows: 400 / 2, replacing the 10 it was placed
    // with.
    EXPECT_FLOAT_EQ(R(box).height, 200);
    fitter->SetAspectMode(AspectMode::FitInParent);  // 1080 × 1920 parent: the width limits
    LayoutRebuilder::Rebuild();
    // 1080 / 2 = 540 fits in 1920, and the box is centred on y = 960.
    EXPECT_EQ(R(box), (Rect{0, 960 - 270, 1080, 540}));
    fitter->SetAspectMode(AspectMode::EnvelopeParent);  // covers: the height limits
    LayoutRebuilder::Rebuild();
    EXPECT_FLOAT_EQ(R(box).height, 1920);
    // Filling the width would give only 540 of height, so the height is filled instead and the
    // width overflows: 1920 × 2 = 3840.
    EXPECT_FLOAT_EQ(R(box).width, 3840);
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
