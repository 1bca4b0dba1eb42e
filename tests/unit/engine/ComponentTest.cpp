/*
 * Checks when the world calls the hooks of a component and what happens if one throws. Recorder
 * components write each hook into the fixture's journal, so the order of calls can be compared as
 * a list. Changes of activity call hooks at once, while Start, Update and deferred destruction
 * need a frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Component.h"
#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

using ::testing::ElementsAre;
using Testing::EngineTest;
using ::testing::IsEmpty;
using Testing::Recorder;

class ComponentTest : public EngineTest {};

TEST_F(ComponentTest, LifecycleFollowsActivityAndStartPrecedesTheFirstUpdate) {
    auto& j = journal;
    SceneObject* parent = World::CreateObject("Parent");
    SceneObject* child = parent->CreateChild("Child");
    parent->SetActive(false);
    auto* r = child->AddComponent<Recorder>(&j, "R");
    EXPECT_THAT(j, IsEmpty()) << "no Awake while the hierarchy is inactive";

    parent->SetActive(true);
    EXPECT_THAT(j, ElementsAre("R.Awake", "R.OnEnable"));
    World::RunFrames(2);
    // Start runs once, in the first frame and before that frame's Update.
    EXPECT_THAT(j, ElementsAre("R.Awake", "R.OnEnable", "R.Start", "R.Update", "R.Update"));

    j.clear();
    r->SetEnabled(false);
    World::Tick();
    r->SetEnabled(true);
    parent->SetActive(false);
    parent->SetActive(false);  // no change, no hook
    World::Tick();
    // No Update appears, since the component was inactive during both ticks, and enabling it again
    // does not repeat Start.
    EXPECT_THAT(j, ElementsAre("R.OnDisable", "R.OnEnable", "R.OnDisable"));

    j.clear();
    SceneObject* other = World::CreateObject("Other");
    child->SetParent(other);  // re-parented under an active object: enabled again
    // Destruction happens in the next tick and takes the child along, with OnDisable before
    // OnDestroy.
    World::Destroy(other);
    World::Tick();
    EXPECT_THAT(j, ElementsAre("R.OnEnable", "R.OnDisable", "R.OnDestroy"));
}

TEST_F(ComponentTest, AnActivationBatchWakesATreeOnlyOnceItIsBuilt) {
    // Reads its settings and its child in Awake, as a screen built from a layout does.
    class Screen : public Cloneable<Screen> {
    public:
        std::string title;
        std::string seenInAwake;

    protected:
        // Runs while the component wakes, so it records what had been set and built by that
        // moment.
        void Awake() override { seenInAwake = title + (GetSceneObject().FindChild("Panel") ? "+panel" : ""); }
    };
    auto& j = journal;
    Screen* screen = nullptr;
    {
        // Holds back the hooks until it goes out of scope; otherwise Awake would run inside
        // AddComponent, before the title is set.
        World::ActivationBatch outer;
        SceneObject* root = World::CreateObject("Screen");
        screen = root->AddComponent<Screen>();
        screen->title = "Settings";
        {
            World::ActivationBatch inner;  // nested batches end with the outermost
            SceneObject* panel = root->CreateChild("Panel");
            panel->AddComponent<Recorder>(&j, "panel");
            // Switching off and on within the batch leaves no trace: only the state at its end
            // counts.
            panel->SetActive(false);
            panel->SetActive(true);
            root->CreateChild("Hidden")->AddComponent<Recorder>(&j, "hidden");
            root->FindChild("Hidden")->SetActive(false);
        }
        EXPECT_TRUE(j.empty());
        EXPECT_TRUE(screen->seenInAwake.empty());
    }
    EXPECT_EQ(screen->seenInAwake, "Settings+panel");
    EXPECT_THAT(j, ElementsAre("panel.Awake", "panel.OnEnable")) << "the hidden element stays asleep";
}

TEST_F(ComponentTest, AHookThatThrowsIsLoggedAndTheWorldCarriesOn) {
    class Faulty : public Cloneable<Faulty> {
    public:
        int updates = 0;

    protected:
        // The exception must stay inside the world's frame and end up in the log with the class,
        // hook and object named.
        void Start() override { throw std::runtime_error("bad layout"); }
        void Update() override { ++updates; }
    };
    Log::Capture log;
    auto* f = World::CreateObject("F")->AddComponent<Faulty>();
    World::RunFrames(2);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Faulty.Start on 'F' failed: bad layout"));
    // Update still runs in the frame where Start failed and in the one after it.
    EXPECT_EQ(f->updates, 2);
}

}  // namespace
}  // namespace Orvanta::Engine
