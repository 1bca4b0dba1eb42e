#pragma once
// Awaitable tasks on the main thread (C++20 coroutines).
//
//   Task<void> FadeAndClose() {                       // a coroutine: lazy until started or awaited
//       co_await Delay(1.0);                          // game seconds (DelayUnscaled: real seconds)
//       co_await Tween::To(this, ...);                // a tween's end (completion or kill)
//       int n = co_await CountItems();                // another task, run inline; its result
//       Json::Value answer = co_await request.Future(); // a Future<T> that any callback API resolves
//       co_await NextFrame();  co_await EndOfFrame();  co_await WaitUntil([&] { return ready; });
//   }
//   TaskHandle h = StartTask(this, FadeAndClose());   // runs now, up to its first suspension
//
// Resumption: a task is only ever resumed by the frame loop (see World.h for the phases): delays and
// NextFrame in the TimedCalls phase (never in the frame they were awaited), EndOfFrame in the EndOfFrame
// phase, a resolved future right after the phase that resolved it. Awaiting something already finished
// (a resolved future, a finished task) does not suspend.
//
// Ownership: StartTask binds the task (and every task it awaits inline) to an owner object. Destroying the
// owner (at the Destroy call), CancelTasks(owner), TaskHandle::Cancel or World::Reset ends the task: its
// coroutine frames are destroyed (locals run their destructors) and it is never resumed again. A task that
// cancels itself ends at its next suspension. A nullptr owner means the world owns the task.
//
// Errors: an exception leaving an awaited task is rethrown at the co_await; one leaving a started task is
// logged as an error. A rejected future throws at its co_await.
//
// A Promise that is destroyed without being settled leaves its awaiters waiting until their owners end.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Object.h"
#include "engine/Timers.h"
#include "json/Log.h"

namespace Orvanta::Engine {

namespace Detail {

struct PromiseBase;

struct TaskContext {
    uint64_t id = 0;
    ObjectId owner;
    bool hasOwner = false;
    std::coroutine_handle<> root;
    PromiseBase* rootPromise = nullptr;
    std::string name;
    uint64_t serial = 0;  // changes at every resumption: a waiter from an older suspension is stale
    bool running = false;
    bool cancelled = false;
    bool finished = false;
    uint64_t delayTimer = 0;  // the timer entry of the delay it waits on, removed when the task ends
    struct EndWaiter {
        std::weak_ptr<TaskContext> context;
        uint64_t serial;
        std::coroutine_handle<> handle;
    };
    std::vector<EndWaiter> endWaiters;
};

// One suspended coroutine of a task, to be resumed once.
struct Waiter {
    std::weak_ptr<TaskContext> context;
    uint64_t serial = 0;
    std::coroutine_handle<> handle;
};

struct PromiseBase {
    std::shared_ptr<TaskContext> context;
    std::coroutine_handle<> continuation;  // the awaiting coroutine, for tasks awaited inline
    std::exception_ptr exception;

    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class P>
concept TaskPromise = std::derived_from<P, PromiseBase>;

Waiter MakeWaiter(const std::shared_ptr<TaskContext>& context, std::coroutine_handle<> handle);
void ScheduleReady(Waiter waiter);
void ScheduleDelay(Waiter waiter, double seconds, TimeBase base);
void ScheduleNextFrame(Waiter waiter);
void ScheduleEndOfFrame(Waiter waiter);
void ScheduleWaitUntil(Waiter waiter, std::function<bool()> condition);
std::shared_ptr<TaskContext> StartRoot(const Object* owner, std::coroutine_handle<> root,
                                       PromiseBase& promise, std::string_view name);

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct FutureState {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    std::vector<Waiter> waiters;
    std::vector<std::function<void()>> callbacks;

    bool IsSettled() const { return value.has_value() || error != nullptr; }
    void Settle() {
        for (auto& w : waiters) {
            ScheduleReady(std::move(w));
        }
        waiters.clear();
        auto calls = std::move(callbacks);
        callbacks.clear();
        for (auto& c : calls) {
            try {
                c();
            } catch (const std::exception& e) {
                Log::Error("A completion callback failed: {}", e.what());
            } catch (...) {
                Log::Error("A completion callback failed");
            }
        }
    }
};

template <class T>
struct TaskPromiseValue : PromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T Take() { return std::move(*value); }
};
template <>
struct TaskPromiseValue<void> : PromiseBase {
    void return_void() noexcept {}
    void Take() {}
};

}  // namespace Detail

// Raised at the co_await of a future rejected with a message.
class TaskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- Task<T> ---

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : Detail::TaskPromiseValue<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Destroy(); }

    bool IsValid() const { return static_cast<bool>(handle_); }

    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <Detail::TaskPromise P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            child.promise().context = parent.promise().context;
            child.promise().continuation = parent;
            return child;
        }
        T await_resume() {
            if (!child) {
                throw TaskError("awaited an empty task");
            }
            if (child.promise().exception) {
                std::rethrow_exception(child.promise().exception);
            }
            return child.promise().Take();
        }
    };
    // Runs the task inline, in the awaiting task's context (same owner); resumes the awaiter when it ends.
    Awaiter operator co_await() const& noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() const&& noexcept { return Awaiter{handle_}; }

    // Hands the coroutine frame over (StartTask).
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Task(Handle h) : handle_(h) {}
    void Destroy() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    Handle handle_;
};

// --- started tasks ---

