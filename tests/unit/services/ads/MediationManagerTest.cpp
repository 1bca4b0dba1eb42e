// The mediation manager over the scripted ads SDK.

#include <gmock/gmock.h>

#include "AdsFixture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "json/Log.h"
#include "platform/Settings.h"
#include "services/ads/BannerInset.h"
#include "services/ads/MediationManager.h"

namespace Orvanta::Services::Testing {
namespace {

using Platform::Ads::InitOutcome;
using Platform::Ads::LoadOutcome;
using Platform::Ads::ShowOutcome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class MediationManagerTest : public AdsTest {
protected:
    // A caller of the rewarded video as every one must be: subscribed to both events before asking, both
    // removed when either arrives (or when nothing was shown).
    struct RewardedCaller {
        // Keeps the events in order of arrival. A second entry would show that a subscription
        // outlived the first event.
        std::vector<std::string> seen;
        ActionEvent::ListenerId watched = 0;
        ActionEvent::ListenerId closed = 0;

        // Both listeners are added before the show call so that no event can slip past. When
        // nothing is shown no event will follow to clean up, so Ask calls Leave itself.
        bool Ask() {
            MediationManager& m = MediationManager::Instance();
            watched = m.OnRewardedVideoWatchedCompletely.Add([this] { Leave("watched"); });
            closed = m.OnRewardedVideoClosed.Add([this] { Leave("closed"); });
            const bool shown = m.ShowRewardedVideo();
            if (!shown) {
                Leave("not shown");
            }
            return shown;
        }
        // Runs from inside a listener and removes that listener along with the other one, so the
        // event has to allow removal while it is firing. Dropping both means that whichever event
        // comes second is not recorded. The listeners capture this, so the caller must live until
        // Leave has run.
        void Leave(const char* what) {
            seen.emplace_back(what);
            MediationManager::Instance().OnRewardedVideoWatchedCompletely.Remove(watched);
            MediationManager::Instance().OnRewardedVideoClosed.Remove(closed);
        }
    };

    // Adds up six SDK events. An unchanged sum after a second Init shows that nothing was
    // subscribed twice, and zero shows that the manager holds none of them.
    size_t SdkListeners() const {
        return sdk.initialized.ListenerCount() + sdk.interstitialDismissed.ListenerCount() +
               sdk.interstitialExpired.ListenerCount() + sdk.rewardedVideoClosed.ListenerCount() +
               sdk.rewardedVideoExpired.ListenerCount() + sdk.rewardReceived.ListenerCount();
    }
};

TEST_F(MediationManagerTest, InitListensForTheSdkBeforeStartingItThenLoadsThePluginsOfEnabledFormats) {
    profile.interstitial = false;
    const std::string initialize = "Initialize";
    const std::string banner = "LoadPlugins Banner " + BannerUnit();
    const std::string rewarded = "LoadPlugins Rewarded " + RewardedUnit();
    const std::string request = "RequestRewardedVideo " + RewardedUnit();
    struct Case {
        InitOutcome init;
        std::vector<std::string> calls;  // after Init and one frame
    };
    // The order tells when the SDK reported itself. With Succeed the report comes on a later
    // frame, so both plug-in loads precede the request for the video. With Immediate it comes
    // inside Initialize, so the request is made before any plug-ins are loaded. The interstitial
    // is switched off and appears in neither list.
    const Case cases[] = {
        {InitOutcome::Succeed, {initialize, banner, rewarded, request}},
        // An SDK that reports inside the call is heard too.
        {InitOutcome::Immediate, {initialize, request, banner, rewarded}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.init));
        FakeAdsSdk local;
        local.init.outcome = c.init;
        // The profile is passed as a function, not a value, so the manager sees changes a test
        // makes to it later.
        Manager().Setup({.sdk = &local, .adProfile = [this] { return profile; }});
        Manager().Init();
        EXPECT_EQ(Manager().GetSceneObject().Name(), "_MediationManager");
        // Checked before a frame runs. The interstitial listener is present even though the
        // profile has that format off, so subscribing does not depend on the profile.
        EXPECT_EQ(local.interstitialDismissed.ListenerCount(), 1U);
        EXPECT_EQ(local.rewardReceived.ListenerCount(), 1U);
        World::RunFrames(1);
        EXPECT_TRUE(Manager().IsSdkInitialized());
        // The listener for initialisation is given up once it has fired; the other subscriptions
        // stay.
        EXPECT_EQ(local.initialized.ListenerCount(), 0U);
        EXPECT_EQ(local.Calls(), c.calls);
        // Detaches the manager from the local SDK before that object goes out of scope at the end
        // of the pass.
        Manager().Setup({});
        EXPECT_EQ(local.rewardReceived.ListenerCount(), 0U);
    }
}

TEST_F(MediationManagerTest, ASecondInitAddsWhatTheProfileNowAllowsAndSubscribesNothingTwice) {
    profile.interstitial = false;
    Started();
    World::RunFrames(1);  // the first rewarded video arrives
    // Drops the calls of the first start, so the list below holds only what the second Init adds.
    sdk.ClearCalls();
    const size_t listeners = SdkListeners();
    profile.interstitial = true;
    // The SDK is already initialised, so there is no second Initialize and the request follows the
    // plug-ins at once, without a frame in between. Banner and rewarded plug-ins are not loaded
    // again.
    Manager().Init();
    EXPECT_EQ(SdkListeners(), listeners);
    EXPECT_THAT(sdk.Calls(), ElementsAre("LoadPlugins Interstitial " + InterstitialUnit(),
                                         "RequestInterstitial " + InterstitialUnit()));
}

TEST_F(MediationManagerTest, AFailingStartIsLoggedAndTheManagerStaysAsFarAsItGot) {
    {
        Log::Capture log;
        sdk.init.outcome = InitOutcome::Throw;
        // The exception stays inside Init. Listeners are added before Initialize is called, so the
        // count of zero below means that they were taken back after the failure.
        EXPECT_NO_THROW(Manager().Init());
        EXPECT_TRUE(log.Contains(Log::Level::Error, "scripted initialisation failure"));
        EXPECT_THAT(sdk.Calls(), ElementsAre("Initialize"));
        EXPECT_EQ(SdkListeners(), 0U);
    }
    // The next sign-in tries again; plug-ins that fail stop the rest of that start.
    sdk.init.outcome = InitOutcome::Succeed;
    // Formats start in the order banner, interstitial, rewarded. The interstitial call is recorded
    // and then throws, so the rewarded plug-ins are not reached and the reward event has no
    // listener.
    sdk.Script(AdFormat::Interstitial).pluginsThrow = true;
    sdk.ClearCalls();
    Manager().Init();
    EXPECT_THAT(sdk.Calls(), ElementsAre("Initialize", "LoadPlugins Banner " + BannerUnit(),
                                         "LoadPlugins Interstitial " + InterstitialUnit()));
    EXPECT_EQ(sdk.rewardReceived.ListenerCount(), 0U);
    // The listener for initialisation survives the plug-in failure, so the manager still learns
    // that the SDK has started.
    World::RunFrames(1);
    EXPECT_TRUE(Manager().IsSdkInitialized());
}

TEST_F(MediationManagerTest, BeforeTheSdkIsInitialisedNothingIsShownOrAskedFor) {
    // Returns the four answers in the order written, as a braced list is evaluated from left to
    // right. The calls without a result are judged by the SDK's call list instead.
    auto tryEverything = [] {
        MediationManager& m = Manager();
        m.ShowBanner();
        m.HideBanner();
        m.RequestInterstitialLoad();
        m.RequestRewardedVideoLoad();
        return std::vector<bool>{m.ShowInterstitial(), m.ShowRewardedVideo(), m.IsInterstitialLoaded(),
                                 m.IsRewardedVideoAvailable()};
    };
    // Parentheses make four elements that are all false, one for each answer of tryEverything.
    const std::vector<bool> nothing(4, false);
    EXPECT_EQ(tryEverything(), nothing);  // before Init
    EXPECT_THAT(sdk.Calls(), IsEmpty());

    // Init does call Initialize, but the SDK does not report back. That one call is cleared so
    // that the list can be expected empty again.
    sdk.init.outcome = InitOutcome::Never;
    Manager().Init();
    sdk.ClearCalls();
    World::RunFor(1);
    EXPECT_EQ(tryEverything(), nothing);
    EXPECT_THAT(sdk.Calls(), IsEmpty());
}

TEST_F(MediationManagerTest, TheProfileDecidesOnEveryCall) {
    Started();
    sdk.MakeReady(AdFormat::Interstitial, InterstitialUnit());
    // The ad stays ready while the profile changes twice with no Init in between. The refusal and
    // the later success can therefore only come from reading the profile at the time of the call.
    profile.interstitial = false;
    EXPECT_FALSE(Manager().ShowInterstitial());
    EXPECT_EQ(sdk.Count("ShowInterstitial"), 0);
    profile.interstitial = true;
    EXPECT_TRUE(Manager().ShowInterstitial());
    EXPECT_EQ(sdk.Count("ShowInterstitial"), 1);
}

TEST_F(MediationManagerTest, TheBannerIsRequestedOnceThenShownAndHidden) {
    Started();
    Manager().HideBanner();  // hiding before any request is harmless
    sdk.ClearCalls();
    // Four calls to the manager give four calls to the SDK, with a single request among them. The
    // banner that was requested is kept while hidden and shown again without a new request.
    Manager().ShowBanner();
    Manager().ShowBanner();
    Manager().HideBanner();
    Manager().ShowBanner();
    EXPECT_THAT(sdk.Calls(), ElementsAre("RequestBanner " + BannerUnit(), "ShowBanner " + BannerUnit(),
                                         "HideBanner " + BannerUnit(), "ShowBanner " + BannerUnit()));
    ASSERT_EQ(sdk.BannerRequests().size(), 1U);
    const Platform::Ads::BannerRequest& request = sdk.BannerRequests()[0];
    EXPECT_EQ(request.position, Platform::Ads::BannerPosition::BottomCenter);
    EXPECT_TRUE(request.maxSize.fullWidth);
    EXPECT_EQ(request.maxSize.height, 90);
    EXPECT_THAT(request.keywords, IsEmpty());
    World::RunFrames(1);
    EXPECT_TRUE(sdk.BannerVisible());

    // The story screen's views rise above the banner while it shows, and come back when it goes.
    Engine::SceneObject* views = World::CreateObject("Views");
    // Stretched to its parent, the rectangle's sizeDelta is the difference from the parent's
    // height, so zero means that it fills the parent.
    auto* rect = views->AddComponent<Engine::RectTransform>();
    rect->Stretch();
    views->AddComponent<BannerInset>();
    World::RunFrames(1);
    // With the pivot in the middle, a banner of height 100 gives a sizeDelta of -100 and a shift
    // of 50. The top edge moves 50 up and 50 down and stays put, while the bottom edge ends 100
    // higher, just above the banner.
    EXPECT_FLOAT_EQ(rect->Placement().sizeDelta.y, -sdk.bannerHeight);
    EXPECT_FLOAT_EQ(rect->Placement().anchoredPosition.y, sdk.bannerHeight / 2);
    Manager().HideBanner();
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(rect->Placement().sizeDelta.y, 0);
    // Shown again so that the empty list below covers a banner that is up. With the format off,
    // neither hiding nor showing reaches the SDK.
    Manager().ShowBanner();

    profile.banner = false;
    sdk.ClearCalls();
    Manager().HideBanner();
    Manager().ShowBanner();
    EXPECT_THAT(sdk.Calls(), IsEmpty());
}

TEST_F(MediationManagerTest, ABannerAskedForBeforeTheSdkIsReadyShowsWhenItIs) {
    // A chapter opens while the SDK is still starting: its banner comes once the SDK is initialised, and
    // not at all when the chapter was closed meanwhile.
    for (const bool closedMeanwhile : {false, true}) {
        SCOPED_TRACE(closedMeanwhile);
        FakeAdsSdk local;
        local.init = {.outcome = InitOutcome::Late, .seconds = 1};
        Manager().Setup({.sdk = &local, .adProfile = [this] { return profile; }});
        Manager().Init();
        // Nothing can be requested yet, so the manager only remembers that a banner is wanted.
        // HideBanner withdraws that wish.
        Manager().ShowBanner();
        if (closedMeanwhile) {
            Manager().HideBanner();
        }
        EXPECT_EQ(local.Count("RequestBanner"), 0);
        // Just past the one second the SDK takes to start.
        World::RunFor(1.1);
        ASSERT_TRUE(Manager().IsSdkInitialized());
        EXPECT_EQ(local.Count("RequestBanner"), closedMeanwhile ? 0 : 1);
        World::DestroyImmediate(&Manager().GetSceneObject());  // a fresh manager for the next case
    }
}

TEST_F(MediationManagerTest, AnInterstitialNotReadyIsAskedForAndShownOnceItArrives) {
    struct Case {
        LoadOutcome outcome;
        double seconds;
        double readyAfter;  // seconds after the first ask; < 0: never
    };
    // Small margins leave room for whole frames: an ad that loads at once is expected by 0.02, and
    // one that takes 3 seconds by 3.05.
    const Case cases[] = {
        {LoadOutcome::Succeed, 0, 0.02},
        {LoadOutcome::Late, 3, 3.05},
        {LoadOutcome::Fail, 0, -1},
        {LoadOutcome::Never, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        FakeAdsSdk local;
        local.Script(AdFormat::Interstitial).load = {.outcome = c.outcome, .seconds = c.seconds};
        local.Script(AdFormat::Interstitial).show = {.outcome = ShowOutcome::Complete};
        // Makes the manager ready without running a frame, so the first attempt below comes before
        // any ad can have arrived.
        local.init.outcome = InitOutcome::Immediate;
        Manager().Setup({.sdk = &local, .adProfile = [this] { return profile; }});
        Manager().Init();
        // Init asks for an interstitial too. Clearing that call lets the count of one stand for
        // the request made by the refused show.
        local.ClearCalls();

        EXPECT_FALSE(Manager().ShowInterstitial());
        EXPECT_EQ(local.Count("RequestInterstitial"), 1);
        if (c.readyAfter < 0) {
            // The count reaches two only with the second attempt, so in these ten seconds the
            // manager did not ask again by itself after a load that failed or did not answer.
            World::RunFor(10);
            EXPECT_FALSE(Manager().IsInterstitialLoaded());
            EXPECT_FALSE(Manager().ShowInterstitial());
            EXPECT_EQ(local.Count("RequestInterstitial"), 2);  // every attempt asks again
        } else {
            // The late ad is checked at 2.95, before its 3 seconds are up, and again at 3.05. For
            // the immediate one this wait is 0.02 - 0.1 = -0.08, a negative time during which the
            // ad must not arrive.
            World::RunFor(c.readyAfter - 0.1);
            EXPECT_FALSE(Manager().IsInterstitialLoaded());
            World::RunFor(0.1);
            EXPECT_TRUE(Manager().IsInterstitialLoaded());
            EXPECT_TRUE(Manager().ShowInterstitial());
            EXPECT_EQ(local.Count("ShowInterstitial"), 1);
            World::RunFrames(1);  // dismissed: the next one is asked for
            EXPECT_EQ(local.Count("RequestInterstitial"), 2);
        }
        // An ad that is not ready is an ordinary outcome and produces no report; only a failing
        // show does, as the next test checks.
        EXPECT_THAT(reports, IsEmpty());
        Manager().Setup({});
    }
}

TEST_F(MediationManagerTest, FailuresToShowAreReportedAndAnotherAdIsAskedFor) {
    struct Case {
        AdFormat format;
        const char* adType;
    };
    for (const Case& c :
         {Case{AdFormat::Interstitial, "Interstitial"}, Case{AdFormat::Rewarded, "RewardVideo"}}) {
        SCOPED_TRACE(c.adType);
        // Cleared for each format, so the expected size of one counts this pass alone.
        reports.clear();
        const bool interstitial = c.format == AdFormat::Interstitial;
        const std::string unit = interstitial ? InterstitialUnit() : RewardedUnit();
        const char* request = interstitial ? "RequestInterstitial" : "RequestRewardedVideo";
        sdk.Script(c.format).show = {.outcome = ShowOutcome::Throw, .error = "the network broke"};
        Started();
        World::RunFrames(1);
        ASSERT_TRUE(interstitial ? Manager().IsInterstitialLoaded() : Manager().IsRewardedVideoAvailable());
        sdk.ClearCalls();

        // The exception does not reach the caller. It turns into a false result, one report and
        // one request for a replacement.
        EXPECT_FALSE(interstitial ? Manager().ShowInterstitial() : Manager().ShowRewardedVideo());
        ASSERT_EQ(reports.size(), 1U);
        // Only a part of the report is compared, so it may carry more text around it. The line
        // break after the ad type makes sure that the type is matched to its end.
        EXPECT_THAT(reports[0],
                    HasSubstr(std::string("***Mediation Exception***\nFailure Reason: the network "
                                          "broke\nAd Type: ") +
                              c.adType + "\n"));
        EXPECT_EQ(sdk.Count(request), 1);
        // Puts the default outcome back so that the scripted failure does not outlast its pass.
        sdk.Script(c.format).show = {};
    }

    // A failing check is only logged, and counts as not ready.
    Log::Capture log;
    sdk.Script(AdFormat::Interstitial).checksThrow = true;
    EXPECT_FALSE(Manager().IsInterstitialLoaded());
    EXPECT_FALSE(Manager().ShowInterstitial());
    EXPECT_TRUE(log.Contains(Log::Level::Error, "scripted check failure"));
    // This is still the report of the rewarded pass, since the list was cleared when that pass
    // began. The failing checks added none.
    EXPECT_EQ(reports.size(), 1U);
}

TEST_F(MediationManagerTest, ARewardedVideoCallerIsRewardedOnlyWhenTheRewardComesBeforeTheClose) {
    struct Case {
        const char* name;
        ShowOutcome show;
        std::vector<std::string> fired;  // by the test, for Stay
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"watched to the end", ShowOutcome::Complete, {}, {"watched"}},
        {"closed early", ShowOutcome::CloseEarly, {}, {"closed"}},
        {"close reported before the reward", ShowOutcome::Stay, {"closed", "reward"}, {"closed"}},
    };
    Started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdk.Script(AdFormat::Rewarded).show = {.outcome = c.show};
        // Lets the video asked for at the start, or after the previous case, arrive before it is
        // needed.
        World::RunFrames(1);
        ASSERT_TRUE(Manager().IsRewardedVideoAvailable());
        sdk.ClearCalls();

        RewardedCaller caller;
        ASSERT_TRUE(caller.Ask());
        EXPECT_THAT(caller.seen, IsEmpty());  // never inside the call
        World::RunFrames(1);
        // Only the Stay case fires events by hand. Its close makes the caller drop both listeners,
        // so the reward that follows finds nobody and the caller ends with "closed" alone.
        for (const std::string& event : c.fired) {
            if (event == "closed") {
                sdk.FireRewardedVideoClosed();
            } else {
                sdk.FireRewardReceived();
            }
        }
        EXPECT_EQ(caller.seen, c.seen);
        EXPECT_EQ(Manager().OnRewardedVideoWatchedCompletely.ListenerCount(), 0U);
        EXPECT_EQ(Manager().OnRewardedVideoClosed.ListenerCount(), 0U);
        EXPECT_GE(sdk.Count("RequestRewardedVideo"), 1);  // the next video
        // The manager passes on no custom data, keywords or customer id with a rewarded video.
        EXPECT_EQ(sdk.RewardedCustomData().back(), std::nullopt);
        EXPECT_THAT(sdk.RewardedRequests().back().keywords, IsEmpty());
        EXPECT_EQ(sdk.RewardedRequests().back().customerId, std::nullopt);
    }

