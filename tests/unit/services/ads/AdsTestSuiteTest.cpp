// The developers' ads test page, tapped as a player taps, over the scripted ads SDK and server.

#include <gmock/gmock.h>

#include "AdsFixture.h"
#include "server/RestApi.h"
#include "services/ads/AdsTestSuite.h"
#include "unit/platform/ads/UiTap.h"

namespace Orvanta::Services::Testing {
namespace {

using Orvanta::Testing::TapElement;
using Platform::Ads::LoadOutcome;
using Platform::Ads::ShowOutcome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Object names below AdsTestSuite/Panel/Buttons. Tap completes its path with the same names, so
// renaming a button in the layout breaks both.
const char* const BUTTONS[] = {"Banner", "HideBanner", "Interstitial", "Rewarded", "CrossPromo", "Close"};

class AdsTestSuiteTest : public AdsTest {
protected:
    // Uses EXPECT because gtest's ASSERT macros work only in functions that return void. A caller
    // that needs the page must check the pointer itself.
    AdsTestSuite* OpenSuite() {
        AdsTestSuite* suite = AdsTestSuite::Open();
        EXPECT_NE(suite, nullptr);
        World::RunFrames(1);
        return suite;
    }
    // Taps a button of the page by its path, as the automation driver does.
    static bool Tap(const std::string& button) {
        return TapElement(World::Find(std::string("AdsTestSuite/Panel/Buttons/") + button));
    }
    // The lines written since `from`.
    std::vector<std::string> LinesSince(const AdsTestSuite& suite, size_t from) const {
        const auto& lines = suite.Lines();
        // The start is limited to the number of lines: from = 5 with 3 lines gives an empty list
        // and not an iterator past the end.
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
    }
};

// Opening a second time returns the page that is already there. The test never starts the manager,
// so it also shows the page before the SDK is initialised.
TEST_F(AdsTestSuiteTest, OpensOnceWithButtonsAPlayerCanTap) {
    AdsTestSuite* suite = OpenSuite();
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(AdsTestSuite::Open(), suite);
    EXPECT_EQ(suite->GetSceneObject().Name(), "AdsTestSuite");
    // Lays the page out now, so that the button heights read below are the final ones.
    Engine::LayoutRebuilder::Rebuild();
    for (const char* name : BUTTONS) {
        SCOPED_TRACE(name);
        Engine::SceneObject* button = World::Find(std::string("AdsTestSuite/Panel/Buttons/") + name);
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->GetComponent<Engine::RectTransform>()->CanvasRect().height, 120);
        EXPECT_NE(button->GetComponent<Engine::Button>(), nullptr);
    }

