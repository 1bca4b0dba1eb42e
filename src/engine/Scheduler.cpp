// Timed calls and task resumption: one queue of due times shared by Invoke and the task awaitables, the
// ready queue of tasks whose future was settled, the end-of-frame waiters and the WaitUntil conditions.

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "engine/Task.h"
#include "engine/Timers.h"
#include "engine/WorldState.h"
#include "json/Log.h"

namespace Orvanta::Engine {

namespace {

using Detail::TaskContext;
using Detail::Waiter;

struct TimerEntry {
    uint64_t seq = 0;
    double due = 0;
    TimeBase base = TimeBase::Scaled;
    uint64_t frame = 0;    // scheduled in this frame: never runs in it
    double interval = -1;  // >= 0: repeating
    ObjectId owner;
    bool hasOwner = false;
    std::function<void()> call;  // a timed call, or
    Waiter waiter;               // a task to resume
    bool isTask = false;
};

struct FrameWaiter {
    Waiter waiter;
    uint64_t frame;  // resume in the EndOfFrame phase of this frame (or later)
};

struct Condition {
    Waiter waiter;
    std::function<bool()> check;
    uint64_t frame;  // checked from the frame after this one
};

struct SchedulerState {
    std::unordered_map<uint64_t, TimerEntry> timers;
    uint64_t nextId = 1;
    uint64_t nextSeq = 1;
    std::vector<Waiter> ready;
    std::vector<FrameWaiter> endOfFrame;
    std::vector<Condition> conditions;
    std::vector<std::shared_ptr<TaskContext>> tasks;
    uint64_t nextTask = 1;
};

SchedulerState& Q() {
    static auto* state = new SchedulerState();
    return *state;
}

double Now(TimeBase base) {
    const Clock& c = World::GetClock();
    return base == TimeBase::Scaled ? c.Time() : c.UnscaledTime();
}

uint64_t AddTimer(TimerEntry entry) {
    uint64_t id = Q().nextId++;
    entry.seq = Q().nextSeq++;
    entry.frame = WorldState::Frame();
    Q().timers.emplace(id, std::move(entry));
    return id;
}

void LogTaskError(const TaskContext& ctx, std::exception_ptr error) {
    std::string name = ctx.name.empty() ? "#" + std::to_string(ctx.id) : "'" + ctx.name + "'";
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        Log::Error("Task {} failed: {}", name, e.what());
    } catch (...) {
        Log::Error("Task {} failed with an unknown exception", name);
    }
}

void Unlist(const std::shared_ptr<TaskContext>& ctx) {
    auto& tasks = Q().tasks;
    tasks.erase(std::remove(tasks.begin(), tasks.end(), ctx), tasks.end());
}

void NotifyEnd(TaskContext& ctx) {
    auto waiters = std::move(ctx.endWaiters);
    ctx.endWaiters.clear();
    for (auto& w : waiters) {
        Detail::ScheduleReady({std::move(w.context), w.serial, w.handle});
    }
}

// Ends a task: its frames are destroyed now, or after the current resumption when it is running.
void Kill(const std::shared_ptr<TaskContext>& ctx) {
    if (ctx->finished) {
        return;
    }
    ctx->cancelled = true;
    if (ctx->running) {
        return;
    }
    ctx->finished = true;
    Unlist(ctx);
    if (auto root = std::exchange(ctx->root, {})) {
        root.destroy();
    }
    NotifyEnd(*ctx);
}

void Finish(const std::shared_ptr<TaskContext>& ctx) {
    ctx->finished = true;
    Unlist(ctx);
    std::exception_ptr error = ctx->rootPromise ? ctx->rootPromise->exception : nullptr;
    if (auto root = std::exchange(ctx->root, {})) {
        root.destroy();
    }
    if (error) {
        LogTaskError(*ctx, error);
    }
    NotifyEnd(*ctx);
}

void Resume(const std::shared_ptr<TaskContext>& ctx, std::coroutine_handle<> handle) {
    if (ctx->finished || ctx->cancelled || ctx->running || !handle) {
        return;
    }
    ctx->running = true;
    ++ctx->serial;
    handle.resume();
    ctx->running = false;
    if (ctx->root && ctx->root.done()) {
        Finish(ctx);
    } else if (ctx->cancelled) {
        Kill(ctx);
    }
}

void ResumeWaiter(const Waiter& w) {
    auto ctx = w.context.lock();
    if (!ctx || ctx->serial != w.serial) {
        return;
    }
    Resume(ctx, w.handle);
}

}  // namespace

// --- task plumbing ---

