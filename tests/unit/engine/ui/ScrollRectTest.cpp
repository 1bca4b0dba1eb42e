/*
 * Tests scrolling with a viewport 1000 high over content 3000 high, so the offset runs from 0 at
 * the top to 2000 at the bottom. The tests set it directly or as a normalized position, change the
 * content's height, and drag it with the pointer. World frames are run wherever the result depends
 * on time passing.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/ScrollRect.h"

namespace Orvanta::Engine::Testing {
namespace {

class ScrollRectTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        view = Element("Scroll", At(0, 0, 500, 1000));
        view->AddComponent<Image>();
        view->AddComponent<RectMask>();
        // Hangs from the viewport's top edge at full width, so an offset of zero shows the top of
        // the content.
        content = Element("Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 3000}}, view);
        scroll = view->AddComponent<ScrollRect>();
        scroll->content = content->GetComponent<RectTransform>();
        World::RunFrames(1);
    }
    SceneObject* view = nullptr;
    SceneObject* content = nullptr;
    ScrollRect* scroll = nullptr;
};

TEST_F(ScrollRectTest, NormalizedPositionIsZeroAtTheBottomAndClamped) {
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(scroll->Offset(), 2000);
    EXPECT_FLOAT_EQ(content->GetComponent<RectTransform>()->CanvasRect().y, 0);  // bottom at the viewport's
    scroll->SetVerticalNormalizedPosition(0.25f);
    // The position counts from the bottom: (1 - 0.25) * 2000 = 1500.
    EXPECT_FLOAT_EQ(scroll->Offset(), 1500);
    scroll->SetOffset(-300);
    EXPECT_FLOAT_EQ(scroll->Offset(), 0);
    scroll->SetOffset(99999);
    EXPECT_FLOAT_EQ(scroll->Offset(), 2000);
}

// At 600 high the content leaves no range to scroll, so the position has nothing to divide by and
// reads as 1, the top.
TEST_F(ScrollRectTest, ContentShorterThanTheViewportDoesNotMove) {
    content->GetComponent<RectTransform>()->SetSizeDelta({0, 600});
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(scroll->Offset(), 0);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
}

TEST_F(ScrollRectTest, ShrinkingContentPullsTheOffsetBackIntoRange) {
    scroll->SetVerticalNormalizedPosition(0);
    content->GetComponent<RectTransform>()->SetSizeDelta({0, 1500});
    // The offset is still 2000 from the longer content; after a frame it must be at the new limit,
    // 1500 - 1000.
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(scroll->Offset(), 500);
}

TEST_F(ScrollRectTest, DragMovesTheContentAndAFlingSlowsDownWithinRange) {
    // Drag up by 300 units over 3 frames (a click on the content does not happen).
    EventSystem::PointerDown(Pixel(250, 200));
    for (int i = 1; i <= 3; ++i) {
        // A frame passes before each move, so the drag takes time and leaves a velocity behind.
        World::RunFrames(1);
        EventSystem::PointerMove(Pixel(250, 200 + 100.0f * i));
    }
    EventSystem::PointerUp(Pixel(250, 500));
    // Up to 20 of the 300 units may be lost before the drag takes hold.
    EXPECT_TRUE(scroll->Offset() > 280 && scroll->Offset() <= 300) << scroll->Offset();
    EXPECT_GT(scroll->Velocity(), 0);
    float afterDrag = scroll->Offset();
    World::RunFor(0.5);
    float coasted = scroll->Offset();
    EXPECT_GT(coasted, afterDrag);
    World::RunFor(10);
    EXPECT_FLOAT_EQ(scroll->Velocity(), 0);
    EXPECT_LE(scroll->Offset(), 2000);
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
