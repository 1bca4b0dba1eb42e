// The desktop ads SDK's test adverts, on the fixed-step clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTap.h"
#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "platform/ads/DesktopAdsSdk.h"

namespace Orvanta::Platform::Ads {
namespace {

using Engine::World;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Testing::TapElement;
using Testing::VisibleTexts;

// Tests here drive the SDK on simulated time: World::RunFor moves the clock, and the SDK's events
// are written as short texts into one list, so that both their content and their order can be
// compared. The usual path is Start, then one of the load helpers, then a show call. World and
// EventSystem are global and are reset around each test.
class DesktopAdsSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        Engine::EventSystem::Reset();
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
    }
    void TearDown() override {
        // The SDK goes first, while the world that holds its view still exists.
        sdk.reset();
        World::Reset();
        Engine::EventSystem::Reset();
    }

    // A started SDK with every format's plug-ins for UNIT, its events written into `events`.
    void Start(DesktopAdsSdk::Options options = {}) {
        sdk = std::make_unique<DesktopAdsSdk>(options);
        sdk->initialized.Add([this] { events.emplace_back("initialized"); });
        sdk->interstitialDismissed.Add([this](const std::string& u) { events.push_back("dismissed " + u); });
        sdk->interstitialExpired.Add(
            [this](const std::string& u) { events.push_back("interstitial expired " + u); });
        sdk->rewardedVideoClosed.Add([this](const std::string& u) { events.push_back("closed " + u); });
        sdk->rewardedVideoExpired.Add(
            [this](const std::string& u) { events.push_back("rewarded expired " + u); });
        sdk->rewardReceived.Add([this](const Reward& r) {
            events.push_back("reward " + r.unitId + " " + r.label + " " + std::to_string(r.amount));
        });
        for (AdFormat format : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
            sdk->LoadPlugins(format, {UNIT});
        }
        sdk->Initialize();
        // The extra 0.05 seconds puts the clock clearly past the delay, so the result does not
        // hang on the exact step at which it ends.
        World::RunFor(options.initSeconds + 0.05);
        ASSERT_TRUE(sdk->IsInitialized());
        // The "initialized" entry is dropped here, so tests that use Start see just the events
        // they cause themselves.
        events.clear();
    }
    void LoadInterstitial() {
        sdk->RequestInterstitial(UNIT, {});
        // The wait comes from the default options, not from those passed to Start. A test that
        // sets a longer load time would have to wait for itself.
        World::RunFor(DesktopAdsSdk::Options{}.loadSeconds + 0.05);
        // A failed ASSERT leaves this helper but not the test that called it, so the test carries
        // on after the failure is recorded.
        ASSERT_TRUE(sdk->IsInterstitialReady(UNIT));
    }
    void LoadRewarded() {
        sdk->RequestRewardedVideo(UNIT, {});
        World::RunFor(DesktopAdsSdk::Options{}.loadSeconds + 0.05);
        ASSERT_TRUE(sdk->IsRewardedVideoAvailable(UNIT));
    }
    // Gives null as long as the SDK has no view, so callers check the result or rely on an advert
    // being shown already.
    Engine::SceneObject* Find(const std::string& path) const {
        return sdk->View() ? sdk->View()->GetSceneObject().Find(path) : nullptr;
    }
    // Needs an existing view, so it is called after a rewarded video has been shown.
    std::string Countdown() const { return sdk->View()->rewardedCountdown->GetText(); }

    const std::string UNIT = "0f4b7c2e9a1d5836b0e4f7a2c9d16b38";
    std::unique_ptr<DesktopAdsSdk> sdk;
    std::vector<std::string> events;
};

TEST_F(DesktopAdsSdkTest, StartsAfterAMomentAndLoadsOnlyWhatItHasPluginsFor) {
    sdk = std::make_unique<DesktopAdsSdk>();
    int reports = 0;
    sdk->initialized.Add([&] { ++reports; });
    sdk->LoadPlugins(AdFormat::Interstitial, {UNIT});
    sdk->RequestInterstitial(UNIT, {});  // before initialisation: ignored
    sdk->Initialize();
    // The second call must not start a second initialisation: the report count is still 1 at the
    // end.
    sdk->Initialize();
    EXPECT_FALSE(sdk->IsInitialized());
    World::RunFor(0.1);
    EXPECT_EQ(reports, 0);
    // Together with the 0.1 seconds above this makes 0.25 seconds, by which time the SDK must have
    // started.
    World::RunFor(0.15);
    EXPECT_TRUE(sdk->IsInitialized());
    EXPECT_EQ(reports, 1);
    // The request made before initialisation was dropped and not queued, so nothing is ready even
    // now.
    EXPECT_FALSE(sdk->IsInterstitialReady(UNIT));

    // A load takes a few frames; a unit without plug-ins, or a format without them, gets nothing.
    sdk->RequestInterstitial(UNIT, {});
    sdk->RequestInterstitial("other-unit", {});
    sdk->RequestRewardedVideo(UNIT, {});
    World::RunFrames(3);
    EXPECT_FALSE(sdk->IsInterstitialReady(UNIT));
    World::RunFor(0.25);
    EXPECT_TRUE(sdk->IsInterstitialReady(UNIT));
    EXPECT_FALSE(sdk->IsInterstitialReady("other-unit"));
    EXPECT_FALSE(sdk->IsRewardedVideoAvailable(UNIT));
}