    // Before the SDK is up the page says so instead of pretending.
    const size_t from = suite->Lines().size();
    ASSERT_TRUE(Tap("Interstitial"));
    ASSERT_TRUE(Tap("Rewarded"));
    EXPECT_THAT(LinesSince(*suite, from),
                ElementsAre("Interstitial not available: the SDK is not initialised",
                            "Rewarded video not available: the SDK is not initialised"));
    EXPECT_THAT(suite->txtState->GetText(), HasSubstr("not initialised"));
    // The page answered both taps itself, and nothing reached the SDK.
    EXPECT_THAT(sdk.Calls(), ::testing::IsEmpty());
}

// The interstitial takes 2 seconds to arrive, so the first tap finds none ready and the second,
// after the wait, shows it.
TEST_F(AdsTestSuiteTest, SaysWhatTheBannerAndTheInterstitialDid) {
    sdk.Script(AdFormat::Interstitial).load = {.outcome = LoadOutcome::Late, .seconds = 2};
    // Set before Started, so the manager already finds rewarded videos switched off in the profile
    // when it initialises.
    profile.rewarded = false;
    Started();
    AdsTestSuite* suite = OpenSuite();
    const size_t from = suite->Lines().size();
    EXPECT_THAT(suite->txtState->GetText(), HasSubstr("SDK: initialised"));
    EXPECT_THAT(suite->txtState->GetText(), HasSubstr("Rewarded video: off"));

    ASSERT_TRUE(Tap("Banner"));
    ASSERT_TRUE(Tap("HideBanner"));
    ASSERT_TRUE(Tap("Interstitial"));
    // A little more than the scripted 2 seconds, so that the load has finished by the time the
    // frames have run.
    World::RunFor(2.1);
    EXPECT_THAT(suite->txtState->GetText(), HasSubstr("Interstitial: ready"));
    ASSERT_TRUE(Tap("Interstitial"));
    // Lines() keeps the order of writing, while the status text checked next has the latest line
    // on top.
    EXPECT_THAT(LinesSince(*suite, from),
                ElementsAre("Banner shown", "Banner hidden", "Interstitial not ready: loading one",
                            "Interstitial shown"));
    EXPECT_THAT(suite->txtStatus->GetText(), StartsWith("Interstitial shown\n"));  // newest first
    EXPECT_EQ(sdk.Count("RequestBanner"), 1);
    // Two taps but one show: the first tap did not reach ShowInterstitial.
    EXPECT_EQ(sdk.Count("ShowInterstitial"), 1);
}

// Follows a video from load to end for three scripted outcomes. After each one neither event may
// have a listener left, even when no video was shown; a leftover would write a second line for the
// next video.
TEST_F(AdsTestSuiteTest, FollowsARewardedVideoToItsEndAndLetsGoOfItsEvents) {
    struct Case {
        const char* name;
        LoadOutcome load;
        ShowOutcome show;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"watched",
         LoadOutcome::Succeed,
         ShowOutcome::Complete,
         {"Rewarded video shown", "Rewarded video: watched completely"}},
        {"closed early",
         LoadOutcome::Succeed,
         ShowOutcome::CloseEarly,
         {"Rewarded video shown", "Rewarded video: closed"}},
        {"none to show",
         LoadOutcome::Never,
         ShowOutcome::Complete,
         {"Rewarded video not ready: loading one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own SDK, so no script or loaded video carries over from the one
        // before.
        FakeAdsSdk local;
        local.Script(AdFormat::Rewarded) = {.load = {.outcome = c.load}, .show = {.outcome = c.show}};
        // Initialises at once, so the extra frame that Started runs is not needed here.
        local.init.outcome = Platform::Ads::InitOutcome::Immediate;
        Manager().Setup({.sdk = &local, .adProfile = [this] { return profile; }});
        Manager().Init();
        AdsTestSuite* suite = OpenSuite();  // a frame: the first video arrives (or not)
        const size_t from = suite->Lines().size();
        ASSERT_TRUE(Tap("Rewarded"));
        // Gives the scripted video time to end and the page time to write its line.
        World::RunFrames(2);
        EXPECT_EQ(LinesSince(*suite, from), c.lines);
        EXPECT_EQ(Manager().OnRewardedVideoWatchedCompletely.ListenerCount(), 0U);
        EXPECT_EQ(Manager().OnRewardedVideoClosed.ListenerCount(), 0U);
        World::Destroy(&suite->GetSceneObject());
        // The manager still points to local, which is destroyed at the end of this pass, so it has
        // to let go of it first.
        Manager().Setup({});
    }
}

// The same promotion is opened twice, left once by its close button and once by its action. Each
// way writes its own line, but only the action opens the address, so the opener holds one entry
// after two rounds.
TEST_F(AdsTestSuiteTest, SaysHowTheCrossPromotionEnded) {
    http.Answer(
        Api::RestApi::GetAPI_RewardedBackFill(),
        {.status = 200,
         .body = R"({"payload": {"title": "Moonlit Manor", "button": {"text": "Play", "color": "FFFFFF"},
                             "target": {"type": "external", "url": {"android": "https://play.example/m"}},
                             "timer": 0}})"});
    AdsTestSuite* suite = OpenSuite();
    const size_t from = suite->Lines().size();
    // Paths of the two buttons below the promotion's root object.
    for (const char* button : {"Close", "Panel/Action"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(Tap("CrossPromo"));
        ASSERT_TRUE(World::RunUntil([] { return CrossPromoInterstitial::IsLoaded(); }, 5));
        World::RunFrames(1);  // a countdown of 0 gives way to the close button at once
        ASSERT_TRUE(TapElement(World::Find(std::string(CrossPromoInterstitial::ROOT_NAME) + "/" + button)));
        // Lets the promotion finish and report back before the next round asks for another.
        World::RunFrames(1);
    }
    EXPECT_THAT(LinesSince(*suite, from),
                ElementsAre("Cross-promotion: asking the server", "Cross-promotion: closed",
                            "Cross-promotion: asking the server", "Cross-promotion: action"));
    EXPECT_THAT(opener.Opened(), ElementsAre("https://play.example/m"));
}

// The scripted video never ends by itself, so the page is still subscribed when it is closed. The
// page must then drop its listeners on its own, or a later event would call into a destroyed
// object.
TEST_F(AdsTestSuiteTest, CloseTakesThePageAwayWithItsSubscriptions) {
    sdk.Script(AdFormat::Rewarded).show = {.outcome = ShowOutcome::Stay};
    Started();
    World::RunFrames(1);
    OpenSuite();
    ASSERT_TRUE(Tap("Rewarded"));
    EXPECT_EQ(Manager().OnRewardedVideoClosed.ListenerCount(), 1U);  // the video is still on
    ASSERT_TRUE(Tap("Close"));
    // The page is looked up only after a frame, which gives its removal time to take effect.
    World::RunFrames(1);
    EXPECT_EQ(World::Find(AdsTestSuite::ROOT_NAME), nullptr);
    EXPECT_EQ(Manager().OnRewardedVideoClosed.ListenerCount(), 0U);
    EXPECT_EQ(Manager().OnRewardedVideoWatchedCompletely.ListenerCount(), 0U);
    // No expectation follows, because the call is itself the check: it has to get through with the
    // page gone.
    sdk.FireRewardedVideoClosed();  // reaches no page
}

}  // namespace
}  // namespace Orvanta::Services::Testing