namespace Detail {

Waiter MakeWaiter(const std::shared_ptr<TaskContext>& context, std::coroutine_handle<> handle) {
    if (!context) {
        Log::Error("A coroutine awaited outside a started task; it will never resume (use StartTask)");
        return {};
    }
    return {context, context->serial, handle};
}

void ScheduleReady(Waiter waiter) {
    Q().ready.push_back(std::move(waiter));
}

void ScheduleDelay(Waiter waiter, double seconds, TimeBase base) {
    TimerEntry e;
    e.due = Now(base) + std::max(0.0, seconds);
    e.base = base;
    e.waiter = std::move(waiter);
    e.isTask = true;
    AddTimer(std::move(e));
}

void ScheduleNextFrame(Waiter waiter) {
    ScheduleDelay(std::move(waiter), 0, TimeBase::Unscaled);
}

void ScheduleEndOfFrame(Waiter waiter) {
    Phase p = WorldState::CurrentPhase();
    bool before = p == Phase::Input || p == Phase::HttpCompletions || p == Phase::TimedCalls ||
                  p == Phase::Tweens || p == Phase::Update;
    uint64_t frame = WorldState::Frame() + (before ? 0 : 1);
    Q().endOfFrame.push_back({std::move(waiter), frame});
}

void ScheduleWaitUntil(Waiter waiter, std::function<bool()> condition) {
    Q().conditions.push_back({std::move(waiter), std::move(condition), WorldState::Frame()});
}

std::shared_ptr<TaskContext> StartRoot(const Object* owner, std::coroutine_handle<> root,
                                       PromiseBase& promise, std::string_view name) {
    if (owner && !owner->IsAlive()) {
        Log::Warning("Task '{}' not started: its owner is being destroyed", name);
        root.destroy();
        return nullptr;
    }
    auto ctx = std::make_shared<TaskContext>();
    ctx->id = Q().nextTask++;
    ctx->hasOwner = owner != nullptr;
    ctx->owner = owner ? owner->Id() : ObjectId{};
    ctx->root = root;
    ctx->rootPromise = &promise;
    ctx->name = std::string(name);
    promise.context = ctx;
    WorldAccess::MarkOwner(owner);
    Q().tasks.push_back(ctx);
    Resume(ctx, root);
    return ctx;
}

}  // namespace Detail

bool TaskHandle::IsRunning() const {
    auto ctx = context_.lock();
    return ctx && !ctx->finished && !ctx->cancelled;
}

void TaskHandle::Cancel() {
    if (auto ctx = context_.lock()) {
        Kill(ctx);
    }
}

void TaskHandle::AddEndWaiter(const std::shared_ptr<TaskContext>& waiting, std::coroutine_handle<> h) {
    Waiter w = Detail::MakeWaiter(waiting, h);
    auto target = context_.lock();
    if (!target || target->finished) {
        Detail::ScheduleReady(std::move(w));
        return;
    }
    target->endWaiters.push_back({std::move(w.context), w.serial, w.handle});
}

void CancelTasks(const Object* owner) {
    if (owner) {
        Scheduler::EndOwnedBy({owner->Id()});
    }
}

size_t RunningTaskCount(const Object* owner) {
    size_t n = 0;
    for (const auto& ctx : Q().tasks) {
        if (!ctx->finished && !ctx->cancelled && (!owner || (ctx->hasOwner && ctx->owner == owner->Id()))) {
            ++n;
        }
    }
    return n;
}

// --- timed calls ---

namespace {

InvokeHandle AddInvoke(const Object* owner, double delaySeconds, double intervalSeconds,
                       std::function<void()> call, TimeBase base) {
    if (!call || (owner && !owner->IsAlive())) {
        return {};
    }
    TimerEntry e;
    e.due = Now(base) + std::max(0.0, delaySeconds);
    e.base = base;
    e.interval = intervalSeconds;
    e.owner = owner ? owner->Id() : ObjectId{};
    e.hasOwner = owner != nullptr;
    e.call = std::move(call);
    WorldAccess::MarkOwner(owner);
    return InvokeHandle(AddTimer(std::move(e)));
}

}  // namespace

InvokeHandle Invoke(const Object* owner, double delaySeconds, std::function<void()> call, TimeBase base) {
    return AddInvoke(owner, delaySeconds, -1, std::move(call), base);
}

InvokeHandle InvokeRepeating(const Object* owner, double delaySeconds, double intervalSeconds,
                             std::function<void()> call, TimeBase base) {
    return AddInvoke(owner, delaySeconds, std::max(0.0, intervalSeconds), std::move(call), base);
}

bool InvokeHandle::IsPending() const {
    return id_ != 0 && Q().timers.count(id_) != 0;
}

void InvokeHandle::Cancel() {
    if (id_ != 0) {
        Q().timers.erase(id_);
    }
}