TEST_F(DesktopAdsSdkTest, InterstitialOffersItsCloseButtonAfterItsDelay) {
    Start();
    LoadInterstitial();
    // A screen below with a button of its own: the advert covers it.
    Engine::SceneObject* screen = World::CreateObject("Screen");
    screen->AddComponent<Engine::RectTransform>();
    screen->AddComponent<Engine::Canvas>()->sortOrder = 1000;
    Engine::SceneObject* below = screen->CreateChild("Below");
    // The button fills its canvas, so a tap that got past the advert would be counted.
    below->AddComponent<Engine::RectTransform>()->Stretch();
    below->AddComponent<Engine::Image>();
    int belowTaps = 0;
    below->AddComponent<Engine::Button>()->onClick.AddListener([&] { ++belowTaps; });

    sdk->ShowInterstitial(UNIT);
    EXPECT_EQ(sdk->FullScreenShown(), AdFormat::Interstitial);
    // Showing uses up the loaded advert at once, not when it is closed.
    EXPECT_FALSE(sdk->IsInterstitialReady(UNIT));
    Engine::SceneObject* panel = Find("Interstitial");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->ActiveInHierarchy());
    EXPECT_THAT(VisibleTexts(panel), Contains(TestAdvertsView::LABEL));
    EXPECT_THAT(VisibleTexts(panel), Contains(UNIT));
    // The advert's canvas has to sort above the screen's 1000, or the screen would cover it and
    // take its taps.
    EXPECT_GT(sdk->View()->GetComponent<Engine::Canvas>()->EffectiveSortOrder(), 1000);

    Engine::SceneObject* close = Find("Interstitial/Close");
    // The close button is still hidden at 2.9 seconds and must be there after 0.2 more, which
    // places its delay between 2.9 and 3.1 seconds.
    World::RunFor(2.9);
    EXPECT_FALSE(close->ActiveInHierarchy());
    // The layout is brought up to date before the tap, because hits are found from the elements'
    // rectangles.
    Engine::LayoutRebuilder::Rebuild();
    Engine::EventSystem::Tap(Engine::Canvas::CanvasToScreen({540, 960}));
    EXPECT_EQ(belowTaps, 0);
    World::RunFor(0.2);
    ASSERT_TRUE(close->ActiveInHierarchy());
    EXPECT_THAT(events, IsEmpty());

    ASSERT_TRUE(TapElement(close));
    EXPECT_THAT(events, ElementsAre("dismissed " + UNIT));
    EXPECT_FALSE(panel->ActiveInHierarchy());
    EXPECT_EQ(sdk->FullScreenShown(), std::nullopt);
}

