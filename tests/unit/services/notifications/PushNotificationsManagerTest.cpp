/*
 * Checks the push notification manager with a double of the push SDK and the fixture's scripted
 * HTTP client. Starting the SDK comes before anything else is asked of it, either through Init or
 * through the first call that needs it. When a notification is opened, the manager takes the id
 * from its JSON data, sends a GET request without authorization and does no more with the answer
 * than log that it came.
 */
#include <gtest/gtest.h>

#include "NotificationsFixture.h"
#include "json/Log.h"
#include "platform/notifications/NotificationDoubles.h"
#include "services/notifications/PushNotificationsManager.h"

namespace Orvanta::Services {
namespace {

using Engine::World;
using Platform::PermissionScript;
using Testing::NotificationsTest;
namespace Http = Platform::Http;

class PushNotificationsManagerTest : public NotificationsTest {
protected:
    void SetUp() override {
        // Resets the world before Setup, so the double goes to the new manager. No HTTP answer is
        // scripted here; tests that expect a request add their own.
        NotificationsTest::SetUp();
        Manager().Setup({.push = &push});
    }
    static PushNotificationsManager& Manager() { return PushNotificationsManager::Instance(); }

    Platform::TestPush push;
};

TEST_F(PushNotificationsManagerTest, InitStartsTheSdkThenAsksForPermissionWhateverTheAnswer) {
    for (PermissionScript script : {PermissionScript::Grant, PermissionScript::Deny, PermissionScript::Cancel,
                                    PermissionScript::Late, PermissionScript::Never}) {
        SCOPED_TRACE(static_cast<int>(script));
        World::Reset();
        Platform::TestPush sdk;
        sdk.permission = script;
        Manager().Setup({.push = &sdk});
        Manager().Init();
        ASSERT_EQ(sdk.inits.size(), 1U);
        const Platform::PushConfig& config = sdk.inits[0];
        EXPECT_EQ(config.appId, Config::GetString("pushAppId"));
        EXPECT_EQ(config.appId.size(), 36U);
        EXPECT_TRUE(config.notificationOpened);
        // The SDK's own prompt stays off because the manager asks for permission itself, which
        // promptCount below confirms happened once.
        EXPECT_FALSE(config.autoPromptForPermission);
        EXPECT_FALSE(config.openLaunchUrlsInApp);
        EXPECT_EQ(config.foregroundDisplay, Platform::ForegroundDisplay::Notification);
        EXPECT_TRUE(Manager().isInitialized);
        EXPECT_EQ(sdk.promptCount, 1);
        // Long enough for the Late script to answer; only Never leaves the list of answers empty.
        World::RunFor(2);
        EXPECT_EQ(sdk.permissionAnswers.size(), script == PermissionScript::Never ? 0U : 1U);
        EXPECT_TRUE(http.Sent().empty());
        // The double belongs to this pass of the loop, so the manager holding its address has to
        // go first.
        World::Reset();
    }
}

TEST_F(PushNotificationsManagerTest, UserIdTagsAndSubscriptionStartTheSdkFirstWhenNeeded) {
    Manager().SetUserID("42");
    Manager().AddTag("level", "3");
    Manager().EnableDisableNotification(false);
    // Init was never called: the first of the three calls started the SDK, and the other two did
    // not start it again.
    EXPECT_EQ(push.inits.size(), 1U);
    EXPECT_EQ(push.userIds, std::vector<std::string>{"42"});
    EXPECT_EQ(push.tags, (std::vector<std::pair<std::string, std::string>>{{"level", "3"}}));
    EXPECT_EQ(push.subscriptions, std::vector<bool>{false});

    // The SDK not being ready for the user id is not the caller's problem.
    push.notReady = true;
    Log::Capture capture;
    EXPECT_NO_THROW(Manager().SetUserID("43"));
    // The id "43" was not recorded; the failure shows up as one warning instead of an exception.
    EXPECT_EQ(push.userIds, std::vector<std::string>{"42"});
    EXPECT_EQ(capture.Count(Log::Level::Warning), 1U);
}

TEST_F(PushNotificationsManagerTest, AnOpenedNotificationWithAnIdIsReportedWithoutAuthorization) {
    http.Answer([](const Http::Request&) { return true; },
                {.status = 200, .body = R"({"payload":{"token":"SECRET-1"},"callbacks":[]})"});
    // The id may be a JSON string or a number, both reported as "17". A missing or null id, or one
    // with characters that would alter the address such as "/" or "?", sends nothing.
    struct Case {
        const char* data;
        const char* reportedId;  // nullptr: nothing is sent
    } cases[] = {
        {R"({"id":"17"})", "17"},    {R"({"id":17,"other":"x"})", "17"},    {R"({})", nullptr},
        {R"({"id":null})", nullptr}, {R"({"id":"../auth/join"})", nullptr}, {R"({"id":"17?x=1"})", nullptr},
    };
    Manager().Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // The client is shared by all rows, so earlier requests must not count towards this one.
        http.ClearSent();
        Log::Capture capture;
        push.OpenNotification(*Json::Parse<Json::Value>(c.data));
        Settle();
        if (c.reportedId == nullptr) {
            EXPECT_TRUE(http.Sent().empty());
            continue;
        }
        ASSERT_EQ(http.Sent().size(), 1U);
        const Http::Request& sent = http.Sent()[0];
        EXPECT_EQ(sent.method, Http::Method::Get);
        EXPECT_EQ(sent.url, OpenUrl(c.reportedId));
        EXPECT_FALSE(HasAuthorization(sent));
        EXPECT_TRUE(capture.Contains(Log::Level::Info, "Notification open answer"));
        // The scripted answer carries a token, and no entry at any level may repeat it, so the log
        // line must not include the raw answer.
        for (const auto& entry : capture.Entries()) {
            EXPECT_EQ(entry.message.find("SECRET"), std::string::npos) << entry.message;
        }
    }
}

TEST_F(PushNotificationsManagerTest, TheAnswerIsOnlyLoggedHoweverTheServerAnswers) {
    // In these rows exactly one of the two effects is expected: an answer is logged, or a
    // transport failure shows the network error notice. The late row answers after 120 polls,
    // which must fit into the minute that Settle allows.
    struct Case {
        const char* name;
        Http::FakeAnswer answer;
        bool logged;
        bool notice;
    } cases[] = {
        {"at once", {.status = 200, .body = R"({"callbacks":[]})"}, true, false},
        {"late", {.status = 200, .body = R"({"callbacks":[]})", .pollsBeforeAnswer = 120}, true, false},
        {"failing", {.error = Http::TransportError::ConnectFailed}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row scripts an answer matching every request, so the previous row's answer has to
        // be removed first.
        http.ClearAnswers();
        http.Answer([](const Http::Request&) { return true; }, c.answer);
        notice.shown = 0;
        Log::Capture capture;
        Manager().Process(*Json::Parse<Json::Value>(R"({"id":"5"})"));
        Settle();
        EXPECT_EQ(capture.Contains(Log::Level::Info, "Notification open answer"), c.logged);
        EXPECT_EQ(notice.shown > 0, c.notice);
    }

    // A server that never answers leaves the exchange waiting; nothing else happens.
    http.ClearAnswers();
    http.Answer([](const Http::Request&) { return true; }, {.pollsBeforeAnswer = 1'000'000});
    Manager().Process(*Json::Parse<Json::Value>(R"({"id":"6"})"));
    // RunFor is used instead of Settle, which would wait for an empty pipeline until its own
    // limit. A million polls lie far beyond these 30 seconds, so the exchange is still in flight.
    World::RunFor(30);
    EXPECT_EQ(Api::ClientServerManager::Instance().InFlight(), 1U);
}

}  // namespace
}  // namespace Orvanta::Services