class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<Detail::TaskContext> context) : context_(std::move(context)) {}

    bool IsRunning() const;
    void Cancel();

    // co_await handle: waits until the task has finished or was cancelled.
    bool await_ready() const noexcept { return !IsRunning(); }
    template <Detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        AddEndWaiter(h.promise().context, h);
    }
    void await_resume() const noexcept {}

private:
    void AddEndWaiter(const std::shared_ptr<Detail::TaskContext>& waiting, std::coroutine_handle<> h);
    std::weak_ptr<Detail::TaskContext> context_;
};

// Starts `task` on behalf of `owner`; it runs at once up to its first suspension. An owner that is already
// flagged for destruction starts nothing (logged) and returns an empty handle.
template <class T>
TaskHandle StartTask(const Object* owner, Task<T> task, std::string_view name = {}) {
    auto h = task.Release();
    if (!h) {
        return {};
    }
    return TaskHandle(Detail::StartRoot(owner, h, h.promise(), name));
}

void CancelTasks(const Object* owner);
size_t RunningTaskCount(const Object* owner);  // nullptr: every running task

// --- awaitables ---

struct DelayAwaiter {
    double seconds;
    TimeBase base;
    bool await_ready() const noexcept { return false; }
    template <Detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        Detail::ScheduleDelay(Detail::MakeWaiter(h.promise().context, h), seconds, base);
    }
    void await_resume() const noexcept {}
};
inline DelayAwaiter Delay(double seconds) {
    return {seconds, TimeBase::Scaled};
}
inline DelayAwaiter DelayUnscaled(double seconds) {
    return {seconds, TimeBase::Unscaled};
}

struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    template <Detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        Detail::ScheduleNextFrame(Detail::MakeWaiter(h.promise().context, h));
    }
    void await_resume() const noexcept {}
};
inline NextFrameAwaiter NextFrame() {
    return {};
}

// Resumes in the EndOfFrame phase of this frame (after every Update), or of the next frame when awaited
// during or after that phase.
struct EndOfFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    template <Detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        Detail::ScheduleEndOfFrame(Detail::MakeWaiter(h.promise().context, h));
    }
    void await_resume() const noexcept {}
};
inline EndOfFrameAwaiter EndOfFrame() {
    return {};
}

// Checks `condition` once per frame in the TimedCalls phase, from the next frame on, until it is true.
struct WaitUntilAwaiter {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    template <Detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        Detail::ScheduleWaitUntil(Detail::MakeWaiter(h.promise().context, h), std::move(condition));
    }
    void await_resume() const noexcept {}
};
inline WaitUntilAwaiter WaitUntil(std::function<bool()> condition) {
    return {std::move(condition)};
}

// --- Promise / Future: completion of any callback API ---

template <class T = void>
class Future {
public:
    Future() = default;
    explicit Future(std::shared_ptr<Detail::FutureState<T>> state) : state_(std::move(state)) {}

    bool IsValid() const { return state_ != nullptr; }
    bool IsReady() const { return state_ && state_->IsSettled(); }
    bool HasError() const { return state_ && state_->error; }
    // The value of a resolved future (rethrows the error of a rejected one). Only when IsReady().
    const Detail::Stored<T>& Value() const {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        return *state_->value;
    }
    // Calls `call` once the future is settled, unless `owner` has ended by then: at once when it already is,
    // else synchronously inside Resolve/Reject (an exception from `call` is logged there).
    void OnSettled(const Object* owner, std::function<void(const Future&)> call) const {
        if (!state_) {
            return;
        }
        ObjectId ownerId = owner ? owner->Id() : ObjectId{};
        bool hasOwner = owner != nullptr;
        // A weak reference: the state keeps its callbacks, a callback must not keep the state.
        std::weak_ptr<Detail::FutureState<T>> weak = state_;
        auto fire = [ownerId, hasOwner, call = std::move(call), weak] {
            auto state = weak.lock();
            if (state && (!hasOwner || Object::IsAliveId(ownerId))) {
                call(Future(state));
            }
        };
        if (state_->IsSettled()) {
            fire();
        } else {
            state_->callbacks.push_back(std::move(fire));
        }
    }

    bool await_ready() const noexcept { return !state_ || state_->IsSettled(); }
    template <Detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        state_->waiters.push_back(Detail::MakeWaiter(h.promise().context, h));
    }
    T await_resume() const {
        if (!state_) {
            throw TaskError("awaited an empty future");
        }
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *state_->value;
        }
    }

private:
    std::shared_ptr<Detail::FutureState<T>> state_;
};

template <class T = void>
class Promise {
public:
    Promise() : state_(std::make_shared<Detail::FutureState<T>>()) {}

    Future<T> GetFuture() const { return Future<T>(state_); }
    bool IsSettled() const { return state_->IsSettled(); }

    // The first Resolve or Reject wins; later ones are ignored.
    void Resolve() requires std::is_void_v<T> {
        if (!state_->IsSettled()) {
            state_->value.emplace();
            state_->Settle();
        }
    }
    template <class U>
    requires(!std::is_void_v<T> && std::is_constructible_v<Detail::Stored<T>, U&&>) void Resolve(U&& value) {
        if (!state_->IsSettled()) {
            state_->value.emplace(std::forward<U>(value));
            state_->Settle();
        }
    }
    void Reject(std::exception_ptr error) {
        if (!state_->IsSettled() && error) {
            state_->error = std::move(error);
            state_->Settle();
        }
    }
    void Reject(const std::string& message) { Reject(std::make_exception_ptr(TaskError(message))); }

private:
    std::shared_ptr<Detail::FutureState<T>> state_;
};

}  // namespace Orvanta::Engine
