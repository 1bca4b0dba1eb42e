/*
 * Runs the vibration and camera shake effects and the typewriter text through the engine's frames
 * and checks what is there after a given time. A step enters through UpdateSubViews on a view; the
 * effect bubbles react to its type, block taps while the effect lasts and then tap the view once
 * so that the story moves on. The typewriter tests drive their component directly, without a view.
 */
#include <gmock/gmock.h>

#include "StoryViewsFixture.h"
#include "content/ReadingComfort.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Text.h"
#include "json/Log.h"
#include "story_views/effects/EffectBubbleViews.h"
#include "story_views/effects/TextTypewriterEffect.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::ElementsAre;

// One frame in seconds. The margins around the end of an effect or a text are multiples of it.
constexpr double FRAME = 1.0 / 60.0;

// A view whose taps only count (no player behind it).
class CountingView : public Engine::Cloneable<CountingView, TestStoryView> {
public:
    void ProcessTap() override { ++taps; }
};

// A view with both effect bubbles, and the scene camera.
class EffectBubblesTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        SceneObject* viewObject = World::CreateObject("View");
        view = viewObject->AddComponent<CountingView>();
        viewObject->CreateChild("Vibrate")->AddComponent<VibrateBubbleView>();
        viewObject->CreateChild("Shake")->AddComponent<ShakeBubbleView>();
        // The fixture hands the shake bubble no reference to this camera, so it has to be in the
        // scene for the bubble to find.
        camera = World::CreateObject("Camera")->AddComponent<Engine::Camera2D>();
        // Init comes after the bubbles are in place, because the view has to know its sub views
        // before UpdateSubViews can pass a step on to them.
        view->Init();
    }
    void Play(BubbleType type, std::optional<std::vector<int32_t>> lengths) {
        StoryViewState state;
        state.bubbleType = type;
        state.vibrations = std::move(lengths);
        view->UpdateSubViews(state);
    }
    CountingView* view = nullptr;
    Engine::Camera2D* camera = nullptr;
};

// A pattern starts with a wait of 0 ms, then alternates vibration and pause, with 100 ms between
// two lengths. The effect lasts half a second longer than its pattern: 200 + 100 + 300 + 500 ms
// make 1.1 s, and three lengths of 100 make 300 + 200 + 500 ms, 1.0 s. An empty list gets no extra
// half second.
TEST_F(EffectBubblesTest, PatternAndLengthOfTheEffect) {
    struct Case {
        std::vector<int32_t> lengths;
        std::vector<int> pattern;
        double seconds;
    };
    for (const Case& c : {Case{{200, 300}, {0, 200, 100, 300}, 1.1}, Case{{500}, {0, 500}, 1.0},
                          Case{{}, {}, 0.0}, Case{{100, 100, 100}, {0, 100, 100, 100, 100, 100}, 1.0}}) {
        EXPECT_EQ(EffectBubbleView::VibrationPattern(c.lengths), c.pattern);
        EXPECT_DOUBLE_EQ(EffectBubbleView::EffectLength(c.lengths), c.seconds);
    }
}

class EffectTimingTest : public EffectBubblesTest, public ::testing::WithParamInterface<BubbleType> {};

