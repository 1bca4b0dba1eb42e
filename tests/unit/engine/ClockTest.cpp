/*
 * Checks that the frame clock keeps scaled game time apart from unscaled time, in fixed steps and
 * in real time.
 */
#include <gtest/gtest.h>

#include "engine/Clock.h"

namespace Orvanta::Engine {
namespace {

TEST(ClockTest, FixedStepAdvancesBySixtiethsAndScalesGameTime) {
    Clock clock;
    EXPECT_EQ(clock.Mode(), ClockMode::FixedStep);
    for (int i = 0; i < 60; ++i) {
        clock.Advance();
    }
    EXPECT_EQ(clock.FrameCount(), 60u);
    // Sixty additions of 1/60 pick up rounding errors, hence a tolerance.
    EXPECT_NEAR(clock.Time(), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(clock.DeltaTime(), 1.0 / 60.0);

    clock.SetTimeScale(0.5);
    clock.Advance();
    EXPECT_DOUBLE_EQ(clock.DeltaTime(), 0.5 / 60.0);
    EXPECT_DOUBLE_EQ(clock.UnscaledDeltaTime(), 1.0 / 60.0);
    // Only the last of the 61 frames was scaled, so the two times differ by half a step.
    EXPECT_NEAR(clock.UnscaledTime() - clock.Time(), 0.5 / 60.0, 1e-12);

    clock.SetTimeScale(-3);  // frozen, never backwards
    clock.Advance();
    EXPECT_EQ(clock.DeltaTime(), 0.0);
}

TEST(ClockTest, RealTimeIsCappedAndResetRestoresTheFixedStep) {
    Clock clock;
    clock.UseRealTime();
    clock.SetMaxDelta(0.05);
    clock.Advance();
    // The real time between two calls is unknown here, so only its bounds can be checked.
    EXPECT_LE(clock.UnscaledDeltaTime(), 0.05);
    EXPECT_GE(clock.UnscaledDeltaTime(), 0.0);

    clock.AdvanceBy(-1);  // a negative frame counts as 0
    EXPECT_EQ(clock.UnscaledDeltaTime(), 0.0);

    clock.Reset();
    EXPECT_EQ(clock.Mode(), ClockMode::FixedStep);
    EXPECT_EQ(clock.FrameCount(), 0u);
    EXPECT_EQ(clock.Time(), 0.0);
}

}  // namespace
}  // namespace Orvanta::Engine
