/*
 * Checks the world's frame loop and the lifetime of what lives in it. Hooks, components, timed
 * calls, tweens and tasks write to a shared journal, and the tests compare its exact order after
 * one or more ticks. Much of it turns on deferred destruction: Destroy flags an object and ends
 * its work at once, while the memory is freed only in the destruction phase of the frame. Journals
 * are often cleared after the setup, so that only the frames under test are left in them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Task.h"
#include "engine/Timers.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

using ::testing::ElementsAre;
using Testing::EngineTest;
using Testing::Recorder;

class WorldTest : public EngineTest {};

// Notes the phase in which it runs its Update.
class PhaseProbe : public Cloneable<PhaseProbe> {
public:
    explicit PhaseProbe(std::vector<std::string>* journal) : journal_(journal) {}
    std::vector<std::string>* journal_;

protected:
    void Update() override { journal_->push_back("update"); }
    void OnDestroy() override { journal_->push_back("destroyed"); }
};

TEST_F(WorldTest, OneFrameRunsThePhasesInOrder) {
    // The hooks are added in a different order from the one they run in, so the order seen below
    // comes from the phases and not from registration.
    for (Phase p : {Phase::Render, Phase::Input, Phase::HttpCompletions, Phase::TimedCalls, Phase::Tweens,
                    Phase::Update, Phase::EndOfFrame, Phase::Destruction}) {
        World::AddPhaseHook(p, [this, p] {
            journal.push_back(std::string("hook ") + PhaseName(p));
            EXPECT_EQ(World::CurrentPhase(), p);
        });
    }
    SceneObject* a = World::CreateObject("A");
    // A is flagged before its first frame, so its probe gets no update and appears in the journal
    // only when it is destroyed.
    a->AddComponent<PhaseProbe>(&journal);
    Invoke(a, 0, [&] { journal.push_back("timed call of a destroyed owner"); });
    World::Destroy(a);  // flagged now: its timed call ends at once, the object lives to the frame's end
    EXPECT_TRUE(a->IsPendingDestroy());

    SceneObject* b = World::CreateObject("B");
    b->AddComponent<PhaseProbe>(&journal);
    Invoke(b, 0, [&] { journal.push_back("timed call"); });
    bool stepped = false;
    Tween::To<float>(
        b, [] { return 0.0f; },
        [&](float) {
            // The setter runs in every step; only its first call is noted.
            if (!stepped) {
                journal.push_back("tween step");
            }
            stepped = true;
        },
        1.0f, 1.0);
    // The journal comes in as a parameter and not as a capture: a coroutine keeps its parameters
    // in its own frame, while captures belong to the lambda object.
    auto task = [](std::vector<std::string>* j) -> Task<void> {
        co_await EndOfFrame();
        j->push_back("end of frame");
    };
    StartTask(b, task(&journal));
    World::Destroy(b->AddComponent<Recorder>(&journal, "R"));  // a component alone
    // Drops what the setup itself noted, so the list below holds just the one frame.
    journal.clear();

    World::Tick();
    // In each phase the hook comes before the phase's own work, as with the timed call, the tween
    // step and the update. Render comes last, after destruction, so it draws a world without the
    // objects freed in this frame.
    EXPECT_THAT(journal, ElementsAre("hook Input", "hook HttpCompletions", "hook TimedCalls", "timed call",
                                     "hook Tweens", "tween step", "hook Update", "update", "hook EndOfFrame",
                                     "end of frame", "hook Destruction", "destroyed", "R.OnDisable",
                                     "R.OnDestroy", "hook Render"));
    EXPECT_EQ(World::CurrentPhase(), Phase::None);
    EXPECT_EQ(World::RootCount(), 1u);
    // Only the probe is left: destroying a component takes it off its object and leaves the object
    // and its other components alone.
    EXPECT_EQ(b->ComponentCount(), 1u);
}

TEST_F(WorldTest, DestroyIsDeferredToTheEndOfTheFrameAndHandlesGoEmpty) {
    SceneObject* root = World::CreateObject("Root");
    SceneObject* child = root->CreateChild("Child");
    Handle<SceneObject> rootHandle(root);
    Handle<SceneObject> childHandle(child);

    // The base handle must follow the same object, so it goes empty together with the other two
    // when the child is freed.
    Handle<Object> asBase = Handle<SceneObject>(child);  // a handle converts to one of a base type
    EXPECT_EQ(asBase.Get(), child);

    World::Destroy(root);
    World::Destroy(root);  // twice is harmless
    // Get and IsAlive differ between the Destroy call and the end of the frame: Get still gives
    // the object, while IsAlive already says no.
    EXPECT_EQ(rootHandle.Get(), root) << "reachable until the end of the frame";
    EXPECT_FALSE(rootHandle.IsAlive());
    EXPECT_FALSE(childHandle.IsAlive()) << "the subtree goes with it";
    EXPECT_EQ(World::Find("Root"), nullptr) << "look-ups skip objects being destroyed";

    World::Tick();
    EXPECT_EQ(rootHandle.Get(), nullptr);
    EXPECT_EQ(childHandle.Get(), nullptr);
    EXPECT_EQ(asBase.Get(), nullptr);
    EXPECT_EQ(World::RootCount(), 0u);

    // A new object may reuse the slot; the old handle still reaches nothing.
    SceneObject* other = World::CreateObject("Other");
    // Whether or not the slot is reused, a handle stands for one object and not for a place in
    // memory, so the old one may not come back to life.
    EXPECT_EQ(Handle<SceneObject>(other).Get(), other);
    EXPECT_EQ(rootHandle.Get(), nullptr);
}

// Notes its name when destroyed: the frame of a task holding it is gone.
struct Farewell {
    std::vector<std::string>* journal;
    std::string name;
    Farewell(std::vector<std::string>* j, std::string n) : journal(j), name(std::move(n)) {}
    // Not copyable, so one task can note its name only once.
    Farewell(const Farewell&) = delete;
    Farewell& operator=(const Farewell&) = delete;
    ~Farewell() { journal->push_back(name); }
};

TEST_F(WorldTest, DestroyEndsTheSubtreesWorkInTheOrderItWasStarted) {
    auto& j = journal;
    // The Farewell is a local of the coroutine, so it is destroyed with the coroutine's frame. The
    // 60 s delay is never reached here, so a name in the journal means the task was ended from
    // outside.
    auto wait = [](std::vector<std::string>* out, std::string name) -> Task<void> {
        Farewell f(out, std::move(name));
        co_await Delay(60.0);
    };
    float sink = 0;
    // The completion future settles when the tween ends for whatever reason, which makes a killed
    // tween visible in the journal. The name is captured by value because the callback runs long
    // after this call.
    auto tween = [&](const Object* owner, const std::string& name) {
        Tween::To<float>(
            owner, [&] { return sink; }, [&](float v) { sink = v; }, 1.0f, 60.0)
            .Completion()
            .OnSettled(nullptr, [&j, name](const Future<void>&) { j.push_back(name); });
    };
    class Plain : public Cloneable<Plain> {};
    SceneObject* root = World::CreateObject("Root");
    SceneObject* first = root->CreateChild("First");
    auto* component = first->AddComponent<Plain>();
    SceneObject* second = root->CreateChild("Second");
    SceneObject* outside = World::CreateObject("Outside");

    // Starts are mixed across the tree, and between tasks and tweens, so that start order and tree
    // order differ: the first task belongs to the second child and the last to the first.
    StartTask(second, wait(&j, "task 1"));
    tween(component, "tween 1");
    StartTask(outside, wait(&j, "outside task"));
    StartTask(root, wait(&j, "task 2"));
    tween(outside, "outside tween");
    tween(root, "tween 2");
    StartTask(component, wait(&j, "task 3"));
    tween(second, "tween 3");
    StartTask(first, wait(&j, "task 4"));
    tween(first, "tween 4");
    World::Tick();

    World::Destroy(root);
    // All tasks of the subtree end before its tweens, each group in the order of starting. This
    // happens inside the Destroy call, before any further tick.
    EXPECT_THAT(
        j, ElementsAre("task 1", "task 2", "task 3", "task 4", "tween 1", "tween 2", "tween 3", "tween 4"));
    j.clear();
    World::Tick();
    EXPECT_TRUE(j.empty());
    // Work with an owner outside the subtree goes on; the count over all owners shows that its
    // tween is the only one left.
    EXPECT_EQ(RunningTaskCount(outside), 1u);
    EXPECT_EQ(Tween::RunningCount(outside), 1u);
    EXPECT_EQ(Tween::RunningCount(nullptr), 1u);
}

TEST_F(WorldTest, DestroyFromInsideUpdateNeverFreesWhileTheTreeIsWalked) {
    class Killer : public Cloneable<Killer> {
    public:
        Handle<SceneObject> victim;

    protected:
        void Update() override { World::Destroy(victim.Get()); }
    };
    SceneObject* a = World::CreateObject("A");
    SceneObject* b = World::CreateObject("B");
    // A was created first and so updates first. It flags B in the middle of the walk, with B's own
    // update still ahead in the same frame.
    a->AddComponent<Killer>()->victim = b;
    b->AddComponent<Recorder>(&journal, "B");
    World::Tick();
    // Every Start runs before the first Update of the frame; B was flagged before its Update, so it gets
    // none, and is freed at the end of the frame.
    EXPECT_THAT(journal, ElementsAre("B.Awake", "B.OnEnable", "B.Start", "B.OnDisable", "B.OnDestroy"));
    EXPECT_EQ(World::RootCount(), 1u);
}

TEST_F(WorldTest, ObjectsAndComponentsAddedDuringUpdateStartInTheNextFrame) {
    // Each generation spawns the next one as a sibling root, a child and a component, then leaves.
    class Spawner : public Cloneable<Spawner> {
    public:
        explicit Spawner(std::vector<std::string>* out) : out_(out) {}

    protected:
        void Update() override {
            out_->push_back("update " + GetSceneObject().Name());
            // Ends the chain: "s" and "s+" are shorter than three characters and spawn, while
            // "s++" only notes its update.
            if (GetSceneObject().Name().size() < 3) {
                std::string next = GetSceneObject().Name() + "+";
                World::CreateObject(next)->AddComponent<Spawner>(out_);
                // The child wakes and is enabled as soon as it is added. Its parent is destroyed
                // in the same update, so it gets no Start, only OnDisable and OnDestroy.
                GetSceneObject().CreateChild("child")->AddComponent<Recorder>(out_, "child of " + Name());
                World::Destroy(&GetSceneObject());
            }
        }

    private:
        std::vector<std::string>* out_;
    };
    World::CreateObject("s")->AddComponent<Spawner>(&journal);
    // One generation for each frame, so three frames give three updates; a spawned root that
    // updated in the frame of its creation would show up earlier.
    World::RunFrames(3);
    EXPECT_THAT(journal,
                ElementsAre("update s", "child of s.Awake", "child of s.OnEnable", "child of s.OnDisable",
                            "child of s.OnDestroy", "update s+", "child of s+.Awake", "child of s+.OnEnable",
                            "child of s+.OnDisable", "child of s+.OnDestroy", "update s++"));
}

// The update phase keeps its list of components from frame to frame; every change of the tree still shows
// in the next frame's order: what came on, what moved, what went off or away.
TEST_F(WorldTest, UpdatesFollowTheTreeFrameByFrameAsItChanges) {
    class Named : public Cloneable<Named> {
    public:
        explicit Named(std::vector<std::string>* out) : out_(out) {}

    protected:
        void Update() override { out_->push_back(GetSceneObject().Name()); }

    private:
        std::vector<std::string>* out_;
    };
    class Quiet : public Cloneable<Quiet> {  // starts, has no Update of its own
    public:
        explicit Quiet(std::vector<std::string>* out) : out_(out) {}

    protected:
        void Start() override { out_->push_back("quiet starts"); }

    private:
        std::vector<std::string>* out_;
    };
    // Returns a copy of the journal, so a result isn't changed by the next frame's clear.
    auto frame = [&] {
        journal.clear();
        World::Tick();
        return journal;
    };
    SceneObject* root = World::CreateObject("root");
    auto make = [&](const char* name, SceneObject* parent) {
        SceneObject* o = World::CreateObject(name, parent);
        o->AddComponent<Named>(&journal);
        return o;
    };
    SceneObject* a = make("a", root);
    SceneObject* b = make("b", root);
    SceneObject* c = make("c", root);
    root->AddComponent<Quiet>(&journal);
    // Quiet has a Start but no Update, so it shows up once, in the first frame, ahead of all the
    // updates.
    EXPECT_THAT(frame(), ElementsAre("quiet starts", "a", "b", "c"));
    EXPECT_THAT(frame(), ElementsAre("a", "b", "c"));

    c->SetSiblingIndex(0);
    EXPECT_THAT(frame(), ElementsAre("c", "a", "b"));
    // A parent updates before its children: a moves from being a sibling of b to coming right
    // after it.
    a->SetParent(b);
    EXPECT_THAT(frame(), ElementsAre("c", "b", "a"));
    // Disabling one component leaves the object active, so the child a goes on updating;
    // deactivating the object b further down silences a as well.
    b->GetComponent<Named>()->SetEnabled(false);
    EXPECT_THAT(frame(), ElementsAre("c", "a"));
    b->GetComponent<Named>()->SetEnabled(true);
    EXPECT_THAT(frame(), ElementsAre("c", "b", "a"));
    b->SetActive(false);
    EXPECT_THAT(frame(), ElementsAre("c"));
    b->SetActive(true);
    make("d", a);
    EXPECT_THAT(frame(), ElementsAre("c", "b", "a", "d"));
    // Destroying a takes its child d along. The order is checked twice, in the frame that frees
    // them and in the one after, when the list must hold nothing of them.
    World::Destroy(a);
    EXPECT_THAT(frame(), ElementsAre("c", "b"));
    EXPECT_THAT(frame(), ElementsAre("c", "b"));
}

TEST_F(WorldTest, ResetFreesEverythingAndClearsHooksAndTime) {
    int hookRuns = 0;
    World::AddPhaseHook(Phase::Input, [&] { ++hookRuns; });
    World::CreateObject("A")->AddComponent<Recorder>(&journal, "A");
    World::RunFrames(3);
    journal.clear();

    World::Reset();
    // Reset runs OnDisable and OnDestroy right away, without waiting for a frame to end.
    EXPECT_THAT(journal, ElementsAre("A.OnDisable", "A.OnDestroy"));
    EXPECT_EQ(World::RootCount(), 0u);
    EXPECT_EQ(Frame(), 0u);
    World::Tick();
    // Still the three runs from before the reset: the tick after it finds no hook.
    EXPECT_EQ(hookRuns, 3);
}

TEST_F(WorldTest, HooksCanBeReplacedAndRemovedAndAFailingHookIsLogged) {
    std::vector<int> calls;
    HookId first = World::AddPhaseHook(Phase::HttpCompletions, [&] { calls.push_back(1); });
    World::AddPhaseHook(Phase::HttpCompletions, [&] { calls.push_back(2); });
    World::Tick();
    World::RemovePhaseHook(first);
    World::Tick();
    // SetPhaseHook replaces what the phase had, so hook 2 is gone too. The calls per tick are 1
    // and 2, then 2, then 3.
    World::SetPhaseHook(Phase::HttpCompletions, [&] { calls.push_back(3); });
    World::Tick();
    EXPECT_THAT(calls, ElementsAre(1, 2, 2, 3));

    Log::Capture log;
    World::SetPhaseHook(Phase::Render, [] { throw std::runtime_error("no renderer"); });
    // The exception must not leave Tick; it ends up in the log with its own text.
    World::Tick();
    EXPECT_TRUE(log.Contains(Log::Level::Error, "no renderer"));
}

TEST_F(WorldTest, RunForAndRunUntilCountFixedSteps) {
    World::RunFor(0.5);
    EXPECT_EQ(Frame(), 30u);
    EXPECT_NEAR(Now(), 0.5, 1e-9);

    int n = 0;
    World::AddPhaseHook(Phase::Update, [&] { ++n; });
    // The condition stops the run after the fifth frame, well within the limit of one second.
    EXPECT_TRUE(World::RunUntil([&] { return n == 5; }, 1.0));
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(World::RunUntil([] { return false; }, 0.25));
    // A condition that is never met uses up the whole limit: 0.25 s is 15 steps, and the hook
    // counts them on top of the first 5.
    EXPECT_EQ(n, 5 + 15);
}

TEST_F(WorldTest, ApplicationPauseReachesOnlyEnabledActiveComponents) {
    World::CreateObject("On")->AddComponent<Recorder>(&journal, "On");
    SceneObject* off = World::CreateObject("Off");
    off->AddComponent<Recorder>(&journal, "Off");
    off->SetActive(false);
    journal.clear();
    World::SetApplicationPaused(true);
    World::SetApplicationPaused(false);
    EXPECT_THAT(journal, ElementsAre("On.Pause", "On.Resume"));
}

}  // namespace
}  // namespace Orvanta::Engine
