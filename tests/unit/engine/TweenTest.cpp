/*
 * Drives tweens and sequences through the world's frames and checks the values they write, the
 * frames their callbacks run in and how many are still running. A tween gets an owner, a getter
 * and a setter on a plain variable; the world steps it, and the setter puts the result where the
 * test can read it. One step is 1/60 s, so expected numbers come from counting frames: half a
 * second is 30 frames. The durations fall on whole frames, which is why callback frames can be
 * compared exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/Tween.h"
#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

using ::testing::ElementsAre;
using Testing::EngineTest;

class TweenTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        owner = World::CreateObject("Owner");
    }
    // A float tween on `value`.
    Tween Fade(float to, double duration) {
        // Both lambdas hold `this`, so the tween works on the fixture's own `value`. No start
        // value is passed; the tween reads it through the getter.
        return Tween::To<float>(
            owner, [this] { return value; }, [this](float v) { value = v; }, to, duration);
    }
    SceneObject* owner = nullptr;
    float value = 0;
};

TEST_F(TweenTest, AHalfSecondFadeReachesExactlyOneAtHalfASecond) {
    int completions = 0;
    uint64_t completedAt = 0;
    Fade(1, 0.5).SetEase(Ease::Linear).OnComplete([&] {
        ++completions;
        completedAt = Frame();
    });
    World::Tick();  // the frame it was created in is over; this is its first step
    EXPECT_FLOAT_EQ(value, 1.0f / 30);
    // One of 30 frames is done, so 14 more make 15, exactly half. The next 14 stop at frame 29,
    // one step short of the end.
    World::RunFrames(14);
    EXPECT_FLOAT_EQ(value, 0.5f);
    World::RunFrames(14);
    EXPECT_LT(value, 1.0f);
    EXPECT_EQ(completions, 0);
    World::Tick();
    EXPECT_NEAR(Now(), 0.5, 1e-9);
    // Compared exactly: the last step must give the target itself, not a value that is off by
    // rounding.
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completedAt, 30u);
    World::RunFrames(10);
    EXPECT_EQ(completions, 1);
    // A null owner counts the running tweens of all owners, so zero here means nothing is left
    // anywhere.
    EXPECT_EQ(Tween::RunningCount(nullptr), 0u);
}

TEST_F(TweenTest, YoyoGoesThereAndBackRestartJumpsBackEndlessNeverCompletes) {
    bool done = false;
    Fade(1, 0.5).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] { done = true; });
    std::vector<float> samples;
    // Each play lasts 30 frames, so a sample every 15 frames sees half way up, the top, half way
    // down and the start again. Completion comes after the second play, at frame 60.
    for (int i = 0; i < 4; ++i) {
        World::RunFrames(15);
        samples.push_back(value);
    }
    EXPECT_THAT(samples, ElementsAre(0.5f, 1.0f, 0.5f, 0.0f));
    EXPECT_TRUE(done);

    float restart = 0;
    Tween::FromTo<float>(
        owner, [&](float v) { restart = v; }, 10.0f, 20.0f, 0.5)
        .SetEase(Ease::Linear)
        .SetLoops(3, LoopType::Restart);
    // Three plays of 30 frames: frame 45 is half way through the second, 10 + 10 * 0.5 = 15. Frame
    // 90 ends the third play, and the value stays at 20 instead of jumping back.
    World::RunFrames(45);
    EXPECT_FLOAT_EQ(restart, 15.0f) << "second play, half way";
    World::RunFrames(45);
    EXPECT_EQ(restart, 20.0f);

    value = 0;
    Tween endless = Fade(1, 0.25).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    // 100 s holds 400 plays of 0.25 s, and after an even number a yoyo is back at its start.
    World::RunFor(100.0);
    EXPECT_TRUE(endless.IsActive());
    EXPECT_EQ(value, 0.0f) << "100 s is an even number of 0.25 s plays";
}

TEST_F(TweenTest, DelayRelativeFromAndTimeBase) {
    value = 5;
    // A relative target is added to the start value. With the start read as 6 after the delay, the
    // tween runs from 6 to 8, and half its time gives 7.
    Fade(2, 0.5).SetEase(Ease::Linear).SetDelay(0.5).SetRelative();
    World::RunFor(0.25);
    value = 6;  // the start value is read when the delay is over
    World::RunFor(0.25);
    World::RunFor(0.25);
    EXPECT_FLOAT_EQ(value, 7.0f);
    World::RunFor(0.25);
    EXPECT_EQ(value, 8.0f);

    Vec2 position{0, 0};
    Tween::To<Vec2>(
        owner, [&] { return position; }, [&](Vec2 p) { position = p; }, Vec2{0, 0}, 0.2)
        .From(Vec2{-400, 0})
        .SetTimeBase(TimeBase::Unscaled);
    // With the time scale at zero a scaled tween would stand still; the unscaled one must still
    // move off its start of -400.
    World::GetClock().SetTimeScale(0);
    World::Tick();
    EXPECT_LT(position.x, 0.0f);
    EXPECT_GT(position.x, -400.0f);
    // RunFor still advances its frames at time scale zero. With the tick above that makes 13 steps
    // for a tween that needs 12.
    World::RunFor(0.2);
    EXPECT_EQ(position, (Vec2{0, 0}));

    // The capture has to exist before the bad call, as it is what the logged error is looked up
    // in. A Vec2 start on a float tween is reported in the log, not thrown.
    Log::Capture log;
    Fade(1, 1).From(Vec2{1, 1});
    EXPECT_TRUE(log.Contains(Log::Level::Error, "value type"));
}

TEST_F(TweenTest, SequenceWithIntervalCallbackAndJoin) {
    auto& j = journal;
    float other = 0;
    Tween a = Fade(1, 0.5).SetEase(Ease::Linear);
    Tween b = Fade(0, 0.25).SetEase(Ease::Linear);
    Tween c = Tween::To<float>(
                  owner, [&] { return other; }, [&](float v) { other = v; }, 3.0f, 0.25)
                  .SetEase(Ease::Linear);
    // Timeline: a from 0 to 0.5 s, a rest until 0.75 s where the callback sits, then b and c
    // together until 1.0 s. At 60 frames a second the callback falls on frame 45 and the end on
    // frame 60.
    Sequence s = Tween::NewSequence(owner);
    s.Append(a)
        .AppendInterval(0.25)
        .AppendCallback(
            [&] { j.push_back("callback@" + std::to_string(Frame()) + " value " + std::to_string(value)); })
        .Append(b)
        .Join(c)
        .OnComplete([&] { j.push_back("done@" + std::to_string(Frame())); });
    EXPECT_EQ(Tween::RunningCount(owner), 1u) << "the sequence owns its tweens";

    World::RunFor(0.5);
    EXPECT_EQ(value, 1.0f);
    World::RunFor(0.25);
    EXPECT_THAT(j, ElementsAre("callback@45 value 1.000000"));
    // Eight of the 15 frames that b and c share, so b has come down by 8/15 and c has gone up by
    // 8/15 of 3.
    World::RunFrames(8);
    EXPECT_NEAR(value, 1.0 - 8.0 / 15.0, 1e-5) << "b starts from where a ended";
    EXPECT_NEAR(other, 3.0 * 8.0 / 15.0, 1e-5) << "c runs beside b";
    World::RunFrames(7);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(other, 3.0f);
    EXPECT_THAT(j, ElementsAre("callback@45 value 1.000000", "done@60"));
    EXPECT_FALSE(s.IsActive());

    // Too late to add anything to a sequence that ran.
    Log::Capture log;
    // Two late appends follow, one to a sequence that has ended and one to a sequence that has
    // begun to run. Together they log exactly one error.
    s.Append(Fade(1, 1));
    Sequence running = Tween::NewSequence(owner);
    running.AppendInterval(1);
    World::Tick();
    running.Append(Fade(1, 1));
    EXPECT_EQ(log.Count(Log::Level::Error), 1u);
}

TEST_F(TweenTest, ALoopingSequenceRestartsFromTheValuesBeforeItsFirstRun) {
    // A halo that waits, then fades out, in an endless pulse with a rest.
    value = 1;
    std::vector<int> pulses;
    Sequence pulse = Tween::NewSequence(owner);
    // The delay counts as part of the appended tween, so one pulse is 0.5 + 1 + 1 = 2.5 s long. At
    // 1.0 s the fade is half done.
    pulse.Append(Fade(0, 1).SetEase(Ease::Linear).SetDelay(0.5))
        .AppendInterval(1)
        .InsertCallback(0, [&] { pulses.push_back(static_cast<int>(Frame())); })
        .SetLoops(-1, LoopType::Restart);
    World::RunFor(1.0);
    EXPECT_FLOAT_EQ(value, 0.5f);
    World::RunFor(1.0);
    EXPECT_EQ(value, 0.0f);
    World::RunFor(0.75);  // 2.75 s: the second pulse is in its wait
    // The restart puts back the value the fade began from, so the halo is lit during its second
    // wait instead of staying at 0.
    EXPECT_EQ(value, 1.0f);
    // The callback at time zero runs in the first step of the first pulse, then at frame 150,
    // where 2.5 s end and the next pulse begins.
    EXPECT_THAT(pulses, ElementsAre(1, 150));
    pulse.Kill();
    EXPECT_FALSE(pulse.IsActive());
}

TEST_F(TweenTest, ASequenceEaseWarpsItsWholeTimeLine) {
    Sequence s = Tween::NewSequence(owner);
    s.Append(Fade(1, 0.5).SetEase(Ease::Linear)).SetEase(Ease::InQuad);
    World::RunFor(0.25);
    // Half the time gives 0.5 * 0.5 = 0.25 on the sequence's timeline, and the linear tween inside
    // passes that on unchanged.
    EXPECT_NEAR(value, 0.25, 1e-6);
}

TEST_F(TweenTest, SequencesNestAndAYoyoSequenceRunsItsCallbacksOnEveryForwardPass) {
    auto& j = journal;
    Sequence inner = Tween::NewSequence(owner);
    inner.Append(Fade(1, 0.5).SetEase(Ease::Linear)).AppendCallback([&] {
        j.push_back("top@" + std::to_string(Frame()));
    });
    Sequence outer = Tween::NewSequence(owner);
    // One pass is 0.25 s of rest plus the inner 0.5 s. Three passes take 2.25 s: up by frame 45,
    // down by frame 90, up again by frame 135.
    outer.AppendInterval(0.25).Append(inner).SetLoops(3, LoopType::Yoyo);
    EXPECT_NEAR(outer.Duration(), 0.75, 1e-12);
    World::RunFor(0.5);
    EXPECT_FLOAT_EQ(value, 0.5f);
    World::RunFor(0.25);
    EXPECT_EQ(value, 1.0f);
    World::RunFor(0.25);  // backward: down again
    EXPECT_FLOAT_EQ(value, 0.5f);
    World::RunFor(0.5);
    EXPECT_EQ(value, 0.0f);
    World::RunFor(0.75);  // forward again, to the end
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(outer.IsActive());
    // The callback sits at the turning point, yet the backward pass that starts there doesn't run
    // it a second time.
    EXPECT_THAT(j, ElementsAre("top@45", "top@135"));
}

TEST_F(TweenTest, KillCompleteKillAllAndOwnerDestruction) {
    auto& j = journal;
    Tween t = Fade(1, 1).OnComplete([&] { j.push_back("completed"); });
    World::RunFrames(3);
    // Killing with Complete::Yes writes the end value and runs OnComplete; KillAll further down
    // leaves the value where it was and completes nothing.
    t.Kill(Complete::Yes);
    EXPECT_EQ(value, 1.0f);
    t.Kill(Complete::Yes);  // already ended: nothing
    EXPECT_THAT(j, ElementsAre("completed"));

    value = 0;
    Fade(1, 1).OnComplete([&] { j.push_back("killed one completed"); });
    Fade(1, 1);
    World::RunFrames(3);
    float before = value;
    Tween::KillAll(owner);
    World::RunFrames(3);
    EXPECT_EQ(value, before);
    EXPECT_EQ(Tween::RunningCount(owner), 0u);

    SceneObject* other = World::CreateObject("Other");
    float x = 0;
    Tween dying = Tween::To<float>(
        other, [&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0);
    dying.OnComplete([&] { j.push_back("never"); });
    Sequence seq = Tween::NewSequence(other);
    seq.AppendCallback([&] { j.push_back("never either"); });
    World::Destroy(other);
    EXPECT_FALSE(dying.IsActive()) << "ended at the Destroy call";
    EXPECT_FALSE(seq.IsActive());
    // The getter and setter are empty here, so the call must return an ended tween without using
    // either.
    EXPECT_FALSE(Tween::To<float>(other, {}, {}, 1.0f, 1.0).IsActive()) << "nothing runs for a dying owner";
    World::RunFrames(3);
    EXPECT_EQ(x, 0.0f);
    EXPECT_THAT(j, ElementsAre("completed"));
}

TEST_F(TweenTest, ShakeIsDeterministicBoundedAndReturnsToItsStart) {
    auto run = [this](uint64_t seed, std::vector<Vec3>* path) {
        Vec3 camera{1, 2, -10};
        Tween::Shake<Vec3>(
            owner, [&] { return camera; }, [&](Vec3 v) { camera = v; }, 1.1, 0.25f, 50, 90, true, seed);
        // 66 frames are the whole 1.1 s. The shake must be over before this lambda returns,
        // because its getter and setter refer to the local `camera`.
        for (int i = 0; i < 66; ++i) {
            World::Tick();
            path->push_back(camera);
        }
    };
    std::vector<Vec3> first;
    std::vector<Vec3> again;
    std::vector<Vec3> otherSeed;
    run(7, &first);
    run(7, &again);
    run(8, &otherSeed);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, otherSeed);
    bool moved = false;
    for (const Vec3& p : first) {
        // The strength bounds the length of the whole offset, not of each axis; the small extra
        // allows for float rounding.
        EXPECT_LE((p - Vec3{1, 2, -10}).Length(), 0.25f + 1e-5f);
        EXPECT_EQ(p.z, -10.0f);
        moved = moved || p.x != 1.0f;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(first.back(), (Vec3{1, 2, -10}));

    Vec3 still{0, 0, 0};
    bool ended = false;
    Tween::Shake<Vec3>(
        owner, [&] { return still; }, [&](Vec3 v) { still = v; }, 0, 0.25f)
        .OnComplete([&] { ended = true; });
    World::Tick();
    EXPECT_TRUE(ended) << "a zero-length shake ends in its first step";
    EXPECT_EQ(still, (Vec3{0, 0, 0}));
}

TEST_F(TweenTest, PauseHoldsTimeAndGotoAppliesWithoutStepping) {
    Tween t = Fade(1, 1).SetEase(Ease::Linear);
    World::RunFor(0.25);
    t.Pause();
    World::RunFor(1.0);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_FALSE(t.IsPlaying());
    t.Goto(0.75);
    EXPECT_FLOAT_EQ(value, 0.75f);
    // This tells Goto from a seek: the value shown belongs to 0.75 s while the tween's own time
    // stays at 0.25 s, so it needs another 0.75 s after Play.
    EXPECT_NEAR(t.Elapsed(), 0.25, 1e-9);
    t.Play();
    World::RunFor(0.75);
    EXPECT_EQ(value, 1.0f);
}

}  // namespace
}  // namespace Orvanta::Engine