TEST_F(DesktopAdsSdkTest, RewardedVideoGrantsItsRewardOnlyWhenItRunsToTheEnd) {
    struct Case {
        const char* name;
        double closeAfter;  // seconds on screen before the close button is pressed; < 0: never
        std::vector<std::string> events;
    };
    // The reward comes before the closing event when the video runs out. Closing by hand gives the
    // closing event alone, even at 4.9 of its 5 seconds.
    const std::vector<Case> cases = {
        {"watched to the end", -1, {"reward " + UNIT + " Test reward 1", "closed " + UNIT}},
        {"closed at once", 0, {"closed " + UNIT}},
        {"closed in the last second", 4.9, {"closed " + UNIT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        LoadRewarded();
        sdk->ShowRewardedVideo(UNIT, std::nullopt);
        Engine::SceneObject* panel = Find("Rewarded");
        ASSERT_TRUE(panel->ActiveInHierarchy());
        EXPECT_THAT(VisibleTexts(panel), Contains(TestAdvertsView::LABEL));
        if (c.closeAfter >= 0) {
            World::RunFor(c.closeAfter);
            EXPECT_THAT(events, IsEmpty());
            ASSERT_TRUE(TapElement(Find("Rewarded/Close")));
            // Time runs on past the full length of the video, so a reward still granted by a
            // leftover timer would show up in the list.
            World::RunFor(6);
        } else {
            std::vector<std::string> shown;
            // Starting half a second in puts each sample in the middle of a countdown second: "5"
            // at 0.5 seconds, "1" at 4.5. The last step ends at 5.5, after the video has finished.
            World::RunFor(0.5);
            for (int second = 0; second < 5; ++second) {
                shown.push_back(Countdown());
                EXPECT_THAT(events, IsEmpty());
                World::RunFor(1);
            }
            EXPECT_THAT(shown, ElementsAre("5", "4", "3", "2", "1"));
        }
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(panel->ActiveInHierarchy());
        EXPECT_FALSE(sdk->IsRewardedVideoAvailable(UNIT));
        // Start builds a new SDK for the next case, so the events, the SDK and the world are
        // cleared by hand, with the SDK before the world as in TearDown.
        events.clear();
        sdk.reset();
        World::Reset();
    }
}

TEST_F(DesktopAdsSdkTest, BannerStripsAlongTheBottomWhileShown) {
    Start();
    sdk->RequestBanner({.unitId = UNIT, .maxSize = {.fullWidth = true, .height = 90}});
    EXPECT_FALSE(sdk->IsBannerVisible());
    World::RunFor(0.3);
    // No ShowBanner call was needed: a requested banner appears by itself once it has loaded.
    ASSERT_TRUE(sdk->IsBannerVisible());
    Engine::SceneObject* strip = Find("Banner");
    EXPECT_THAT(VisibleTexts(strip), Contains(TestAdvertsView::LABEL));
    Engine::LayoutRebuilder::Rebuild();
    const Engine::Rect rect = strip->GetComponent<Engine::RectTransform>()->CanvasRect();
    EXPECT_FLOAT_EQ(rect.y, 0);
    EXPECT_FLOAT_EQ(rect.height, DesktopAdsSdk::BANNER_POINTS * DesktopAdsSdk::UNITS_PER_POINT);
    EXPECT_FLOAT_EQ(rect.width, Engine::Canvas::REFERENCE_WIDTH);

    sdk->HideBanner(UNIT);
    EXPECT_FALSE(sdk->IsBannerVisible());
    // No time passes between hiding and showing, so the loaded banner must have been kept.
    sdk->ShowBanner(UNIT);
    EXPECT_TRUE(sdk->IsBannerVisible());

    // Hidden while it was still loading: it stays hidden when it arrives.
    const std::string other = "5a1c";
    sdk->LoadPlugins(AdFormat::Banner, {other});
    sdk->RequestBanner({.unitId = other});
    // The first banner was visible a moment ago. Requesting another unit takes it off the screen
    // right away, before the new one has loaded.
    EXPECT_FALSE(sdk->IsBannerVisible());
    sdk->HideBanner(other);
    World::RunFor(0.3);
    EXPECT_FALSE(sdk->IsBannerVisible());
}

TEST_F(DesktopAdsSdkTest, LoadedAdvertsExpire) {
    Start({.adLifetimeSeconds = 60});
    LoadInterstitial();
    LoadRewarded();
    // The interstitial was loaded first and is a little older than the rewarded video, yet neither
    // has reached 60 seconds here. The next 1.5 seconds take both past it.
    World::RunFor(59);
    EXPECT_THAT(events, IsEmpty());
    World::RunFor(1.5);
    EXPECT_THAT(events, ElementsAre("interstitial expired " + UNIT, "rewarded expired " + UNIT));
    EXPECT_FALSE(sdk->IsInterstitialReady(UNIT));
    EXPECT_FALSE(sdk->IsRewardedVideoAvailable(UNIT));

    // At the developer's word, and a new one loads after it.
    events.clear();
    LoadInterstitial();
    sdk->Expire(AdFormat::Interstitial);
    EXPECT_THAT(events, ElementsAre("interstitial expired " + UNIT));
    // The helper's own check makes this the proof that an expired advert does not block the next
    // load.
    LoadInterstitial();
}

TEST_F(DesktopAdsSdkTest, ShowingWhatCannotBeShownThrows) {
    sdk = std::make_unique<DesktopAdsSdk>();
    EXPECT_THROW(sdk->ShowInterstitial(UNIT), AdsError);  // not initialised
    // Start replaces the uninitialised SDK with a new one that is ready but has nothing loaded, so
    // the next two calls fail for a different reason.
    Start();
    EXPECT_THROW(sdk->ShowInterstitial(UNIT), AdsError);  // nothing loaded
    EXPECT_THROW(sdk->ShowRewardedVideo(UNIT, std::nullopt), AdsError);
    LoadInterstitial();
    LoadRewarded();
    sdk->ShowInterstitial(UNIT);
    EXPECT_THROW(sdk->ShowRewardedVideo(UNIT, std::nullopt), AdsError);  // another advert is on screen
    // A refused show must not use up the advert, which stays ready for later.
    EXPECT_TRUE(sdk->IsRewardedVideoAvailable(UNIT));
    EXPECT_THAT(events, IsEmpty());
}

}  // namespace
}  // namespace Orvanta::Platform::Ads