TEST_P(EffectTimingTest, StoryMovesOnWhenTheEffectEnds) {
    struct Case {
        std::vector<int32_t> lengths;
        double seconds;
    };
    for (const Case& c : {Case{{200, 300}, 1.1}, Case{{500}, 1.0}}) {
        // The view is used again in the second round, so the counters start over. That round also
        // shows that a finished effect can be played again.
        view->taps = 0;
        haptics.patterns.clear();
        Play(GetParam(), c.lengths);
        World::RunFrames(1);
        ASSERT_EQ(haptics.patterns.size(), 1U);
        EXPECT_EQ(haptics.patterns[0], EffectBubbleView::VibrationPattern(c.lengths));
        // With the frame already run, this stops two frames before the end: for 1.1 s, or 66
        // frames, at frame 64.
        World::RunFor(c.seconds - 3 * FRAME);
        EXPECT_EQ(view->taps, 0);
        EXPECT_FALSE(view->isTapable);
        // Now one frame past the end, which leaves room for rounding in the summed frame times.
        World::RunFor(3 * FRAME);
        EXPECT_EQ(view->taps, 1);
        World::RunFor(1);
        EXPECT_EQ(view->taps, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(VibrateAndShake, EffectTimingTest,
                         ::testing::Values(BubbleType::Vibrations, BubbleType::Shaking));

// Without lengths there is nothing to wait for, so the tap comes inside UpdateSubViews, before a
// frame has run. Otherwise the story would hang on a step that shows nothing.
TEST_F(EffectBubblesTest, ShakingWithoutVibrationsMovesOnAtOnce) {
    Play(BubbleType::Shaking, std::nullopt);
    EXPECT_EQ(view->taps, 1);
    World::RunFrames(1);
    EXPECT_TRUE(haptics.patterns.empty());
    EXPECT_EQ(camera->shakeOffset.x, 0);
}

TEST_F(EffectBubblesTest, ShakeMovesTheCameraAndReturnsIt) {
    Play(BubbleType::Shaking, std::vector<int32_t>{500});
    float most = 0;
    // Thirty frames are half a second, still within the effect. The largest offset is kept, as a
    // single frame may happen to lie near zero.
    for (int i = 0; i < 30; ++i) {
        World::Tick();
        most = std::max(most, std::abs(camera->shakeOffset.x) + std::abs(camera->shakeOffset.y));
    }
    EXPECT_GT(most, 0.0f);
    // Each axis may reach SHAKE_STRENGTH, so the sum of both may reach twice that; 1e-4 allows for
    // float rounding.
    EXPECT_LE(most, 2 * ShakeBubbleView::SHAKE_STRENGTH + 1e-4f);
    // The effect lasts 1.0 s and half of it has run, so this goes well past its end. An offset
    // left over would shift the steps that follow.
    World::RunFor(1.1);
    EXPECT_FLOAT_EQ(camera->shakeOffset.x, 0);
    EXPECT_FLOAT_EQ(camera->shakeOffset.y, 0);
}

// With reduced motion a shaking step still vibrates and lasts as long, but the camera keeps still.
TEST_F(EffectBubblesTest, WithReducedMotionAShakeOnlyVibrates) {
    Helpers::ReadingComfort::SetReducedMotion(true);
    Play(BubbleType::Shaking, std::vector<int32_t>{500});
    for (int i = 0; i < 30; ++i) {
        World::Tick();
        EXPECT_EQ(camera->shakeOffset.x, 0);
        EXPECT_EQ(camera->shakeOffset.y, 0);
    }
    EXPECT_EQ(haptics.patterns.size(), 1U);
    // Only half of the 1.0 s is over: the step must not move on early just because the camera
    // keeps still.
    EXPECT_EQ(view->taps, 0);
    World::RunFor(1.1);
    EXPECT_EQ(view->taps, 1);
}

// The lengths are filled in on purpose: the bubble type decides whether an effect runs, not the
// presence of vibrations.
TEST_F(EffectBubblesTest, OtherStepsPassThroughTheEffectBubbles) {
    Play(BubbleType::Narrative, std::vector<int32_t>{500});
    World::RunFor(2);
    EXPECT_EQ(view->taps, 0);
    EXPECT_TRUE(haptics.patterns.empty());
    EXPECT_TRUE(view->isTapable);
}

class TypewriterTest : public StoryTest {
protected:
    TextTypewriterEffect* Make(float speed) {
        SceneObject* line = World::CreateObject("Line");
        line->AddComponent<Engine::RectTransform>();
        text = line->AddComponent<Engine::Text>();
        // Added after the Text, since the effect looks for its text element as soon as it is
        // added; the last test sees the error before another call is made.
        auto* typewriter = line->AddComponent<TextTypewriterEffect>();
        typewriter->speed = speed;
        return typewriter;
    }
    // Points to the line made last. After that line is destroyed the pointer must not be used
    // until Make runs again.
    Engine::Text* text = nullptr;
};

// Here speed is the total time in seconds and not a rate: at 2, both 10 and 100 characters take 2
// s.
TEST_F(TypewriterTest, AnyLengthTakesTheConfiguredTime) {
    for (size_t length : {size_t{10}, size_t{100}}) {
        SCOPED_TRACE(length);
        TextTypewriterEffect* typewriter = Make(2);
        const std::string whole(length, 'x');
        int completed = 0;
        typewriter->PrintCompleted = [&] { ++completed; };
        typewriter->TypeText(whole);
        EXPECT_FLOAT_EQ(typewriter->GetTimeToPrint(), 2.0f);
        World::RunFor(1.0);
        EXPECT_TRUE(typewriter->IsTyping());
        // Halfway through the time about half the text is there, give or take a tenth of the
        // length plus one: 5 within 2, or 50 within 11.
        EXPECT_NEAR(static_cast<double>(text->GetText().size()), static_cast<double>(length) / 2,
                    length / 10.0 + 1);
        World::RunFor(1.0 + 2 * FRAME);
        EXPECT_EQ(text->GetText(), whole);
        EXPECT_FALSE(typewriter->IsTyping());
        EXPECT_EQ(completed, 1);
        // PrintCompleted refers to this round's completed, so the typewriter has to be gone before
        // that variable is.
        World::DestroyImmediate(&typewriter->GetSceneObject());
    }
}

TEST_F(TypewriterTest, SkipWritesTheWholeTextAndANewTextStartsOver) {
    TextTypewriterEffect* typewriter = Make(1);
    int completed = 0;
    typewriter->PrintCompleted = [&] { ++completed; };
    typewriter->TypeText("abcdef");
    World::RunFrames(2);
    typewriter->Skip();
    EXPECT_EQ(text->GetText(), "abcdef");
    EXPECT_FALSE(typewriter->IsTyping());
    EXPECT_EQ(completed, 1);
    World::RunFor(2);
    EXPECT_EQ(completed, 1);  // the stopped routine does not complete again

    // TypeText writes the first character itself, so the old text is already replaced before the
    // next frame.
    typewriter->TypeText("xyz");
    EXPECT_EQ(text->GetText(), "x");
    EXPECT_TRUE(typewriter->IsTyping());
}

// Zero does not mean "all at once": the first character comes with the call and one more with each
// frame, so "abc" needs two frames after it.
TEST_F(TypewriterTest, SpeedZeroWritesACharacterPerFrameAndEmptyTextIsCompleteAtOnce) {
    TextTypewriterEffect* typewriter = Make(0);
    typewriter->TypeText("abc");
    EXPECT_EQ(text->GetText(), "a");
    World::RunFrames(1);
    EXPECT_EQ(text->GetText(), "ab");
    World::RunFrames(2);
    EXPECT_EQ(text->GetText(), "abc");
    EXPECT_FALSE(typewriter->IsTyping());

    typewriter->TypeText("");
    EXPECT_FALSE(typewriter->IsTyping());
}

// The e-acute takes two bytes and the emoji four. Stopping between them would put broken UTF-8 on
// the screen, so a step is a whole character or a whole tag, and this text has four steps.
TEST_F(TypewriterTest, CharactersAndTagsAreWrittenWhole) {
    TextTypewriterEffect* typewriter = Make(0);
    text->SetRichText(true);
    typewriter->TypeText(
        "\xC3\xA9<b>\xF0\x9F\x98\x80</b>");  // e-acute, a tag, an emoji outside the basic plane
    std::vector<std::string> seen{text->GetText()};
    // The cap lets a typewriter that doesn't stop fail the comparison below instead of hanging the
    // test.
    for (int i = 0; i < 6 && typewriter->IsTyping(); ++i) {
        World::RunFrames(1);
        seen.push_back(text->GetText());
    }
    EXPECT_THAT(seen, ElementsAre("\xC3\xA9", "\xC3\xA9<b>", "\xC3\xA9<b>\xF0\x9F\x98\x80",
                                  "\xC3\xA9<b>\xF0\x9F\x98\x80</b>"));
}

// Hiding ends the typing and doesn't pause it: after 0.3 s of 1 s about three characters are
// there, and they stay.
TEST_F(TypewriterTest, HidingStopsTypingAndLeavesTheText) {
    TextTypewriterEffect* typewriter = Make(1);
    typewriter->TypeText("abcdefghij");
    World::RunFor(0.3);
    const std::string partial = text->GetText();
    typewriter->GetSceneObject().SetActive(false);
    World::RunFor(1);
    EXPECT_EQ(text->GetText(), partial);
    EXPECT_FALSE(typewriter->IsTyping());
}

TEST_F(TypewriterTest, WithoutATextElementItLogsAndIgnoresCalls) {
    Log::Capture log;
    auto* typewriter = World::CreateObject("Bare")->AddComponent<TextTypewriterEffect>();
    EXPECT_TRUE(log.Contains(Log::Level::Error, "This object does not contain text component!"));
    typewriter->Init();
    typewriter->TypeText("abc");
    typewriter->Skip();
    EXPECT_FALSE(typewriter->IsTyping());
}

}  // namespace
}  // namespace Orvanta::Story::Testing
