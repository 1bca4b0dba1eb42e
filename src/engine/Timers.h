#pragma once
// Timed calls: run a function after a delay, once or repeatedly, on behalf of an owner object.
//
//   Invoke(this, 6.0, [this] { Close(); });                  // once, 6 s of game time from now
//   auto h = InvokeRepeating(this, 0, 0.2, [this] { Blink(); });
//   h.Cancel();  CancelInvokes(this);
//
// Calls run in the TimedCalls phase of the first frame whose time reaches the due time, and never in the
// frame they were scheduled in (a delay of 0 means "next frame"). Calls due in the same frame run in due
// order, then in the order they were scheduled. A repeating call runs at most once per frame; its next due
// time is the previous due time plus the interval.
//
// Ownership: a call ends, without running, when its owner is destroyed (at Destroy, not at the end of the
// frame) or by CancelInvokes(owner). A nullptr owner means the world owns it (ended by World::Reset only).

#include <cstdint>
#include <functional>

#include "engine/Object.h"

namespace Orvanta::Engine {

enum class TimeBase { Scaled, Unscaled };

class InvokeHandle {
public:
    InvokeHandle() = default;
    explicit InvokeHandle(uint64_t id) : id_(id) {}
    bool IsPending() const;  // scheduled and not yet run (repeating: not cancelled)
    void Cancel();

private:
    uint64_t id_ = 0;
};

InvokeHandle Invoke(const Object* owner, double delaySeconds, std::function<void()> call,
                    TimeBase base = TimeBase::Scaled);
InvokeHandle InvokeRepeating(const Object* owner, double delaySeconds, double intervalSeconds,
                             std::function<void()> call, TimeBase base = TimeBase::Scaled);
void CancelInvokes(const Object* owner);
bool IsInvoking(const Object* owner);

}  // namespace Orvanta::Engine
