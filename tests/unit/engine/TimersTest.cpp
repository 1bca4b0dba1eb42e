/*
 * Checks deferred and repeating calls: the frame in which they run, their order, and what stops
 * them. Invoke and InvokeRepeating register a callback under an owner, and World's frames run it
 * once it is due, unless its handle, CancelInvokes or the owner's destruction ends it first. At 60
 * frames per second a delay of 0.1 s is 6 frames.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Timers.h"

namespace Orvanta::Engine {
namespace {

using ::testing::ElementsAre;
using Testing::EngineTest;

class TimersTest : public EngineTest {};

TEST_F(TimersTest, CallsRunInTheFrameTheyFallDueInDueOrder) {
    SceneObject* owner = World::CreateObject("Owner");
    std::vector<std::pair<std::string, uint64_t>> runs;
    // Copies the label into the callback, since the parameter is gone by the time it runs.
    auto note = [&](std::string what) {
        return [&runs, what] { runs.emplace_back(what, World::GetClock().FrameCount()); };
    };
    Invoke(owner, 0.5, note("half"));
    Invoke(owner, 0.1, note("tenth"));
    Invoke(owner, 0, note("next frame"));
    Invoke(owner, 0.1, note("tenth, second"));
    World::RunFor(1.0);
    // Calls due at the same time keep their order of registration, as the two at frame 6 show. A
    // delay of 0 still waits for frame 1.
    EXPECT_THAT(runs, ElementsAre(std::pair<std::string, uint64_t>("next frame", 1),
                                  std::pair<std::string, uint64_t>("tenth", 6),
                                  std::pair<std::string, uint64_t>("tenth, second", 6),
                                  std::pair<std::string, uint64_t>("half", 30)));
}

TEST_F(TimersTest, RepeatingCallsKeepTheirRhythmUntilCancelled) {
    SceneObject* owner = World::CreateObject("Owner");
    std::vector<uint64_t> frames;
    InvokeHandle h =
        InvokeRepeating(owner, 0.25, 0.5, [&] { frames.push_back(World::GetClock().FrameCount()); });
    World::RunFor(1.3);
    // 0.25 s is frame 15 and each repeat adds 30 frames. The run stops at about frame 78, before
    // the call due at 105.
    EXPECT_THAT(frames, ElementsAre(15u, 45u, 75u));
    EXPECT_TRUE(h.IsPending());
    h.Cancel();
    EXPECT_FALSE(h.IsPending());
    World::RunFor(1.0);
    EXPECT_EQ(frames.size(), 3u);

    // Repeating every frame, cancelling itself from inside the call.
    int n = 0;
    InvokeHandle self;
    // The callback captures self by reference, so it sees the handle assigned here; its first call
    // comes only when frames run.
    self = InvokeRepeating(owner, 0, 0, [&] {
        if (++n == 3) {
            self.Cancel();
        }
    });
    World::RunFrames(10);
    EXPECT_EQ(n, 3);
}

TEST_F(TimersTest, CallsEndWithTheirOwnerOrPerOwnerCancel) {
    SceneObject* a = World::CreateObject("A");
    SceneObject* b = World::CreateObject("B");
    auto* c = b->CreateChild("C");
    int runs = 0;
    Invoke(a, 0.1, [&] { ++runs; });
    Invoke(b, 0.1, [&] { ++runs; });
    Invoke(c, 0.1, [&] { ++runs; });
    // Adding 100 sets the ownerless call apart: a total of exactly 100 means it ran and the other
    // three did not.
    Invoke(nullptr, 0.1, [&] { runs += 100; });
    EXPECT_TRUE(IsInvoking(a));
    CancelInvokes(a);
    EXPECT_FALSE(IsInvoking(a));
    EXPECT_TRUE(IsInvoking(b));
    World::Destroy(b);  // ends the calls of b and of its child at once
    EXPECT_FALSE(IsInvoking(c));
    EXPECT_FALSE(Invoke(b, 0, [] {}).IsPending()) << "an owner being destroyed schedules nothing";
    World::RunFor(0.5);
    EXPECT_EQ(runs, 100);
}

TEST_F(TimersTest, ScaledCallsFollowTheTimeScaleUnscaledOnesDoNot) {
    SceneObject* owner = World::CreateObject("Owner");
    bool scaled = false;
    bool unscaled = false;
    Invoke(owner, 0.5, [&] { scaled = true; });
    Invoke(
        owner, 0.5, [&] { unscaled = true; }, TimeBase::Unscaled);
    World::GetClock().SetTimeScale(0);
    // RunFor counts unscaled time, so it ends even with the scale at 0, while scaled time stands
    // still.
    World::RunFor(1.0);
    EXPECT_FALSE(scaled);
    EXPECT_TRUE(unscaled);
    World::GetClock().SetTimeScale(1);
    // The scaled call still has its whole 0.5 s to wait, as no scaled time has passed since it was
    // registered.
    World::RunFor(0.5);
    EXPECT_TRUE(scaled);
}

}  // namespace
}  // namespace Orvanta::Engine
