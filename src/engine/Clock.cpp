/*
 * Both modes end in AdvanceBy, which updates the deltas, totals and frame count together; Advance
 * only picks the frame's length, and maxDelta_ limits it in real time alone.
 */
#include "engine/Clock.h"

#include <algorithm>

namespace Orvanta::Engine {

void Clock::UseFixedStep(double step) {
    mode_ = ClockMode::FixedStep;
    step_ = step > 0 ? step : DEFAULT_STEP;
}

void Clock::UseRealTime() {
    mode_ = ClockMode::RealTime;
    // Keeps wall time spent before the switch out of the first real-time frame.
    lastWall_ = WallClock::now();
}

void Clock::SetTimeScale(double scale) {
    timeScale_ = std::max(0.0, scale);
}

void Clock::SetMaxDelta(double seconds) {
    maxDelta_ = seconds > 0 ? seconds : DEFAULT_MAX_DELTA;
}

void Clock::Advance() {
    if (mode_ == ClockMode::FixedStep) {
        AdvanceBy(step_);
        return;
    }
    auto now = WallClock::now();
    double elapsed =
        lastWall_ == WallClock::time_point{} ? step_ : std::chrono::duration<double>(now - lastWall_).count();
    lastWall_ = now;
    // With the default cap a 2 s stall counts as 0.25 s; the rest is dropped, since lastWall_ has
    // moved on.
    AdvanceBy(std::min(elapsed, maxDelta_));
}

void Clock::AdvanceBy(double unscaledSeconds) {
    unscaledDelta_ = std::max(0.0, unscaledSeconds);
    delta_ = unscaledDelta_ * timeScale_;
    unscaledTime_ += unscaledDelta_;
    time_ += delta_;
    ++frameCount_;
}

void Clock::Reset() {
    *this = Clock();
}

}  // namespace Orvanta::Engine
