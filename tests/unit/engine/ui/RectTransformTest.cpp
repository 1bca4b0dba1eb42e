#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::Engine::Testing {
namespace {

struct RectCase {
    const char* what;
    RectPlacement placement;
    Rect expected;
};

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
    EXPECT_EQ(child->GetComponent<RectTransform>()->CanvasRect(), (Rect{250, 275, 50, 25}));
}

TEST_F(RectTransformTest, SetSizeWithCurrentAnchorsKeepsStretchAnchors) {
    SceneObject* bar = Element("Bar", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 100}});
    auto* rt = bar->GetComponent<RectTransform>();
    rt->SetSizeWithCurrentAnchors(0, 500);
    EXPECT_FLOAT_EQ(rt->Size().x, 500);
    EXPECT_FLOAT_EQ(rt->SizeDelta().x, 500 - 1080);
}

TEST_F(RectTransformTest, CanvasGrowsInTheLongerDirectionAndMapsToPixels) {
    Screen::Set(ScreenInfo{540, 1200});  // taller than 9:16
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
    EXPECT_EQ(safe->GetComponent<RectTransform>()->CanvasRect(), (Rect{0, 48, 1080, 1920 - 96 - 48}));
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