    // Nothing to show: the caller is told at once and keeps no subscription.
    sdk.Script(AdFormat::Rewarded).load = {.outcome = LoadOutcome::Never};
    World::RunFrames(1);
    // Expiry takes the video away and makes the manager ask for another. Loads are now scripted
    // not to answer, so none becomes available and the next Ask has nothing to show.
    sdk.FireExpired(AdFormat::Rewarded);
    ASSERT_FALSE(Manager().IsRewardedVideoAvailable());
    RewardedCaller late;
    EXPECT_FALSE(late.Ask());
    EXPECT_THAT(late.seen, ElementsAre("not shown"));
    EXPECT_EQ(Manager().OnRewardedVideoClosed.ListenerCount(), 0U);
}

TEST_F(MediationManagerTest, APlayerWithoutRewardedVideosIsShownNoneEvenWhenTheSdkHasOne) {
    profile.rewarded = false;
    Started();
    sdk.MakeReady(AdFormat::Rewarded, RewardedUnit());
    // Availability reflects what the SDK holds and ignores the profile, so it is no promise that a
    // show will succeed. ShowRewardedVideo does consult the profile, and its refusal sends no
    // request either.
    EXPECT_TRUE(Manager().IsRewardedVideoAvailable());
    EXPECT_FALSE(Manager().ShowRewardedVideo());
    EXPECT_THAT(sdk.Calls(), IsEmpty());
}

