// Timed calls and task resumption: one queue of due times shared by Invoke and the task awaitables, the
// ready queue of tasks whose future was settled, the end-of-frame waiters and the WaitUntil conditions.

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/Task.h"
#include "engine/Timers.h"
#include "engine/WorldState.h"
#include "json/Log.h"

namespace Orvanta::Engine {

namespace {

using Detail::TaskContext;
using Detail::Waiter;

// One entry serves both kinds of wait: isTask tells whether waiter or call is filled in.
struct TimerEntry {
    // Breaks ties between entries due at the same time, so they run in the order they were
    // scheduled.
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
    // The timed calls of each owner, so that ending an owner's work touches only that work.
    std::unordered_map<ObjectId, std::unordered_set<uint64_t>, ObjectIdHash> timersByOwner;
    // Starts at 1 because 0 stands for "no timer" in InvokeHandle and in a task's delayTimer.
    uint64_t nextId = 1;
    uint64_t nextSeq = 1;
    std::vector<Waiter> ready;
    std::vector<FrameWaiter> endOfFrame;
    std::vector<Condition> conditions;
    std::vector<Condition> checking;  // the conditions RunTimedCalls is checking, storage kept
    std::map<uint64_t, std::shared_ptr<TaskContext>> tasks;  // by id, which is start order
    std::unordered_map<ObjectId, std::set<uint64_t>, ObjectIdHash> tasksByOwner;
    uint64_t nextTask = 1;
};

// The state is allocated on first use and never deleted, so it can still be reached while other
// static objects are destroyed at exit.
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
    // Must come before the entry is moved into the map below. Task entries are added without an
    // owner, so this index lists timed calls only.
    if (entry.hasOwner) {
        Q().timersByOwner[entry.owner].insert(id);
    }
    Q().timers.emplace(id, std::move(entry));
    return id;
}

void EraseTimer(std::unordered_map<uint64_t, TimerEntry>::iterator it) {
    SchedulerState& q = Q();
    if (it->second.hasOwner) {
        if (auto owned = q.timersByOwner.find(it->second.owner); owned != q.timersByOwner.end()) {
            owned->second.erase(it->first);
            // An empty set has to go, because IsInvoking only tests whether the owner has a key
            // here.
            if (owned->second.empty()) {
                q.timersByOwner.erase(owned);
            }
        }
    }
    q.timers.erase(it);
}

void EraseTimer(uint64_t id) {
    if (auto it = Q().timers.find(id); it != Q().timers.end()) {
        EraseTimer(it);
    }
}

// Removes every timed call of `owner`.
void EraseTimersOf(ObjectId owner) {
    SchedulerState& q = Q();
    auto owned = q.timersByOwner.find(owner);
    if (owned == q.timersByOwner.end()) {
        return;
    }
    // The ids are taken out and the owner's key dropped first, so the index is already up to date
    // while the stored callables are destroyed.
    std::unordered_set<uint64_t> ids = std::move(owned->second);
    q.timersByOwner.erase(owned);
    for (uint64_t id : ids) {
        q.timers.erase(id);
    }
}

void LogTaskError(const TaskContext& ctx, std::exception_ptr error) {
    std::string name = ctx.name.empty() ? "#" + std::to_string(ctx.id) : "'" + ctx.name + "'";
    // Rethrowing is how the message inside an exception_ptr is reached. An unnamed task with id 7
    // is logged as "#7".
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        Log::Error("Task {} failed: {}", name, e.what());
    } catch (...) {
        Log::Error("Task {} failed with an unknown exception", name);
    }
}

