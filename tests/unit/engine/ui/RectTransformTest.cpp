/*
 * Checks how a rectangle follows from its parent and its placement, first through the plain
 * function ComputeRect, then through elements on a canvas with scale, screen size and safe area.
 * The last two tests cover the RememberedRects scope, in which rectangles are kept between
 * queries. They compare the remembered answers with ones computed anew after every kind of move,
 * and check that nothing outlives the scope.
 */
#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::Engine::Testing {
namespace {

// A placement lists the lower anchor, the upper anchor, the pivot, the position and the size
// delta, in that order. Anchors and pivot are fractions, with y pointing up.
struct RectCase {
    const char* what;
    RectPlacement placement;
    Rect expected;
};

// The size is the anchors' span of the parent plus the size delta, and the position moves the
// pivot away from its point between the anchors. In the full stretch case the size is 1000 - 100
// by 2000 - 200, the pivot lies at (510, 980), and taking off half the size gives the corner (60,
// 80).
TEST(ComputeRect, AnchorsPivotPositionAndSize) {
    const Rect parent{0, 0, 1000, 2000};
    const RectCase cases[] = {
        {"centred point anchor",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}},
         {400, 950, 200, 100}},
        {"pivot at the top left",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {200, 100}},
         {500, 900, 200, 100}},
        {"bottom edge stretch (0,0)-(1,0)",
         {{0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {-48, 120}},
         {24, 24, 952, 120}},
        {"full stretch with insets",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {10, -20}, {-100, -200}},
         {60, 80, 900, 1800}},
        {"top-right corner moved down-left",
         {{1, 1}, {1, 1}, {1, 1}, {-50, -60}, {100, 100}},
         {850, 1840, 100, 100}},
        {"top stretch, pivot top", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 300}}, {0, 1700, 1000, 300}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeRect(parent, c.placement), c.expected) << c.what;
    }
}

// The result is in the parent's own space, not relative to its corner: 100 + 10 and 200 + 20.
TEST(ComputeRect, ParentOffsetCarriesThrough) {
    Rect r = ComputeRect({100, 200, 400, 400}, {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {50, 60}});
    EXPECT_EQ(r, (Rect{110, 220, 50, 60}));
}

using RectTransformTest = UiTest;

TEST_F(RectTransformTest, NestedElementsAndScaleAroundThePivot) {
    SceneObject* panel = Element("Panel", At(100, 100, 400, 400));
    SceneObject* child = Element("Child", {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 50}}, panel);
    EXPECT_EQ(child->GetComponent<RectTransform>()->CanvasRect(), (Rect{400, 450, 100, 50}));

    // Scaling the panel by 0.5 around its pivot (bottom left) halves the child's distance from it.
    panel->GetComponent<RectTransform>()->SetScale({0.5f, 0.5f, 1});
    // The panel's pivot lies at (100, 100) and the child's corner was (300, 350) away from it.
    // Half of that is (150, 175), which gives (250, 275), and the size is halved too.
    EXPECT_EQ(child->GetComponent<RectTransform>()->CanvasRect(), (Rect{250, 275, 50, 25}));
}

TEST_F(RectTransformTest, SetSizeWithCurrentAnchorsKeepsStretchAnchors) {
    SceneObject* bar = Element("Bar", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 100}});
    auto* rt = bar->GetComponent<RectTransform>();
    // Axis 0 is the width. The anchors still span the canvas, so the delta has to make up the
    // difference: 500 - 1080 = -580.
    rt->SetSizeWithCurrentAnchors(0, 500);
    EXPECT_FLOAT_EQ(rt->Size().x, 500);
    EXPECT_FLOAT_EQ(rt->SizeDelta().x, 500 - 1080);
}

TEST_F(RectTransformTest, CanvasGrowsInTheLongerDirectionAndMapsToPixels) {
    Screen::Set(ScreenInfo{540, 1200});  // taller than 9:16
    // The width decides: 540 / 1080 = 0.5. The height then holds 1200 / 0.5 = 2400 units, more
    // than the usual 1920.
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    EXPECT_EQ(canvas->CanvasSize(), (Vec2{1080, 2400}));
    // y up in units, y down in pixels.
    EXPECT_EQ(Canvas::CanvasToScreen({0, 0}), (Vec2{0, 1200}));
    EXPECT_EQ(Canvas::ScreenToCanvas({270, 0}), (Vec2{540, 2400}));
}