TEST_F(MediationManagerTest, ExpiredAdsAreReplaced) {
    Started();
    // Lets the first ads arrive, so that there is one of each format to expire.
    World::RunFrames(1);
    sdk.ClearCalls();
    ASSERT_EQ(sdk.FireExpired(AdFormat::Interstitial), 1);
    ASSERT_EQ(sdk.FireExpired(AdFormat::Rewarded), 1);
    EXPECT_THAT(sdk.Calls(), ElementsAre("RequestInterstitial " + InterstitialUnit(),
                                         "RequestRewardedVideo " + RewardedUnit()));
}

TEST_F(MediationManagerTest, ADestroyedManagerLeavesTheSdkWithoutListeners) {
    // Once started, and while still waiting for the SDK to report itself initialised.
    for (InitOutcome init : {InitOutcome::Succeed, InitOutcome::Never}) {
        SCOPED_TRACE(static_cast<int>(init));
        FakeAdsSdk local;
        local.init.outcome = init;
        auto listeners = [&local] {
            return local.initialized.ListenerCount() + local.interstitialDismissed.ListenerCount() +
                   local.interstitialExpired.ListenerCount() + local.rewardedVideoClosed.ListenerCount() +
                   local.rewardedVideoExpired.ListenerCount() + local.rewardReceived.ListenerCount();
        };
        Manager().Setup({.sdk = &local, .adProfile = [this] { return profile; }});
        Manager().Init();
        World::RunFrames(1);
        // Six listeners while the SDK has not reported itself, five once it has, because the one
        // for initialisation is then removed.
        EXPECT_EQ(listeners(), init == InitOutcome::Never ? 6U : 5U);
        World::Destroy(&Manager().GetSceneObject());
        World::RunFrames(1);
        EXPECT_EQ(listeners(), 0U);
        // Fires both events after the manager is gone; a subscription left behind would call into
        // a destroyed object.
        local.FireInitialized();
        local.FireRewardReceived();  // reaches nobody
        // Existing only looks for a manager. Manager() would not do here, since it supplies a new
        // one after the old one is destroyed.
        EXPECT_EQ(MediationManager::Existing(), nullptr);
    }
}

