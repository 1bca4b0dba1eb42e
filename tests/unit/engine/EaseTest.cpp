/*
 * Samples the easing curves at fixed inputs: each row of a table pairs an ease with its midpoint
 * value and is also checked at both ends and beyond them, while OutBack and InBack get one sample
 * each where they leave the 0 to 1 range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Ease.h"

namespace Orvanta::Engine {
namespace {

TEST(EaseTest, EasesStartAtZeroEndAtOneAndBendAsNamed) {
    struct Case {
        Ease ease;
        double atHalf;
    };
    const Case cases[] = {
        {Ease::Linear, 0.5},
        {Ease::InQuad, 0.25},
        {Ease::OutQuad, 0.75},
        {Ease::InOutQuad, 0.5},
        {Ease::InSine, 1 - std::cos(M_PI / 4)},
        {Ease::OutSine, std::sin(M_PI / 4)},
        {Ease::InOutSine, 0.5},
        {Ease::InCubic, 0.125},
        {Ease::OutCubic, 0.875},
        {Ease::InOutCubic, 0.5},
        {Ease::InOutBack, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EaseName(c.ease));
        // The ends must be exact; only the midpoint is allowed a rounding error.
        EXPECT_EQ(Evaluate(c.ease, 0), 0.0);
        EXPECT_EQ(Evaluate(c.ease, 1), 1.0);
        EXPECT_NEAR(Evaluate(c.ease, 0.5), c.atHalf, 1e-9);
        // Input outside 0 to 1 is clamped, so -1 answers like 0 and 2 like 1.
        EXPECT_EQ(Evaluate(c.ease, -1), 0.0);
        EXPECT_EQ(Evaluate(c.ease, 2), 1.0);
    }
    EXPECT_GT(Evaluate(Ease::OutBack, 0.8), 1.0) << "out-back overshoots the end";
    EXPECT_LT(Evaluate(Ease::InBack, 0.2), 0.0) << "in-back pulls back first";
    EXPECT_EQ(DEFAULT_EASE, Ease::OutQuad);
}

}  // namespace
}  // namespace Orvanta::Engine