// Takes an ending task off the lists, with the delay it may still be waiting on.
void Unlist(const std::shared_ptr<TaskContext>& ctx) {
    SchedulerState& q = Q();
    q.tasks.erase(ctx->id);
    if (ctx->hasOwner) {
        if (auto owned = q.tasksByOwner.find(ctx->owner); owned != q.tasksByOwner.end()) {
            owned->second.erase(ctx->id);
            if (owned->second.empty()) {
                q.tasksByOwner.erase(owned);
            }
        }
    }
    // The id is zeroed as it is read, and the timer is removed so that no entry is left for a task
    // that has ended.
    if (uint64_t timer = std::exchange(ctx->delayTimer, 0); timer != 0) {
        EraseTimer(timer);
    }
}

// Waiting tasks are queued, not resumed here, so they run from DrainReady and not inside the code
// that ended this task. Taking the list out first means each waiter is told once.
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
    // Set before the running test: a coroutine cannot be destroyed while it executes, so for a
    // running task only this flag is left behind, and Resume calls Kill again once the task
    // suspends.
    ctx->cancelled = true;
    if (ctx->running) {
        return;
    }
    // Set before the frames are destroyed, so a destructor in them that cancels this same task
    // returns at the top.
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
    // The exception is copied out before the root is destroyed, because the promise lives inside
    // the coroutine frame.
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
    // Makes every waiter taken before this resumption stale. A waiter holding serial 3 is ignored
    // once the task has moved on to 4, so one suspension cannot be resumed twice.
    ++ctx->serial;
    handle.resume();
    ctx->running = false;
    // The root is tested, not the handle just resumed, because the two can differ and only the
    // root's end finishes the task. A task that was cancelled but still ran to its end takes this
    // branch, not Kill.
    if (ctx->root && ctx->root.done()) {
        Finish(ctx);
    } else if (ctx->cancelled) {
        Kill(ctx);
    }
}

// The context is held weakly, so a waiter neither keeps an ended task alive nor resumes one that
// is gone.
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
        // An empty waiter locks to no context, so ResumeWaiter drops it quietly if it is queued.
        return {};
    }
    return {context, context->serial, handle};
}

void ScheduleReady(Waiter waiter) {
    Q().ready.push_back(std::move(waiter));
}

void ScheduleDelay(Waiter waiter, double seconds, TimeBase base) {
    // Locked before the waiter is moved into the entry; the context is needed afterwards to store
    // the timer id that Unlist erases.
    std::shared_ptr<TaskContext> ctx = waiter.context.lock();
    TimerEntry e;
    // A negative delay counts as zero. Even then the task waits for a later frame, since
    // RunTimedCalls skips entries made in the current one.
    e.due = Now(base) + std::max(0.0, seconds);
    e.base = base;
    e.waiter = std::move(waiter);
    e.isTask = true;
    uint64_t id = AddTimer(std::move(e));
    if (ctx) {
        ctx->delayTimer = id;
    }
}

void ScheduleNextFrame(Waiter waiter) {
    // Due at once, but held back by the frame check: scheduled in frame 10, it can resume in frame
    // 11 at the earliest.
    ScheduleDelay(std::move(waiter), 0, TimeBase::Unscaled);
}

void ScheduleEndOfFrame(Waiter waiter) {
    Phase p = WorldState::CurrentPhase();
    // In these phases the end of the current frame is still ahead. Asked for during Update of
    // frame 10 the wait ends in frame 10; asked for in a phase not listed, it is set for frame 11.
    bool before = p == Phase::Input || p == Phase::HttpCompletions || p == Phase::TimedCalls ||
                  p == Phase::Tweens || p == Phase::Update;
    uint64_t frame = WorldState::Frame() + (before ? 0 : 1);
    Q().endOfFrame.push_back({std::move(waiter), frame});
}

void ScheduleWaitUntil(Waiter waiter, std::function<bool()> condition) {
    Q().conditions.push_back({std::move(waiter), std::move(condition), WorldState::Frame()});
}

