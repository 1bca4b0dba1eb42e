#pragma once
// Answers of the SDK roles come later, from the frame loop, never from inside the call that asked: this
// schedules them on the engine's clock (unscaled time) on behalf of an object that may go away first.
//
//   Deferred later_;                                  // a member of the SDK object
//   later_.After(0, [this] { callback(result); });    // the next frame; `this` is safe: see below
//
// Lifetime: destroying the Deferred (or CancelAll) drops every call not run yet, so a call never reaches
// the object that scheduled it once that object is gone. World::Reset drops them too. Main thread only.

#include <functional>
#include <memory>

namespace Orvanta::Platform::Social {

class Deferred {
public:
    Deferred() = default;
    ~Deferred() = default;
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

    // Runs `call` once `seconds` of unscaled time have passed; 0 means the next frame.
    void After(double seconds, std::function<void()> call);
    // Drops every call not run yet.
    void CancelAll() { alive_ = std::make_shared<char>(); }

private:
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace Orvanta::Platform::Social
