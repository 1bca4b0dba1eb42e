#pragma once
// Vibration. A pattern is in the Android form: a start delay, then alternating vibration and pause lengths,
// in milliseconds, played once.

#include <vector>

namespace Orvanta::Platform {

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void VibratePattern(const std::vector<int>& milliseconds) = 0;
    virtual void VibrateOnce() = 0;
};

// Desktops have no vibration motor: both calls only log what would have been played.
class DesktopHaptics final : public Haptics {
public:
    void VibratePattern(const std::vector<int>& milliseconds) override;
    void VibrateOnce() override;
};

// Records every call, for tests of the effects that vibrate.
class RecordingHaptics final : public Haptics {
public:
    void VibratePattern(const std::vector<int>& milliseconds) override { patterns.push_back(milliseconds); }
    void VibrateOnce() override { ++onceCount; }

    std::vector<std::vector<int>> patterns;
    int onceCount = 0;
};

}  // namespace Orvanta::Platform