// Takes charge of the coroutine: it is destroyed here when the owner is going away, and otherwise
// by Kill or Finish.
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
    // The promise needs its context before the first resumption, because the body may await
    // something straight away.
    promise.context = ctx;
    WorldAccess::MarkOwner(owner);
    // Listed before it runs, since the body can finish inside Resume. Finish would then unlist it,
    // and adding it afterwards would leave an ended task in the lists.
    Q().tasks.emplace(ctx->id, ctx);
    if (ctx->hasOwner) {
        Q().tasksByOwner[ctx->owner].insert(ctx->id);
    }
    // Runs the task up to its first suspension, so the context returned may already be finished.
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
    // A task that has ended will notify nobody again, so the waiting task goes straight to the
    // ready queue.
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
    SchedulerState& q = Q();
    // A task cancelled during its own resumption is still listed until it suspends, but no longer
    // counts.
    auto running = [](const TaskContext& ctx) { return !ctx.finished && !ctx.cancelled; };
    size_t n = 0;
    if (!owner) {
        for (const auto& [id, ctx] : q.tasks) {
            n += running(*ctx) ? 1 : 0;
        }
        return n;
    }
    if (auto owned = q.tasksByOwner.find(owner->Id()); owned != q.tasksByOwner.end()) {
        for (uint64_t id : owned->second) {
            // Relies on StartRoot and Unlist changing both task lists together; at() would throw
            // on an id found only under the owner.
            n += running(*q.tasks.at(id)) ? 1 : 0;
        }
    }
    return n;
}

// --- timed calls ---

namespace {

InvokeHandle AddInvoke(const Object* owner, double delaySeconds, double intervalSeconds,
                       std::function<void()> call, TimeBase base) {
    // An empty call or an owner being destroyed yields a default handle, and nothing is queued.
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
    // An interval of -1 marks a one-time call, as RunTimedCalls repeats entries whose interval is
    // 0 or more.
    return AddInvoke(owner, delaySeconds, -1, std::move(call), base);
}

InvokeHandle InvokeRepeating(const Object* owner, double delaySeconds, double intervalSeconds,
                             std::function<void()> call, TimeBase base) {
    // Clamped so that a negative interval is not mistaken for the one-time marker; with 0 the call
    // runs once per frame.
    return AddInvoke(owner, delaySeconds, std::max(0.0, intervalSeconds), std::move(call), base);
}

bool InvokeHandle::IsPending() const {
    return id_ != 0 && Q().timers.count(id_) != 0;
}

void InvokeHandle::Cancel() {
    if (id_ != 0) {
        EraseTimer(id_);
    }
}

void CancelInvokes(const Object* owner) {
    if (owner) {
        EraseTimersOf(owner->Id());
    }
}

bool IsInvoking(const Object* owner) {
    return owner && Q().timersByOwner.contains(owner->Id());
}

// --- frame phases ---

namespace Scheduler {

void DrainReady() {
    constexpr int MAX_ROUNDS = 100000;
    // Each round takes the whole queue, since a resumed task may queue more, which then run in the
    // next round. The cap ends an endless chain of tasks waking each other; what is left stays
    // queued for the next call.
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
    // Due entries are collected first, because the calls may add or erase timers and so disturb a
    // walk over the map.
    std::vector<Due> due;
    for (const auto& [id, e] : q.timers) {
        double now = e.base == TimeBase::Scaled ? scaled : unscaled;
        if (e.frame < frame && now + TIME_EPSILON >= e.due) {
            due.push_back({e.due, e.seq, id});
        }
    }
    // Runs by due time, not by insertion: entries due at 1.0 (seq 5), 0.5 (seq 9) and 1.0 (seq 2)
    // run as seq 9, 2, 5.
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });

