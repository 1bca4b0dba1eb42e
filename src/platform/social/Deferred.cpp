/*
 * Each timer holds only a weak pointer to alive_, so replacing or destroying alive_ silences the
 * calls already scheduled without touching the timers.
 */
#include "platform/social/Deferred.h"

#include "engine/Timers.h"

namespace Orvanta::Platform::Social {

void Deferred::After(double seconds, std::function<void()> call) {
    std::weak_ptr<char> alive = alive_;
    Engine::Invoke(
        nullptr, seconds < 0 ? 0 : seconds,
        [alive = std::move(alive), call = std::move(call)] {
            if (alive.lock()) {
                call();
            }
        },
        Engine::TimeBase::Unscaled);
}

}  // namespace Orvanta::Platform::Social
