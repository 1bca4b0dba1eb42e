/*
 * Runs coroutine tasks on the fixed-step clock and checks in which frame each await resumes and
 * what ends a task early. StartTask ties a coroutine to an owner and runs it up to its first
 * suspension; after that World's frames resume it until it finishes, fails or is cancelled.
 * Destroying the owner, CancelTasks and the handle's Cancel end it and free its coroutine frame
 * together with a child it awaits. Tests write to a journal, often with the frame number, and the
 * expected numbers follow from 60 frames per second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Task.h"
#include "engine/Tween.h"
#include "engine/WorldState.h"
#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

using ::testing::ElementsAre;
using Testing::EngineTest;

class TaskTest : public EngineTest {
protected:
    using Journal = std::vector<std::string>;
    // Stamps an entry with the current frame, as in "start@0", so that one comparison checks both
    // order and timing.
    static void Note(Journal* j, const std::string& what) {
        j->push_back(what + "@" + std::to_string(World::GetClock().FrameCount()));
    }
};

// Suspends once before returning, so awaiting it costs the caller exactly one frame.
Task<int> Twice(int value) {
    co_await NextFrame();
    co_return value * 2;
}

// Throws only after a suspension, so the exception arises while a frame resumes the task and not
// inside StartTask.
Task<void> Failing() {
    co_await NextFrame();
    throw std::runtime_error("no network");
}

TEST_F(TaskTest, AwaitsResumeInTheRightFrameInOrder) {
    auto& j = journal;
    SceneObject* owner = World::CreateObject("Owner");
    // The journal comes in as a parameter because parameters are copied into the coroutine frame,
    // while captures would stay in the lambda object.
    auto flow = [](Journal* out) -> Task<void> {
        Note(out, "start");
        co_await NextFrame();
        Note(out, "next frame");
        co_await Delay(0.5);
        Note(out, "after 0.5 s");
        int v = co_await Twice(21);
        Note(out, "child " + std::to_string(v));
        co_await Delay(0);
        Note(out, "delay 0");
        co_await EndOfFrame();
        Note(out, "end of frame");
        co_await EndOfFrame();
        Note(out, "end of next frame");
    };
    auto other = [](Journal* out) -> Task<void> {
        co_await Delay(0.5);
        Note(out, "other after 0.5 s");
    };
    TaskHandle h = StartTask(owner, flow(&j));
    StartTask(owner, other(&j));
    EXPECT_THAT(j, ElementsAre("start@0")) << "a started task runs at once up to its first suspension";
    World::RunFor(1.0);
    // Half a second is 30 frames. The other task waits from frame 0 and resumes at 30; this one
    // waits from frame 1 and resumes at 31. Twice takes one frame and Delay(0) another, giving 32
    // and 33. The first EndOfFrame still falls in frame 33, but the second is awaited at the end
    // of that frame and so moves to 34.
    EXPECT_THAT(j, ElementsAre("start@0", "next frame@1", "other after 0.5 s@30", "after 0.5 s@31",
                               "child 42@32", "delay 0@33", "end of frame@33", "end of next frame@34"));
    EXPECT_FALSE(h.IsRunning());
}

// Counts its own destruction, so a test can see that a cancelled task's frame is freed.
struct Guard {
    int* destroyed;
    explicit Guard(int* d) : destroyed(d) {}
    // Copying is ruled out so that one coroutine frame counts as exactly one destruction.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { ++*destroyed; }
};

TEST_F(TaskTest, DestroyingOrCancellingOnTheOwnerEndsTheTaskAndItsInlineChildren) {
    int resumed = 0;
    int freed = 0;
    auto child = [](int* resumes, int* frees) -> Task<void> {
        Guard g(frees);
        co_await Delay(1.0);
        ++*resumes;
    };
    // Awaits the child inline, so each started parent holds two coroutine frames and two guards.
    // The child lambda is captured by value, and that capture lives in the parent lambda, which
    // outlasts the tasks.
    auto parent = [child](int* resumes, int* frees) -> Task<void> {
        Guard g(frees);
        co_await child(resumes, frees);
        ++*resumes;
    };
    SceneObject* a = World::CreateObject("A");
    SceneObject* b = a->CreateChild("B");
    class Plain : public Cloneable<Plain> {};
    auto* component = b->AddComponent<Plain>();
    TaskHandle onA = StartTask(a, parent(&resumed, &freed));
    TaskHandle onComponent = StartTask(component, parent(&resumed, &freed));
    SceneObject* c = World::CreateObject("C");
    TaskHandle onC = StartTask(c, parent(&resumed, &freed));
    // Three and not six, because a child awaited inline is no task of its own. A null owner counts
    // the tasks of all owners.
    EXPECT_EQ(RunningTaskCount(nullptr), 3u);

    World::Destroy(a);  // at the call, not at the end of the frame: the component's task ends too
    EXPECT_FALSE(onA.IsRunning());
    EXPECT_FALSE(onComponent.IsRunning());
    // Two tasks ended, one on A and one on the component of its child B, with two coroutine frames
    // each. Cancelling the task on C below adds the last two, for 6.
    EXPECT_EQ(freed, 4) << "the frames of both tasks and of their children are gone";
    CancelTasks(c);
    EXPECT_FALSE(onC.IsRunning());
    EXPECT_EQ(freed, 6);
    {
        Log::Capture log;
        // No frame has run since Destroy, so A is flagged but not yet freed and can still be
        // passed as an owner.
        EXPECT_FALSE(StartTask(a, parent(&resumed, &freed)).IsRunning())
            << "no task for an owner being destroyed";
        EXPECT_EQ(freed, 6) << "never started: the coroutine body did not run";
    }
    // Runs well past the 1 second delay, so a task that had survived would have resumed and raised
    // the count.
    World::RunFor(2.0);
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(RunningTaskCount(nullptr), 0u);
}

TEST_F(TaskTest, ATaskThatDestroysItsOwnOwnerEndsAtItsNextSuspension) {
    int steps = 0;
    SceneObject* owner = World::CreateObject("Owner");
    auto selfDestroy = [](SceneObject* self, int* count) -> Task<void> {
        co_await NextFrame();
        World::Destroy(self);
        ++*count;  // still running: the frame is not freed under its own feet
        co_await NextFrame();
        ++*count;
    };
    TaskHandle h = StartTask(owner, selfDestroy(owner, &steps));
    // Three frames would be enough for the second increment too, if the task were still resumed
    // after frame 1.
    World::RunFrames(3);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(TaskTest, AnEndedTaskTakesTheDelayItWaitsOnWithIt) {
    // Otherwise every frame and every Destroy would keep walking entries of dead tasks until they fall due.
    auto waitLong = [](const Object* self, bool cancelSelf) -> Task<void> {
        co_await NextFrame();
        if (cancelSelf) {
            CancelTasks(self);
        }
        co_await Delay(600.0);
    };
    // The first three ways end the task from outside while it waits on its delay. In the last one
    // the task cancels itself while running and reaches the delay only afterwards.
    enum class End { DestroyOwner, CancelTasks, CancelHandle, CancelsItself };
    for (End end : {End::DestroyOwner, End::CancelTasks, End::CancelHandle, End::CancelsItself}) {
        SCOPED_TRACE(static_cast<int>(end));
        // Clears the keeper and its delay from the previous way of ending, since the counts below
        // expect exactly one of each.
        World::Reset();
        // The keeper is the control: its task and its 600 second delay must survive while the
        // others go.
        SceneObject* keeper = World::CreateObject("Keeper");
        StartTask(keeper, waitLong(keeper, false));
        // Several rounds show that nothing builds up. If the delays stayed behind, 21 timers would
        // be pending after the first round and not 1.
        for (int round = 0; round < 3; ++round) {
            std::vector<SceneObject*> owners;
            std::vector<TaskHandle> handles;
            for (int i = 0; i < 20; ++i) {
                owners.push_back(World::CreateObject("Owner"));
                handles.push_back(
                    StartTask(owners.back(), waitLong(owners.back(), end == End::CancelsItself)));
            }
            World::Tick();  // each one now waits on its long delay (or has cancelled itself)
            for (size_t i = 0; i < owners.size(); ++i) {
                if (end == End::DestroyOwner) {
                    World::Destroy(owners[i]);
                } else if (end == End::CancelTasks) {
                    CancelTasks(owners[i]);
                } else if (end == End::CancelHandle) {
                    handles[i].Cancel();
                }
                // Holds for a self-cancelled task as well, which needs no branch above because it
                // already ended during the Tick.
                EXPECT_FALSE(handles[i].IsRunning());
            }
            EXPECT_EQ(Scheduler::PendingTimerCount(), 1u) << "only the keeper's delay is left";
            // Lets the destroyed owners be freed before the next round creates new ones.
            World::Tick();
        }
        EXPECT_EQ(RunningTaskCount(nullptr), 1u);
    }
}

TEST_F(TaskTest, FuturesResumeTheirAwaitersWithTheValueOrTheError) {
    SceneObject* owner = World::CreateObject("Owner");
    Promise<std::string> answer;
    Promise<void> signal;
    Promise<int> failed;
    auto& j = journal;
    auto waitAnswer = [](Future<std::string> f, std::vector<std::string>* out) -> Task<void> {
        std::string body = co_await f;
        out->push_back("answer " + body + "@" + std::to_string(World::GetClock().FrameCount()));
    };
    auto waitSignal = [](Future<void> f, std::vector<std::string>* out) -> Task<void> {
        co_await f;
        out->push_back("signal");
    };
    auto waitFailed = [](Future<int> f, std::vector<std::string>* out) -> Task<void> {
        try {
            co_await f;
        } catch (const TaskError& e) {
            out->push_back(std::string("error ") + e.what());
        }
    };
    StartTask(owner, waitAnswer(answer.GetFuture(), &j));
    StartTask(owner, waitAnswer(answer.GetFuture(), &j));  // two awaiters of one future
    StartTask(owner, waitSignal(signal.GetFuture(), &j));
    StartTask(owner, waitFailed(failed.GetFuture(), &j));
    // Two frames pass with nothing settled, so the Tick that resolves the answer is frame 3.
    World::RunFrames(2);
    EXPECT_TRUE(j.empty());

    // Resolved from an HTTP completion: the awaiters resume in the same frame, after that phase.
    World::SetPhaseHook(Phase::HttpCompletions, [&] {
        answer.Resolve(std::string("ok"));
        answer.Resolve(std::string("ignored"));  // the first settlement wins
    });
    World::Tick();
    // An empty function removes the hook, which holds references to locals of this test.
    World::SetPhaseHook(Phase::HttpCompletions, {});
    signal.Resolve();
    failed.Reject("status 500");
    World::Tick();
    // Both awaiters of the one future get the value "ok"; the second Resolve changes nothing. The
    // rejection arrives as a TaskError carrying its message.
    EXPECT_THAT(j, ElementsAre("answer ok@3", "answer ok@3", "signal", "error status 500"));

    // An already settled future does not suspend; OnSettled calls at once then.
    bool called = false;
    answer.GetFuture().OnSettled(owner, [&](const Future<std::string>& f) { called = f.Value() == "ok"; });
    EXPECT_TRUE(called);

    // A callback waiting on a promise that is dropped unsettled is freed with it (the leak checker sees it).
    {
        Promise<int>().GetFuture().OnSettled(owner, [](const Future<int>&) {});
    }
    // A failing callback is logged; the others still run.
    Promise<void> shared;
    // Can only reach 1 if the exception from the callback registered first does not stop the
    // second one.
    int later = 0;
    shared.GetFuture().OnSettled(nullptr,
                                 [](const Future<void>&) { throw std::runtime_error("bad handler"); });
    shared.GetFuture().OnSettled(nullptr, [&](const Future<void>&) { ++later; });
    Log::Capture log;
    shared.Resolve();
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "bad handler"));
}

TEST_F(TaskTest, ExceptionsReachTheAwaiterOrAreLogged) {
    SceneObject* owner = World::CreateObject("Owner");
    std::string caught;
    auto catching = [](std::string* out) -> Task<void> {
        try {
            co_await Failing();
        } catch (const std::exception& e) {
            *out = e.what();
        }
    };
    Log::Capture log;
    StartTask(owner, catching(&caught));
    // The third argument names the task, and the error log quotes that name. Nobody awaits this
    // one, so logging is the only way its exception shows up.
    StartTask(owner, Failing(), "upload");
    World::RunFrames(2);
    EXPECT_EQ(caught, "no network");
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Task 'upload' failed: no network"));
}

TEST_F(TaskTest, AwaitingAStartedTaskATweenAndACondition) {
    SceneObject* owner = World::CreateObject("Owner");
    auto& j = journal;
    bool flag = false;
    float alpha = 0;
    auto slow = []() -> Task<void> { co_await Delay(0.25); };
    TaskHandle background = StartTask(owner, slow());
    Tween fade = Tween::To<float>(
        owner, [&] { return alpha; }, [&](float a) { alpha = a; }, 1.0f, 0.5);
    // The captures are references held in the lambda object and not in the coroutine frame, so
    // waiter has to outlive the task. It does, as the last await resumes before the test returns.
    auto waiter = [&](TaskHandle bg, Tween tw) -> Task<void> {
        co_await bg;
        j.push_back("task ended@" + std::to_string(Frame()));
        co_await tw;
        j.push_back("tween ended@" + std::to_string(Frame()) + " alpha " + std::to_string(alpha));
        co_await WaitUntil([&] { return flag; });
        j.push_back("flag@" + std::to_string(Frame()));
    };
    StartTask(owner, waiter(background, fade));
    // Runs through frame 30, where the tween ends. The Tick after it is frame 31 with the flag
    // still false, so the condition is first met in frame 32.
    World::RunFor(0.5);
    World::Tick();
    flag = true;
    World::Tick();
    // The task's 0.25 s is 15 frames and the tween's 0.5 s is 30. The tween runs from frame 0, not
    // from when it is awaited, so it ends at 30 and not at 45.
    EXPECT_THAT(j, ElementsAre("task ended@15", "tween ended@30 alpha 1.000000", "flag@32"));
}

TEST_F(TaskTest, AKilledTweenReleasesItsAwaiterAndEndOfFrameFromUpdateIsTheSameFrame) {
    class Waiting : public Cloneable<Waiting> {
    public:
        std::vector<std::string>* out = nullptr;
        // Uses members after its suspension, so the component must still exist then; making the
        // component the owner ends the task with it.
        Task<void> AfterUpdate() {
            co_await EndOfFrame();
            out->push_back("end of frame@" + std::to_string(World::GetClock().FrameCount()));
        }

    protected:
        void Update() override {
            // Starts the task once only, in the middle of frame 2, whose end is still to come.
            if (World::GetClock().FrameCount() == 2) {
                StartTask(this, AfterUpdate());
            }
        }
    };
    auto* w = World::CreateObject("W")->AddComponent<Waiting>();
    w->out = &journal;
    float x = 0;
    Tween t = Tween::To<float>(
        w, [&] { return x; }, [&](float v) { x = v; }, 1.0f, 10.0);
    auto waitTween = [](Tween tween, std::vector<std::string>* out) -> Task<void> {
        co_await tween;
        out->push_back("tween over@" + std::to_string(World::GetClock().FrameCount()));
    };
    StartTask(w, waitTween(t, &journal));
    World::RunFrames(3);
    // The tween would need 600 frames to finish, so only the Kill can release its awaiter, which
    // resumes in the next frame, 4.
    t.Kill();
    World::Tick();
    EXPECT_THAT(journal, ElementsAre("end of frame@2", "tween over@4"));
}

TEST_F(TaskTest, UnscaledDelaysIgnoreTheTimeScale) {
    SceneObject* owner = World::CreateObject("Owner");
    int done = 0;
    auto wait = [](int* count, bool unscaled) -> Task<void> {
        co_await (unscaled ? DelayUnscaled(0.5) : Delay(0.5));
        ++*count;
    };
    World::GetClock().SetTimeScale(0.5);
    StartTask(owner, wait(&done, true));
    StartTask(owner, wait(&done, false));
    World::RunFor(0.5);
    // At half speed the first 0.5 s of running advances scaled time by only 0.25 s, so just the
    // unscaled delay is over. The second 0.5 s completes the scaled one.
    EXPECT_EQ(done, 1);
    World::RunFor(0.5);
    EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace Orvanta::Engine