void CancelInvokes(const Object* owner) {
    if (!owner) {
        return;
    }
    ObjectId id = owner->Id();
    std::erase_if(Q().timers, [id](const auto& kv) { return kv.second.hasOwner && kv.second.owner == id; });
}

bool IsInvoking(const Object* owner) {
    if (!owner) {
        return false;
    }
    ObjectId id = owner->Id();
    return std::any_of(Q().timers.begin(), Q().timers.end(),
                       [id](const auto& kv) { return kv.second.hasOwner && kv.second.owner == id; });
}

// --- frame phases ---

namespace Scheduler {

void DrainReady() {
    constexpr int MAX_ROUNDS = 100000;
    for (int round = 0; round < MAX_ROUNDS && !Q().ready.empty(); ++round) {
        auto batch = std::move(Q().ready);
        Q().ready.clear();
        for (const auto& w : batch) {
            ResumeWaiter(w);
        }
    }
}

void RunTimedCalls() {
    SchedulerState& q = Q();
    uint64_t frame = WorldState::Frame();
    double scaled = Now(TimeBase::Scaled);
    double unscaled = Now(TimeBase::Unscaled);

    struct Due {
        double due;
        uint64_t seq;
        uint64_t id;
    };
    std::vector<Due> due;
    for (const auto& [id, e] : q.timers) {
        double now = e.base == TimeBase::Scaled ? scaled : unscaled;
        if (e.frame < frame && now + TIME_EPSILON >= e.due) {
            due.push_back({e.due, e.seq, id});
        }
    }
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });

    for (const Due& d : due) {
        auto it = q.timers.find(d.id);
        if (it == q.timers.end()) {
            continue;  // cancelled by an earlier call
        }
        TimerEntry& e = it->second;
        if (e.isTask) {
            Waiter w = std::move(e.waiter);
            q.timers.erase(it);
            ResumeWaiter(w);
            continue;
        }
        if (e.hasOwner && !Object::IsAliveId(e.owner)) {
            q.timers.erase(it);
            continue;
        }
        std::function<void()> call;
        if (e.interval >= 0) {
            e.due += e.interval;
            e.frame = frame;
            call = e.call;  // a copy: the call may cancel itself
        } else {
            call = std::move(e.call);
            q.timers.erase(it);
        }
        try {
            call();
        } catch (const std::exception& ex) {
            Log::Error("A timed call failed: {}", ex.what());
        } catch (...) {
            Log::Error("A timed call failed");
        }
    }

    auto conditions = std::move(q.conditions);
    q.conditions.clear();
    for (auto& c : conditions) {
        if (c.frame >= frame) {
            q.conditions.push_back(std::move(c));
            continue;
        }
        auto ctx = c.waiter.context.lock();
        if (!ctx || ctx->finished || ctx->serial != c.waiter.serial) {
            continue;
        }
        bool met = true;
        try {
            met = c.check();
        } catch (const std::exception& ex) {
            Log::Error("A WaitUntil condition failed: {}", ex.what());
        } catch (...) {
            Log::Error("A WaitUntil condition failed");
        }
        if (met) {
            ResumeWaiter(c.waiter);
        } else {
            q.conditions.push_back(std::move(c));
        }
    }
}

void RunEndOfFrame() {
    uint64_t frame = WorldState::Frame();
    auto waiting = std::move(Q().endOfFrame);
    Q().endOfFrame.clear();
    std::vector<Waiter> now;
    for (auto& w : waiting) {
        if (w.frame <= frame) {
            now.push_back(std::move(w.waiter));
        } else {
            Q().endOfFrame.push_back(std::move(w));
        }
    }
    for (const auto& w : now) {
        ResumeWaiter(w);
    }
}

void EndOwnedBy(const OwnerSet& owners) {
    if (owners.empty()) {
        return;
    }
    std::erase_if(Q().timers, [&owners](const auto& kv) {
        return kv.second.hasOwner && owners.contains(kv.second.owner);
    });
    std::vector<std::shared_ptr<TaskContext>> doomed;
    for (const auto& ctx : Q().tasks) {
        if (ctx->hasOwner && owners.contains(ctx->owner)) {
            doomed.push_back(ctx);
        }
    }
    for (const auto& ctx : doomed) {
        Kill(ctx);
    }
}

void Reset() {
    for (int round = 0; round < 100 && !Q().tasks.empty(); ++round) {
        auto tasks = Q().tasks;
        for (const auto& ctx : tasks) {
            ctx->running = false;
            Kill(ctx);
        }
    }
    Q().tasks.clear();
    Q().timers.clear();
    Q().ready.clear();
    Q().endOfFrame.clear();
    Q().conditions.clear();
}

}  // namespace Scheduler

}  // namespace Orvanta::Engine
