#pragma once
// The one source of time. The world advances it once per frame (World::Tick); everything else (timed
// calls, task delays, tweens, components) reads it. Nothing else in the client reads the wall clock.
//
// Fixed step (the default, and what tests and the headless automation use): every frame lasts exactly
// Step() seconds (1/60 s), so "fades over 0.5 s" is 30 frames, deterministically.
// Real time: a frame lasts the wall-clock time since the previous frame, capped at MaxDelta() so a stall
// (a breakpoint, a slow disk) does not jump animations to their end.
//
// Game time is scaled by TimeScale() (0 freezes it); unscaled time always advances.

#include <chrono>
#include <cstdint>

namespace Orvanta::Engine {

enum class ClockMode { FixedStep, RealTime };

class Clock {
public:
    static constexpr double DEFAULT_STEP = 1.0 / 60.0;
    static constexpr double DEFAULT_MAX_DELTA = 0.25;

    ClockMode Mode() const { return mode_; }
    void UseFixedStep(double step = DEFAULT_STEP);
    void UseRealTime();
    double Step() const { return step_; }

    double TimeScale() const { return timeScale_; }
    void SetTimeScale(double scale);  // negative values are treated as 0
    double MaxDelta() const { return maxDelta_; }
    void SetMaxDelta(double seconds);

    // Frames per second the real loop aims for (the loop sleeps the rest); does not change the fixed step.
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps > 0 ? fps : 60; }

    // Starts a new frame: the fixed step, or the wall-clock time since the previous frame.
    void Advance();
    // Starts a new frame that lasts `unscaledSeconds` (negative: 0), whatever the mode.
    void AdvanceBy(double unscaledSeconds);

    double DeltaTime() const { return delta_; }  // scaled, this frame
    double UnscaledDeltaTime() const { return unscaledDelta_; }
    double Time() const { return time_; }  // scaled, since Reset
    double UnscaledTime() const { return unscaledTime_; }
    uint64_t FrameCount() const { return frameCount_; }  // frames started since Reset

    // Time 0, frame 0, fixed step 1/60 s, scale 1.
    void Reset();

private:
    using WallClock = std::chrono::steady_clock;

    ClockMode mode_ = ClockMode::FixedStep;
    double step_ = DEFAULT_STEP;
    double timeScale_ = 1.0;
    double maxDelta_ = DEFAULT_MAX_DELTA;
    int targetFrameRate_ = 60;
    double delta_ = 0;
    double unscaledDelta_ = 0;
    double time_ = 0;
    double unscaledTime_ = 0;
    uint64_t frameCount_ = 0;
    WallClock::time_point lastWall_{};
};

}  // namespace Orvanta::Engine
