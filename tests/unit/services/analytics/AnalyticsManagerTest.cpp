/*
 * Drives the analytics manager against scripted doubles of its three SDKs and checks what reaches
 * each of them. A test starts from a reset world with the doubles passed to Setup, calls Init when
 * the SDKs have to be started, and then plays late answers by advancing world time or by calling a
 * double directly. The manager receives only the addresses of the doubles, so tests that build a
 * local double per case reset the world before that double goes out of scope.
 */
#include <gtest/gtest.h>

#include "app/Config.h"
#include "engine/World.h"
#include "json/Log.h"
#include "platform/analytics/AnalyticsDoubles.h"
#include "services/analytics/AnalyticsManager.h"

namespace Orvanta::Services {
namespace {

using Engine::World;
using Platform::DependencyStatus;
using Platform::ScriptedAnswer;

class AnalyticsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first so that Setup acts on the manager this test will use, not on one
        // left from an earlier world.
        World::Reset();
        Manager().Setup({.attribution = &attribution, .gameAnalytics = &game, .appAnalytics = &app});
    }
    // gtest calls this before the fixture's members are destroyed, so the world is reset while the
    // doubles still exist.
    void TearDown() override { World::Reset(); }

    static AnalyticsManager& Manager() { return AnalyticsManager::Instance(); }

    Platform::TestAttribution attribution;
    Platform::TestGameAnalytics game;
    Platform::TestAppAnalytics app;
};

TEST_F(AnalyticsManagerTest, InitStartsTheThreeSdks) {
    EXPECT_EQ(Manager().GetSceneObject().Name(), "_AnalyticsManager");
    // There is no id until Init has started the attribution SDK; the same getter is expected to
    // return the double's id afterwards.
    EXPECT_EQ(Manager().GetAttributionID(), std::nullopt);
    Manager().Init();

    ASSERT_EQ(attribution.starts.size(), 1U);
    const Platform::AttributionConfig& config = attribution.starts[0];
    EXPECT_EQ(config.appToken, Config::GetString("attribution_appKey"));
    EXPECT_FALSE(config.appToken.empty());
    // This build's configuration is not in development mode.
    ASSERT_FALSE(Config::IS_DEV_MODE());
    // The production environment and suppressed SDK logging go with a build outside development
    // mode, which is why the assertion above ends the test in any other build.
    EXPECT_EQ(config.environment, Platform::AttributionEnvironment::Production);
    EXPECT_EQ(config.logLevel, Platform::AttributionLogLevel::Suppress);
    EXPECT_TRUE(config.launchDeferredDeeplink);
    EXPECT_TRUE(config.deferredDeeplink);
    EXPECT_EQ(Manager().GetAttributionID(), "attribution-test-id");

    EXPECT_EQ(game.initializeCount, 1);
    EXPECT_EQ(app.checkCount, 1);
    // No frame runs between Init and this check, so the double's default dependency answer has to
    // take effect inside Init.
    EXPECT_TRUE(Manager().IsAppAnalyticsInit());
}

TEST_F(AnalyticsManagerTest, DeepLinksSetTheKeywordAndTheNumberAfterTheLastMarker) {
    // The keyword may stand anywhere in the link, but the number is read only behind the keyword
    // and an underscore. So "event_1/event_34" gives 34 from the last marker, "event_12?src=x"
    // stops at the question mark and gives 12, and text that is no int gives 0.
    struct Case {
        const char* url;
        const char* keyword;
        int id;
    } cases[] = {
        {"orvanta://open/event_12?src=x", "event", 12},
        {"https://go.example/campaign/match_7", "match", 7},
        {"orvanta://open/event", "event", 99},  // no "event_": the id stays
        {"orvanta://open/event_abc?x=1", "event", 0},
        {"orvanta://open/event_1/event_34", "event", 34},
        {"orvanta://open/match_5?from=event", "event", 99},  // "event" wins, and there is no "event_"
        {"orvanta://open/event_99999999999", "event", 0},    // not an int
        {"orvanta://open/welcome", "", 99},                  // neither: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Both fields are set again for each row. No row's link yields 99, so an expected 99
        // proves the id was left alone, while an expected 0 proves it was overwritten.
        Manager().keyword = "";
        Manager().id = 99;
        Log::Capture capture;
        Manager().ProcessDeeplink(c.url);
        EXPECT_TRUE(capture.Contains(Log::Level::Info, std::string("Deeplink URL: ") + c.url));
        EXPECT_EQ(Manager().keyword, c.keyword);
        EXPECT_EQ(Manager().id, c.id);
    }
}