TEST_F(RectTransformTest, SafeAreaFollowsTheInsets) {
    Screen::Set(ScreenInfo{1080, 1920, 0, 0, 96, 48});
    SceneObject* safe = Element("Safe");
    safe->AddComponent<SafeArea>()->Apply();
    // The last inset, 48, lies at the bottom and lifts the rectangle; the 96 comes off the top and
    // shows in the height alone.
    EXPECT_EQ(safe->GetComponent<RectTransform>()->CanvasRect(), (Rect{0, 48, 1080, 1920 - 96 - 48}));
}

// Within a remembering scope every answer must still be the one a fresh walk gives: a move of the element or
// of any parent, by any setter, makes the remembered rectangles below it stale.
TEST_F(RectTransformTest, RememberedRectsFollowEveryMoveAbove) {
    SceneObject* panel = Element("Panel", At(100, 100, 400, 400));
    const RectPlacement stretch{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}};
    SceneObject* column = Element("Column", stretch, panel);
    SceneObject* cell = Element("Cell", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 50}}, column);
    SceneObject* sibling = Element("Sibling", At(0, 0, 30, 30), panel);
    auto rect = [](SceneObject* o) { return o->GetComponent<RectTransform>(); };
    // The rectangle a fresh walk gives: the same walk with the memory of every element on the way dropped.
    auto fresh = [&](SceneObject* o) {
        Rect r = ComputeRect(rect(panel)->ParentRect(), rect(panel)->Placement());
        r = ComputeRect(r, rect(column)->Placement());
        return o == cell ? ComputeRect(r, rect(cell)->Placement()) : r;
    };
    // The moves add up: each starts from the placements left by the one before.
    const struct {
        const char* what;
        std::function<void()> move;
    } moves[] = {
        {"the top element resized",
         [&] {
             rect(panel)->SetSizeDelta({600, 300});
         }},
        {"the top element moved",
         [&] {
             rect(panel)->SetAnchoredPosition({5, 7});
         }},
        {"the middle element's anchors",
         [&] {
             rect(column)->SetAnchors({0.25f, 0}, {1, 0.5f});
         }},
        {"the middle element's pivot",
         [&] {
             rect(column)->SetPivot({0, 0});
         }},
        {"a fitted size", [&] { rect(panel)->SetSizeWithCurrentAnchors(1, 800); }},
        {"stretched", [&] { rect(column)->Stretch(); }},
        {"the element itself",
         [&] {
             rect(cell)->SetSizeDelta({-10, 70});
         }},
        {"a sibling only",
         [&] {
             // Moves nothing above the cell, so both rectangles must stay as they were.
             rect(sibling)->SetSizeDelta({90, 90});
         }},
    };
    // Remembering lasts as long as this object lives, here to the end of the test.
    RectTransform::RememberedRects remembering;
    for (const auto& m : moves) {
        ASSERT_EQ(rect(cell)->LocalRect(), fresh(cell)) << m.what;  // remembered from here on
        m.move();
        EXPECT_EQ(rect(cell)->LocalRect(), fresh(cell)) << "after " << m.what;
        EXPECT_EQ(rect(column)->LocalRect(), fresh(column)) << "after " << m.what;
    }
    // A copy sits elsewhere: it does not answer with its source's rectangle.
    SceneObject* copy = World::Instantiate(*cell, panel);
    EXPECT_EQ(rect(copy)->LocalRect(), ComputeRect(rect(panel)->LocalRect(), rect(cell)->Placement()));
}

TEST_F(RectTransformTest, NothingIsRememberedOutsideAScope) {
    SceneObject* panel = Element("Panel", At(0, 0, 400, 400));
    SceneObject* child = Element("Child", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, panel);
    auto* rt = child->GetComponent<RectTransform>();
    {
        RectTransform::RememberedRects remembering;
        EXPECT_FLOAT_EQ(rt->Size().x, 400);
    }
    // Fields written directly (as layouts and screens do) are seen once the scope has ended.
    panel->GetComponent<RectTransform>()->SetSizeDelta({250, 400});
    EXPECT_FLOAT_EQ(rt->Size().x, 250);
    {
        RectTransform::RememberedRects remembering;
        // A new scope must not bring back the 400 remembered in the first one.
        EXPECT_FLOAT_EQ(rt->Size().x, 250);
    }
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