TEST_F(MediationManagerTest, AnSdkGoneBeforeTheManagerIsNoLongerUsed) {
    {
        FakeAdsSdk shortLived;
        Manager().Setup({.sdk = &shortLived, .adProfile = [this] { return profile; }});
        Manager().Init();
        // The first frame brings the initialisation and the second the ad that was then asked for.
        World::RunFrames(2);
        ASSERT_TRUE(Manager().ShowInterstitial());
    }
    // The manager notices that its SDK has been destroyed. From then on shows return false and
    // ShowBanner does nothing, with no Setup call needed to detach it.
    EXPECT_FALSE(Manager().HasSdk());
    EXPECT_FALSE(Manager().ShowInterstitial());
    EXPECT_FALSE(Manager().ShowRewardedVideo());
    Manager().ShowBanner();
    World::Destroy(&Manager().GetSceneObject());
    World::RunFrames(1);  // nothing is unsubscribed from the SDK that is gone

    Manager().Setup({.sdk = &sdk, .adProfile = [this] { return profile; }});
    Started();
    // One listener on the fixture's SDK shows that the new manager subscribed normally after its
    // predecessor's SDK had vanished.
    EXPECT_EQ(sdk.rewardReceived.ListenerCount(), 1U);
}

TEST_F(MediationManagerTest, TheConsentAnswerIsStoredAndReadBack) {
    struct Case {
        std::optional<int> stored;
        bool taken;
        bool consent;
    };
    // With nothing stored the question counts as unanswered, yet consent reads as true. Code that
    // must tell a given consent from this default has to ask IsEUConsentTaken as well.
    const Case cases[] = {{std::nullopt, false, true}, {1, true, true}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-1));
        settings->Delete(MediationManager::EU_CONSENT_KEY);
        if (c.stored) {
            settings->SetInt(MediationManager::EU_CONSENT_KEY, *c.stored);
        }
        EXPECT_EQ(Manager().IsEUConsentTaken(), c.taken);
        EXPECT_EQ(Manager().EUConsent(), c.consent);
    }
    for (bool answer : {false, true}) {
        Manager().SetEUConsent(answer);
        // A second Settings object over the same folder reads what was stored there, so the answer
        // cannot come merely from the memory of the first one.
        Platform::Settings reopened(settings->Folder());
        // The key is written out instead of using EU_CONSENT_KEY, so renaming the constant's
        // value, which would orphan answers already stored, fails here. The default of -1 keeps a
        // missing entry apart from a stored 0.
        EXPECT_EQ(reopened.GetInt("_gdpr_eu_consent", -1), answer ? 1 : 0);
        EXPECT_TRUE(Manager().IsEUConsentTaken());
        EXPECT_EQ(Manager().EUConsent(), answer);
    }
}

}  // namespace
}  // namespace Orvanta::Services::Testing