TEST_F(AnalyticsManagerTest, TheDeferredLinkIsReadWhenTheSdkAnswers) {
    // Both times count from Init. The Late row looks just before and just after the double's
    // 2-second delay, at 1.9 and 2.1.
    struct Case {
        ScriptedAnswer answer;
        double beforeSeconds;  // nothing yet after this long
        double afterSeconds;   // the link after this long (negative: never)
    } cases[] = {
        {ScriptedAnswer::Succeed, 0, 0},
        {ScriptedAnswer::Late, 1.9, 2.1},
        {ScriptedAnswer::Fail, 10, -1},
        {ScriptedAnswer::Never, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        World::Reset();
        Platform::TestAttribution sdk;
        sdk.deferredAnswer = c.answer;
        sdk.deferredLink = "orvanta://open/match_7";
        sdk.lateSeconds = 2;
        Manager().Setup({.attribution = &sdk});
        Manager().Init();
        // Succeed is left out because its link may already have arrived inside Init, when the
        // keyword is no longer empty.
        if (c.answer != ScriptedAnswer::Succeed) {
            World::RunFor(c.beforeSeconds);
            EXPECT_EQ(Manager().keyword, "");
        }
        if (c.afterSeconds >= 0) {
            // Takes off the time already run: for Late, 2.1 - 1.9 = 0.2 seconds more carry the
            // clock past the delay.
            World::RunFor(c.afterSeconds - c.beforeSeconds);
            EXPECT_EQ(Manager().keyword, "match");
            EXPECT_EQ(Manager().id, 7);
        }
        World::Reset();
    }
}

TEST_F(AnalyticsManagerTest, ALateDeferredLinkAfterTheManagerIsGoneIsDropped) {
    // Keeps the double from answering by itself, so the test can choose a moment after the
    // manager's end.
    attribution.deferredAnswer = ScriptedAnswer::Never;
    Manager().Init();
    World::Destroy(&Manager().GetSceneObject());
    World::RunFrames(1);
    // Existing() may return null, which Instance() could not show: the other tests rely on
    // Instance() for a manager after a reset.
    EXPECT_EQ(AnalyticsManager::Existing(), nullptr);
    // Init's callback now runs with no manager left; the check after it shows that the link does
    // not bring a new one to life.
    attribution.AnswerDeferredLinkNow("orvanta://open/event_3");
    EXPECT_EQ(AnalyticsManager::Existing(), nullptr);
}

TEST_F(AnalyticsManagerTest, AttributionEventsCarryOneParameterPerNonEmptyKey) {
    using Params = std::vector<std::pair<std::string, std::string>>;
    // The key alone decides whether a pair is sent. A value under an empty key is dropped
    // ("ignored"), while an empty value under a real key is kept ("chapter" with "").
    struct Case {
        const char* key1;
        const char* val1;
        const char* key2;
        const char* val2;
        Params expected;
    } cases[] = {
        {"", "", "", "", {}},
        {"story", "12", "", "", {{"story", "12"}}},
        {"", "ignored", "chapter", "3", {{"chapter", "3"}}},
        {"story", "12", "chapter", "", {{"story", "12"}, {"chapter", ""}}},
    };
    for (const Case& c : cases) {
        // One double serves all rows, so its list is emptied to keep the count of one event per
        // row meaningful. No Init was called: Setup alone is enough for the event to arrive.
        attribution.events.clear();
        Manager().TrackAttributionEvent("tok123", c.key1, c.val1, c.key2, c.val2);
        ASSERT_EQ(attribution.events.size(), 1U);
        EXPECT_EQ(attribution.events[0].token, "tok123");
        EXPECT_EQ(attribution.events[0].callbackParameters, c.expected);
    }
}

TEST_F(AnalyticsManagerTest, DesignEventsWithZeroGoWithoutValueAndAdEventsWithoutNames) {
    Manager().TrackDesignEvent("chapter:start", 0);
    // 2.5 is exact in binary, so the float compares equal to the double in the expected list.
    Manager().TrackDesignEvent("gems", 2.5F);
    Manager().TrackAdEvent(Platform::AdAction::Clicked, Platform::AdType::Interstitial);
    using Design = Platform::TestGameAnalytics::Design;
    EXPECT_EQ(game.designEvents, (std::vector<Design>{{"chapter:start", std::nullopt}, {"gems", 2.5}}));
    EXPECT_EQ(game.adEvents, (std::vector<Platform::TestGameAnalytics::Ad>{
                                 {Platform::AdAction::Clicked, Platform::AdType::Interstitial, "", ""}}));
}

TEST_F(AnalyticsManagerTest, AppEventsWaitForAnAvailableDependencyAnswer) {
    using Names = std::vector<std::string>;
    // An event tracked before the dependency answer is lost rather than queued: in the Late row
    // "before" never arrives, although the answer is Available by the time "after" is sent.
    struct Case {
        ScriptedAnswer answer;
        Names sent;                // of "before" (right after Init) and "after" (one second later)
        const char* loggedStatus;  // the error logged, nullptr: none
    } cases[] = {
        {ScriptedAnswer::Succeed, {"before", "after"}, nullptr},  // answered inside Init
        {ScriptedAnswer::Late, {"after"}, nullptr},
        {ScriptedAnswer::Fail, {}, "missing"},
        {ScriptedAnswer::Cancel, {}, "cancelled"},
        {ScriptedAnswer::Never, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        World::Reset();
        Platform::TestAppAnalytics sdk;
        sdk.dependencyAnswer = c.answer;
        // Half a second puts the late answer between the two events, which are sent at 0 and 1.0
        // seconds.
        sdk.lateSeconds = 0.5;
        Manager().Setup({.appAnalytics = &sdk});
        // Opened before Init, because a dependency error may be logged while Init is still
        // running.
        Log::Capture capture;
        Manager().Init();
        Manager().TrackAppEvent("before");
        World::RunFor(1.0);
        Manager().TrackAppEvent("after");
        EXPECT_EQ(sdk.loggedEvents, c.sent);
        if (c.loggedStatus != nullptr) {
            EXPECT_TRUE(capture.Contains(Log::Level::Error, c.loggedStatus));
        } else {
            EXPECT_EQ(capture.Count(Log::Level::Error), 0U);
        }
        World::Reset();
    }
}

TEST_F(AnalyticsManagerTest, TheDependencyAnswerMayComeFromAnotherThread) {
    app.dependencyAnswer = ScriptedAnswer::Never;
    Manager().Init();
    Manager().TrackAppEvent("too early");
    app.AnswerDependenciesFromThread(DependencyStatus::Available);
    // No frame runs after the answer, so the flag must be set by the time the call returns and
    // cannot depend on the frame loop.
    EXPECT_TRUE(Manager().IsAppAnalyticsInit());
    Manager().TrackAppEvent("chapter_done");
    EXPECT_EQ(app.loggedEvents, std::vector<std::string>{"chapter_done"});

    // An answer after the manager is gone touches nothing of it.
    app.dependencyAnswer = ScriptedAnswer::Never;
    Manager().Init();
    World::Reset();
    // No expectation follows; the test passes when this answer, to the request left open by the
    // second Init, returns without a crash.
    app.AnswerDependenciesFromThread(DependencyStatus::Missing);
}

TEST_F(AnalyticsManagerTest, WithoutSdksEveryCallIsOnlyLogged) {
    // Replaces the three doubles from SetUp with no SDK at all. The calls below must simply
    // return, and the two getters must report that nothing was started.
    Manager().Setup({});
    Manager().Init();
    Manager().TrackAttributionEvent("tok", "k", "v");
    Manager().TrackDesignEvent("d", 1);
    Manager().TrackAdEvent(Platform::AdAction::Show, Platform::AdType::Banner);
    Manager().TrackAppEvent("a");
    EXPECT_EQ(Manager().GetAttributionID(), std::nullopt);
    EXPECT_FALSE(Manager().IsAppAnalyticsInit());
}

}  // namespace
}  // namespace Orvanta::Services
