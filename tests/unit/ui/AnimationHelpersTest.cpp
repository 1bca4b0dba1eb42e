/*
 * Runs page slides and small looping effects over simulated time and checks position, scale, alpha
 * and visibility at chosen moments. The slides take their distances from sizes that AnimationUtils
 * stores when panels are fitted, so a test fits first and moves afterwards. Those sizes are shared
 * between tests, and the fixture resets them on both sides of each one. The pulses and the loading
 * reveal are components that begin on the first frame after they are added, unless told to wait,
 * so their tests set the fields first, run one frame and then count time.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/AlphaAnimation.h"
#include "ui/AnimationUtils.h"
#include "ui/LoadingAnimation.h"
#include "ui/ScaleAnimation.h"

namespace Orvanta::UI::Testing {
namespace {

using Engine::RectTransform;
using Engine::Vec2;
using Engine::Vec3;

class AnimationHelpersTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AnimationUtils::Reset();
        canvas = World::CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Engine::Canvas>();
    }
    // The reset goes before the base class takes its part down, the reverse of SetUp.
    void TearDown() override {
        AnimationUtils::Reset();
        UiTest::TearDown();
    }
    // Without a parent the panel goes under the canvas. Tests that fit their panels afterwards can
    // pass an empty size, since fitting replaces it.
    RectTransform* Panel(const std::string& name, Vec2 size, SceneObject* parent = nullptr) {
        SceneObject* o = (parent ? parent : canvas)->CreateChild(name);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetSizeDelta(size);
        return rt;
    }

    SceneObject* canvas = nullptr;
};

TEST_F(AnimationHelpersTest, SetPanelRectsFitsThePanelsAndTakesTheFirstOnesSize) {
    RectTransform* parent = Panel("Pages", {1080, 1500});
    RectTransform* a = Panel("A", {10, 10});
    RectTransform* b = Panel("B", {10, 10}, &parent->GetSceneObject());
    // A starts under the canvas and off centre, while B is already under the parent. The checks
    // below show that fitting moves A to the new parent and clears its offset.
    a->SetAnchoredPosition({33, 44});

    AnimationUtils::SetPanelRects({}, parent);  // an empty list changes nothing
    EXPECT_EQ(AnimationUtils::screenSize, (Vec2{0, 0}));
    EXPECT_EQ(AnimationUtils::rightPosition, (Vec2{0, 0}));

    AnimationUtils::SetPanelRects({a, b}, parent);
    EXPECT_EQ(a->GetSceneObject().Parent(), &parent->GetSceneObject());
    EXPECT_EQ(a->Size(), (Vec2{1080, 1500}));
    EXPECT_EQ(a->AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_EQ(b->Pivot(), (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(AnimationUtils::screenSize, (Vec2{1080, 1500}));
    // The positions beside the screen are one fitted width away, here 1080 to either side, with no
    // vertical offset.
    EXPECT_EQ(AnimationUtils::leftPossition, (Vec2{-1080, 0}));
    EXPECT_EQ(AnimationUtils::rightPosition, (Vec2{1080, 0}));
}

TEST_F(AnimationHelpersTest, MoveNextSlidesOutLeftAndInFromTheRight) {
    RectTransform* parent = Panel("Pages", {1000, 800});
    RectTransform* a = Panel("A", {}, &parent->GetSceneObject());
    RectTransform* b = Panel("B", {}, &parent->GetSceneObject());
    AnimationUtils::SetPanelRects({a, b}, parent);
    // The incoming panel starts hidden, so the check after the first frame proves that the slide
    // itself switches it on.
    b->GetSceneObject().SetActive(false);

    AnimationUtils::MoveNext(a, b);
    World::RunFrames(1);
    EXPECT_TRUE(AnimationUtils::IsAnimating());
    EXPECT_TRUE(b->GetSceneObject().ActiveSelf());
    // With the frame already run, this covers the whole slide. The outgoing panel is then hidden
    // and in place, while the incoming one is only checked a frame later.
    World::RunFor(AnimationUtils::animationTime);
    EXPECT_FALSE(AnimationUtils::IsAnimating());
    EXPECT_FALSE(a->GetSceneObject().ActiveSelf());
    EXPECT_EQ(a->AnchoredPosition(), (Vec2{-1000, 0}));
    World::RunFrames(1);
    EXPECT_EQ(b->AnchoredPosition(), (Vec2{0, 0}));

    // The way back mirrors the first move: B leaves to the right, to +1000, and the hidden A
    // returns to the centre. The two extra steps give both movements time to end.
    AnimationUtils::MovePrevious(b, a);
    World::RunFor(AnimationUtils::animationTime + 2 * Engine::Clock::DEFAULT_STEP);
    EXPECT_EQ(b->AnchoredPosition(), (Vec2{1000, 0}));
    EXPECT_EQ(a->AnchoredPosition(), (Vec2{0, 0}));
}

TEST_F(AnimationHelpersTest, XSlidesLeaveTheVerticalPositionAlone) {
    RectTransform* parent = Panel("Pages", {1000, 800});
    RectTransform* a = Panel("A", {}, &parent->GetSceneObject());
    RectTransform* b = Panel("B", {}, &parent->GetSceneObject());
    AnimationUtils::SetPanelRects({a, b}, parent);
    // Set after the fitting, which would put both back to zero. Only x may change: A ends at
    // (-1000, 50), and B arrives at x 0 with its -70 kept.
    a->SetAnchoredPosition({0, 50});
    b->SetAnchoredPosition({0, -70});

    AnimationUtils::MoveNextX(a, b);
    World::RunFor(AnimationUtils::animationTime + 2 * Engine::Clock::DEFAULT_STEP);
    EXPECT_EQ(a->AnchoredPosition(), (Vec2{-1000, 50}));
    EXPECT_EQ(b->AnchoredPosition(), (Vec2{0, -70}));
}

TEST_F(AnimationHelpersTest, BeforeAnyFittingASlideOnlySwitchesVisibility) {
    RectTransform* a = Panel("A", {500, 500});
    RectTransform* b = Panel("B", {500, 500});
    b->GetSceneObject().SetActive(false);
    // No panel has been fitted since the reset, so the side positions are still (0, 0) and the
    // slide covers no distance. Showing and hiding must work all the same.
    AnimationUtils::MoveNext(a, b);
    World::RunFor(AnimationUtils::animationTime + 2 * Engine::Clock::DEFAULT_STEP);
    EXPECT_EQ(a->AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_EQ(b->AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_FALSE(a->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(b->GetSceneObject().ActiveSelf());
}

TEST_F(AnimationHelpersTest, AlphaPulseYoyosAndFreezesWhenDisabled) {
    RectTransform* glow = Panel("Glow", {100, 100});
    auto* image = glow->GetSceneObject().AddComponent<Engine::Image>();
    auto* pulse = glow->GetSceneObject().AddComponent<AlphaAnimation>();
    World::RunFrames(1);  // starts
    // The pulse sets its low value as soon as it starts. It rises to 1 in 1.75 s and falls back in
    // another 1.75 s, so 0.5 s later it is on its way up again.
    EXPECT_FLOAT_EQ(image->Alpha(), 0.25f);
    World::RunFor(1.75);
    EXPECT_FLOAT_EQ(image->Alpha(), 1.0f);
    World::RunFor(1.75);
    EXPECT_FLOAT_EQ(image->Alpha(), 0.25f);
    World::RunFor(0.5);
    const float mid = image->Alpha();
    EXPECT_GT(mid, 0.25f);

    // Disabled in the middle of a rise, where a pulse still running would change the alpha.
    glow->GetSceneObject().SetActive(false);
    World::RunFor(1.0);
    EXPECT_EQ(image->Alpha(), mid);
    glow->GetSceneObject().SetActive(true);
    World::RunFor(1.0);
    EXPECT_EQ(image->Alpha(), mid);  // not started again
    EXPECT_FALSE(pulse->IsPulsing());
}

TEST_F(AnimationHelpersTest, ScalePulseRunsItsCycleAndLoopsFromTheStartValues) {
    RectTransform* button = Panel("Read", {400, 120});
    RectTransform* halo = Panel("Halo", {400, 120}, &button->GetSceneObject());
    auto* haloImage = halo->GetSceneObject().AddComponent<Engine::Image>();
    auto* pulse = button->GetSceneObject().AddComponent<ScaleAnimation>();
    pulse->shadowImage = haloImage;
    pulse->ScaleVector = {1.3f, 1.5f};
    // The parts of the cycle as checked below: at 0.5 s the button is at 0.99 and the halo still
    // opaque, at 1.5 s the button is back at 1 and the halo is fully grown and faded out, and up
    // to 2.5 s it rests.
    World::RunFrames(1);  // starts: 1 s unit, 2.5 s cycle
    ASSERT_TRUE(pulse->IsPulsing());

    World::RunFor(0.5);
    EXPECT_NEAR(button->Scale().x, 0.99f, 1e-5);
    EXPECT_FLOAT_EQ(haloImage->Alpha(), 1.0f);
    World::RunFor(1.0);
    EXPECT_NEAR(button->Scale().x, 1.0f, 1e-5);
    EXPECT_NEAR(haloImage->Alpha(), 0.0f, 1e-5);
    EXPECT_NEAR(halo->Scale().x, 1.3f, 1e-5);
    EXPECT_NEAR(halo->Scale().y, 1.5f, 1e-5);
    // ScaleVector gives x and y only, so the depth scale must stay as it was.
    EXPECT_EQ(halo->Scale().z, 1.0f);
    World::RunFor(1.0);  // the rest ends; the next cycle starts from the first values
    World::RunFrames(1);
    // Limits and not exact values, because the new cycle may already have moved a little from
    // alpha 1 and scale 1.
    EXPECT_GT(haloImage->Alpha(), 0.9f);
    EXPECT_LT(halo->Scale().x, 1.05f);

    // This is between 0.5 s and 1.5 s of the cycle, while the halo grows, so a pulse that went on
    // after the stop would show in its scale.
    World::RunFor(0.7);
    pulse->StopAnimation();
    const Vec3 frozen = halo->Scale();
    World::RunFor(1.0);
    EXPECT_EQ(halo->Scale(), frozen);
    EXPECT_FALSE(pulse->IsPulsing());
}

TEST_F(AnimationHelpersTest, ScalePulseWaitsForStartWhenNotPlayedOnStart) {
    RectTransform* button = Panel("Read", {400, 120});
    auto* pulse = button->GetSceneObject().AddComponent<ScaleAnimation>();
    // Must be set before the first frame, when the component would otherwise start by itself.
    pulse->PlayAnimationOnStart = false;
    pulse->StopAnimation();  // never started: nothing to stop
    World::RunFor(1.0);
    EXPECT_FALSE(pulse->IsPulsing());
    EXPECT_EQ(button->Scale(), (Vec3{1, 1, 1}));
    pulse->StartAnimation();
    // Half a second after the call the button is at the same 0.99 as in a pulse that began by
    // itself, so time counts from StartAnimation. No shadow image is set, and the button pulses
    // without one.
    World::RunFor(0.5);
    EXPECT_NEAR(button->Scale().x, 0.99f, 1e-5);
}

TEST_F(AnimationHelpersTest, LoadingAnimationRevealsTwoElementsTwoTenthsApart) {
    RectTransform* dots = Panel("Dots", {300, 60});
    RectTransform* one = Panel("Dot1", {20, 20}, &dots->GetSceneObject());
    RectTransform* two = Panel("Dot2", {20, 20}, &dots->GetSceneObject());
    // Both dots begin hidden, so that being active later can only come from the reveal.
    one->GetSceneObject().SetActive(false);
    two->GetSceneObject().SetActive(false);
    auto* reveal = dots->GetSceneObject().AddComponent<LoadingAnimation>();
    reveal->object01 = &one->GetSceneObject();
    reveal->object02 = &two->GetSceneObject();
    World::RunFrames(1);  // starts

    // Stops one step short of 0.2 s, where the first dot must still be hidden. The next frame
    // completes the 0.2 s and shows it alone, and the second follows after another 0.2 s, at 0.4 s
    // in all.
    World::RunFor(0.2 - Engine::Clock::DEFAULT_STEP);
    EXPECT_FALSE(one->GetSceneObject().ActiveSelf());
    World::RunFrames(1);
    EXPECT_TRUE(one->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(two->GetSceneObject().ActiveSelf());
    World::RunFor(0.2);
    EXPECT_TRUE(two->GetSceneObject().ActiveSelf());
}

}  // namespace
}  // namespace Orvanta::UI::Testing
