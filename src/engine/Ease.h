#pragma once
// Easing curves: map a progress 0..1 to an eased progress (0 at 0, 1 at 1; the back eases overshoot).

namespace Orvanta::Engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    InOutBack,
    OutBounce,
};

// The ease of a tween that sets none. Sequences default to Linear (their children bring their own eases).
inline constexpr Ease DEFAULT_EASE = Ease::OutQuad;

// `t` is clamped to 0..1; Evaluate(e, 0) == 0 and Evaluate(e, 1) == 1 exactly for every ease.
double Evaluate(Ease ease, double t);

const char* EaseName(Ease ease);

}  // namespace Orvanta::Engine