    for (const Due& d : due) {
        auto it = q.timers.find(d.id);
        if (it == q.timers.end()) {
            continue;  // cancelled by an earlier call
        }
        TimerEntry& e = it->second;
        if (e.isTask) {
            // The entry is removed before the task resumes, since the task may start its next
            // delay at once and put a new id in delayTimer.
            Waiter w = std::move(e.waiter);
            q.timers.erase(it);
            if (auto ctx = w.context.lock(); ctx && ctx->delayTimer == d.id) {
                ctx->delayTimer = 0;
            }
            ResumeWaiter(w);
            continue;
        }
        if (e.hasOwner && !Object::IsAliveId(e.owner)) {
            EraseTimer(it);
            continue;
        }
        std::function<void()> call;
        if (e.interval >= 0) {
            // Counted from the previous due time, not from now, so late frames cause no drift: due
            // at 2.0 with interval 0.5 and run at 2.1, it is next due at 2.5. After a long gap it
            // catches up with one run per frame.
            e.due += e.interval;
            e.frame = frame;
            call = e.call;  // a copy: the call may cancel itself
        } else {
            call = std::move(e.call);
            // Gone before it runs, so during a one-time call its handle is no longer pending. The
            // reference e must not be used after this.
            EraseTimer(it);
        }
        try {
            call();
        } catch (const std::exception& ex) {
            Log::Error("A timed call failed: {}", ex.what());
        } catch (...) {
            Log::Error("A timed call failed");
        }
    }

    auto& conditions = q.checking;
    // Checks may register new conditions, which land in q.conditions and not in the vector being
    // walked.
    std::swap(conditions, q.conditions);
    q.conditions.clear();
    for (auto& c : conditions) {
        if (c.frame >= frame) {
            q.conditions.push_back(std::move(c));
            continue;
        }
        auto ctx = c.waiter.context.lock();
        // Dropped without running the check when the task has ended or has been resumed since it
        // began this wait.
        if (!ctx || ctx->finished || ctx->serial != c.waiter.serial) {
            continue;
        }
        // Stays true when the check throws, so a failing condition ends the wait instead of being
        // logged again every frame.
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
    // Clearing keeps the capacity, which the next swap hands back for collecting conditions.
    conditions.clear();
}

void RunEndOfFrame() {
    uint64_t frame = WorldState::Frame();
    auto waiting = std::move(Q().endOfFrame);
    Q().endOfFrame.clear();
    // Sorted out before anything resumes, because a resumed task may add itself to endOfFrame
    // again.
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
    SchedulerState& q = Q();
    // Collected as shared pointers, because Kill takes each task out of the very sets being read
    // here.
    std::vector<std::shared_ptr<TaskContext>> doomed;
    for (ObjectId owner : owners) {
        EraseTimersOf(owner);
        if (auto owned = q.tasksByOwner.find(owner); owned != q.tasksByOwner.end()) {
            for (uint64_t id : owned->second) {
                doomed.push_back(q.tasks.at(id));
            }
        }
    }
    // In start order: ending a task frees its frames and wakes the tasks waiting for it.
    std::sort(doomed.begin(), doomed.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    for (const auto& ctx : doomed) {
        Kill(ctx);
    }
}

size_t PendingTimerCount() {
    return Q().timers.size();
}

void Reset() {
    // Destroying a task's frames can start further tasks, so the list is taken again until it is
    // empty, for at most 100 rounds.
    for (int round = 0; round < 100 && !Q().tasks.empty(); ++round) {
        std::vector<std::shared_ptr<TaskContext>> tasks;
        tasks.reserve(Q().tasks.size());
        for (const auto& [id, ctx] : Q().tasks) {
            tasks.push_back(ctx);
        }
        for (const auto& ctx : tasks) {
            ctx->running = false;
            Kill(ctx);
        }
    }
    // Also discards the waiters that the kills above have just queued. The id counters keep
    // counting, so an old InvokeHandle cannot match a timer created after the reset.
    Q().tasks.clear();
    Q().tasksByOwner.clear();
    Q().timers.clear();
    Q().timersByOwner.clear();
    Q().ready.clear();
    Q().endOfFrame.clear();
    Q().conditions.clear();
}

}  // namespace Scheduler

}  // namespace Orvanta::Engine
