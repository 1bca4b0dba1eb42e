/*
 * Tests one screen at a time: how it finds its animated parts, where each animation style starts
 * and ends, and what happens when parts are missing. Most tests call the screen's own methods
 * directly; one goes through the stack manager to see that the blocker is released. The
 * parameterized test runs a single show and hide sequence over a table of styles, and for the
 * sliding direction it reads page indexes that the test sets on the manager.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::UI::Testing {
namespace {

using Engine::Vec2;

constexpr double ANIM = CustomCanvasSceneObject::ANIMATE_TIME;

class ScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        blocker = MakeBlocker();
    }
    static Vec2 Position(TestScreen* s) { return s->animatingTransform->AnchoredPosition(); }
    static float ScaleX(TestScreen* s) { return s->animatingTransform->Scale().x; }
    static float Alpha(TestScreen* s) { return s->canvasGroup->Alpha(); }

    SceneObject* blocker = nullptr;
};

// The panel is child 0 of the screen, and the slide points lie 900 to either side of its resting
// place.
TEST_F(ScreenTest, FirstInitTakesTheFirstChildTheGroupAndTheSlidePointsOnce) {
    TestScreen* s = MakeScreen("Page");
    s->OnScreenInit({});
    EXPECT_TRUE(s->isCSInitialized);
    EXPECT_EQ(&s->animatingTransform->GetSceneObject(), s->GetSceneObject().Child(0));
    EXPECT_EQ(s->canvasGroup.Get(), s->GetComponent<Engine::CanvasGroup>());
    EXPECT_EQ(s->leftPos, (Vec2{-900, 0}));
    EXPECT_EQ(s->rightPos, (Vec2{900, 0}));

    // Puts another transform in place of the one that was found. A second run of the first-time
    // setup would take child 0 again and overwrite it.
    SceneObject* other = s->GetSceneObject().CreateChild("Other");
    s->animatingTransform = other->AddComponent<Engine::RectTransform>();
    s->OnScreenInit({});
    EXPECT_EQ(&s->animatingTransform->GetSceneObject(), other);  // first init ran only once
    EXPECT_EQ(s->TopBarTextTitle(), "");
}

// One row for each style, filled by position, so the order of the fields matters to the table
// below. The resting pose between show and hide is the same for all rows and is not listed.
struct StyleCase {
    AnimationStyle style;
    Vec2 showFrom;      // anchored position when the show starts
    float showAlpha;    // opacity when the show starts
    float showScale;    // scale when the show starts
    Vec2 hideTo;        // anchored position when the hide ends
    float hiddenAlpha;  // opacity when the hide ends
    // Compared with a float tolerance because the scale reaches it by calculation, for example
    // from 1 down to 0.01.
    float hiddenScale;
};

class ScreenStyleTest : public ScreenTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(ScreenStyleTest, ShowsFromAndHidesToItsPlacesInTwoTenths) {
    const StyleCase& c = GetParam();
    TestScreen* s = MakeScreen("Page", {.index = 3, .style = c.style, .animated = true});
    bool shown = false;
    bool hidden = false;
    // The animations are called directly here, without the stack, so the parts they move have to
    // be looked up first.
    s->_CustomScreenInit();
    // Page 3 lies between the two indexes, so both directions of AutoSlide are covered by one run.
    BackStackManager::Instance().oldSceneIndex = 2;  // coming from a lower page
    BackStackManager::Instance().newSceneIndex = 4;  // leaving for a higher page

    s->PlayShowAnimation([&] { shown = true; });
    EXPECT_EQ(Position(s), c.showFrom);
    EXPECT_EQ(Alpha(s), c.showAlpha);
    EXPECT_EQ(ScaleX(s), c.showScale);
    World::RunFor(ANIM - Engine::Clock::DEFAULT_STEP);
    EXPECT_FALSE(shown);
    World::RunFrames(1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Position(s), (Vec2{0, 0}));
    EXPECT_EQ(Alpha(s), 1);
    EXPECT_EQ(ScaleX(s), 1);

    // Starts from the resting pose checked just above, so the end values are due to the hide
    // alone.
    s->PlayHideAnimation([&] { hidden = true; });
    World::RunFor(ANIM);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(Position(s), c.hideTo);
    EXPECT_EQ(Alpha(s), c.hiddenAlpha);
    EXPECT_FLOAT_EQ(ScaleX(s), c.hiddenScale);
}

// None is uneven: its show fades in from 0 without moving, while its hide changes nothing and so
// ends at opacity 1. AutoSlide moves without fading, hence 1 in both opacity columns.
INSTANTIATE_TEST_SUITE_P(
    Styles, ScreenStyleTest,
    ::testing::Values(StyleCase{AnimationStyle::None, {0, 0}, 0, 1, {0, 0}, 1, 1},  // hide: leaves at once
                      StyleCase{AnimationStyle::ModalStyle, {0, 0}, 0, 0.01f, {0, 0}, 0, 0.01f},
                      StyleCase{AnimationStyle::LeftSlide, {-400, 0}, 0, 1, {-400, 0}, 0, 1},
                      StyleCase{AnimationStyle::RightSlide, {400, 0}, 0, 1, {400, 0}, 0, 1},
                      StyleCase{AnimationStyle::BottomSlide, {0, -600}, 0, 1, {0, -600}, 0, 1},
                      // From page 2 to 3 it enters from the right; leaving for page 4 it goes left.
                      StyleCase{AnimationStyle::AutoSlide, {900, 0}, 1, 1, {-900, 0}, 1, 1}),
    [](const ::testing::TestParamInfo<StyleCase>& p) {
        // The name becomes part of the test's name, so it has to be unique among the rows and made
        // of letters and digits.
        return std::string(AnimationStyleName(p.param.style));
    });

// The object has neither a child panel nor a canvas group, so there is nothing to animate. The
// completion must still be reported, or the blocker would stay on after the push and the screen
// would never be switched off when paused.
TEST_F(ScreenTest, AScreenWithoutItsAnimatedPartsStillOpensAndReleasesTheBlocker) {
    SceneObject* root = World::CreateObject("Bare");
    root->AddComponent<Engine::RectTransform>();
    root->AddComponent<Engine::Canvas>();
    auto* s = root->AddComponent<TestScreen>();
    s->look = {.style = AnimationStyle::BottomSlide, .animated = true};
    // Switched off first, so that being active later is the work of the push.
    root->SetActive(false);
    Log::Capture log;

    BackStackManager::Instance().PushScene(s, true);

    EXPECT_TRUE(log.Contains(Log::Level::Error, "Bare"));
    EXPECT_TRUE(root->ActiveSelf());
    EXPECT_FALSE(blocker->ActiveSelf());
    s->OnScreenPause();  // hiding fails quietly and completes
    EXPECT_FALSE(root->ActiveSelf());
}

TEST_F(ScreenTest, NativeAdPlaceholderShowsOnActivationWhenTheScreenHasAds) {
    class AdScreen : public Engine::Cloneable<AdScreen, TestScreen> {
    public:
        bool HasNativeAds() const override { return true; }
    };
    auto* s = MakeScreen<AdScreen>("Ads");
    SceneObject* ad = s->GetSceneObject().CreateChild("NativeAd");
    // Both the placeholder and the screen are off at this point; activating the screen is what
    // turns the placeholder on.
    ad->SetActive(false);
    s->nativeAdGO = ad;
    s->GetSceneObject().SetActive(true);
    EXPECT_TRUE(ad->ActiveSelf());
    EXPECT_EQ(s->KillNativeAd(true), ad);
    EXPECT_EQ(s->CreateNativeAd(nullptr, nullptr, "template", 0, {}), nullptr);
}

}  // namespace
}  // namespace Orvanta::UI::Testing
