/*
 * Writes each vibration request to the log and returns; the pattern {0, 200} appears there as [0,
 * 200].
 */
#include "platform/Haptics.h"

#include <spdlog/fmt/ranges.h>

#include "json/Log.h"

namespace Orvanta::Platform {

void DesktopHaptics::VibratePattern(const std::vector<int>& milliseconds) {
    Log::Info("Vibrate pattern [{}] (no vibration on this device)", fmt::join(milliseconds, ", "));
}

void DesktopHaptics::VibrateOnce() {
    Log::Info("Vibrate once (no vibration on this device)");
}

}  // namespace Orvanta::Platform
