/*
 * Drives FBManager against a scripted SDK double and checks what it tells its listeners, what it
 * asks of the SDK and what it logs. Answers from the double arrive as World advances, so a typical
 * test scripts a reply, starts a call, runs frames or seconds and then compares the recorded texts
 * in order. Sign-in, sharing and links need Initialise first, because the manager ignores them
 * until the SDK has started. Table tests either call Restart for each case or change only the
 * fields of the double that the case uses.
 */
#include <gmock/gmock.h>

#include "SocialFixture.h"
#include "engine/Singleton.h"
#include "json/Log.h"
#include "services/social/FBManager.h"

namespace Orvanta::Services::Testing {
namespace {

using Platform::Social::AccessToken;
using Platform::Social::Scripted;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FBManagerTest : public SocialTest {
protected:
    // Restart is not virtual, so the base SetUp would run the base version and leave fb null. This
    // override makes sure that the listeners are attached before each test.
    void SetUp() override { Restart(); }
    void Restart() {
        // The base part goes first: it resets the world and installs the doubles, and only then
        // may Instance() create a manager that belongs to the new world.
        SocialTest::Restart();
        fb = &FBManager::Instance();
        fb->OnFacebookInitialized.Add([this](bool ok) { events.push_back(ok ? "init true" : "init false"); });
        // Empty fields keep their bars, so a token-only sign-in reads "loaded tok|77||" while a
        // full profile fills all four places.
        fb->OnFacebookProfileLoaded.Add([this](const std::string& token, const std::string& id,
                                               const std::string& email, const std::string& name) {
            events.push_back("loaded " + token + "|" + id + "|" + email + "|" + name);
        });
        fb->OnFacebookProfileError.Add([this](int code, const std::string& message) {
            events.push_back(std::to_string(code) + " " + message);
        });
    }
    // Initialised and signed out, with the start-up event cleared.
    void Initialise() {
        // The SDK's answer comes a frame after Init, hence the frame run before the check. A
        // failing ASSERT here leaves only this helper, and the calling test goes on.
        fb->Init();
        World::RunFrames(1);
        ASSERT_THAT(events, ElementsAre("init true"));
        events.clear();
    }

    // Not owned. Restart fetches it again, since the manager goes away with its scene object.
    FBManager* fb = nullptr;
};

TEST_F(FBManagerTest, IsTheOneManagerCreatedOnFirstUse) {
    EXPECT_EQ(&FBManager::Instance(), fb);
    EXPECT_EQ(fb->GetSceneObject().Name(), "_FBManager");
}

// Init is repeated at three moments: while the first start is unanswered, after it has succeeded,
// and through the resume from pause. None of them may start the SDK or raise the event again.
TEST_F(FBManagerTest, InitStartsTheSdkOnceAndActivatesTheApplication) {
    fb->Init();
    fb->Init();
    World::RunFrames(1);
    fb->Init();
    World::SetApplicationPaused(true);
    World::SetApplicationPaused(false);  // back from the background: Init again, which does nothing now
    World::RunFrames(1);
    EXPECT_EQ(facebook->initCalls, 1);
    EXPECT_EQ(facebook->activateCalls, 1);
    EXPECT_TRUE(fb->wasInit);
    EXPECT_THAT(events, ElementsAre("init true"));
}

// Init is not called here, so the resume notification alone has to start the SDK.
TEST_F(FBManagerTest, ResumingTheGameInitialisesTheSdk) {
    World::SetApplicationPaused(false);
    World::RunFrames(1);
    EXPECT_EQ(facebook->initCalls, 1);
    EXPECT_THAT(events, ElementsAre("init true"));
}

// Listeners hear of the failure in both modes; development mode decides only about the log line.
// The application is not activated after a failed start.
TEST_F(FBManagerTest, AFailedStartIsReportedAndLoggedInDevelopmentModeOnly) {
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev);
        Restart();
        devMode = dev;
        facebook->init = {.reply = Reply::Fail};
        Log::Capture log;
        fb->Init();
        World::RunFrames(1);
        EXPECT_THAT(events, ElementsAre("init false"));
        EXPECT_EQ(log.Contains(Log::Level::Info, "FBManager -> Failed to Initialize the Facebook SDK"), dev);
        EXPECT_EQ(facebook->activateCalls, 0);
    }
}

// With the SDK already running there is no answer to wait for, so both events come inside Init,
// the player before the start-up result. wasInit stays false because the manager did not start the
// SDK itself.
TEST_F(FBManagerTest, AnSdkStartedAlreadyIsTakenAsItIsAndASignedInPlayerReported) {
    facebook->SetInitialized(true);
    facebook->SetLoggedIn(AccessToken{.tokenString = "tok", .userId = "77"});
    fb->Init();
    EXPECT_THAT(events, ElementsAre("loaded tok|77||", "init true"));  // at once, without starting it again
    EXPECT_EQ(facebook->initCalls, 0);
    EXPECT_FALSE(fb->wasInit);
    EXPECT_EQ(fb->accToken, "tok");
    EXPECT_EQ(fb->fbId, "77");
}

TEST_F(FBManagerTest, WithoutAnSdkItReportsAFailedStartAndDoesNothingElse) {
    // The manager exists by now, so this works only because it looks the service up after its
    // construction.
    SocialServices().facebook = nullptr;
    fb->Init();
    fb->LoginWithReadPerm(true);
    fb->GetAppLinks([this](const std::optional<std::string>&) { events.push_back("link"); });
    fb->ShareLink("caption");
    fb->LogoutUser();
    World::RunFrames(2);
    EXPECT_THAT(events, ElementsAre("init false"));
    EXPECT_FALSE(fb->IsLoggedIn());
}

// Passing false asks for the token alone: one frame is enough and no graph request may follow. The
// codes are 5 for cancelled, 6 for a successful reply without a token and 7 for a failure, which
// carries the SDK's own message.
TEST_F(FBManagerTest, TheTokenOnlySignInReportsTheTokenOrWhyThereIsNone) {
    struct Case {
        const char* label;
        Scripted login;
        bool tokenMissing;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"success", {}, false, {"loaded fake-access-token|1000001||"}},
        {"cancelled", {.reply = Reply::Cancel}, false, {"5 User Cancelled"}},
        {"failed", {.reply = Reply::Fail, .error = "Network down"}, false, {"7 Network down"}},
        {"no token", {}, true, {"6 Access Token is null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        facebook->login = c.login;
        facebook->tokenMissing = c.tokenMissing;
        Initialise();
        fb->LoginWithReadPerm(false);
        World::RunFrames(1);
        EXPECT_EQ(events, c.events);
        ASSERT_EQ(facebook->loginPermissions.size(), 1U);
        EXPECT_THAT(facebook->loginPermissions[0], ElementsAre("email", "public_profile"));
        EXPECT_TRUE(facebook->graphRequests.empty());
    }
}

// The order of the checks shows where several fields are missing: a bare id gives code 2 for the
// e-mail, not 4 for the name, and a lone e-mail gives 4, not 3 for the id. The fixed messages end
// with a full stop here, unlike those of the token-only sign-in.
TEST_F(FBManagerTest, TheProfileIsCheckedForEmailThenNameThenId) {
    struct Case {
        const char* label;
        Scripted login;
        Scripted graph;
        // No value and an empty string differ: the first gives code 1, the second raises no event
        // at all.
        std::optional<std::string> graphResult;
        bool tokenMissing;
        std::string event;  // empty: none
    };
    const std::string whole = R"({"id":"11","name":"Ann","email":"ann@example.test"})";
    const Case cases[] = {
        {"the whole profile", {}, {}, whole, false, "loaded fake-access-token|11|ann@example.test|Ann"},
        {"sign-in cancelled", {.reply = Reply::Cancel}, {}, whole, false, "5 User Cancelled."},
        {"sign-in failed", {.reply = Reply::Fail, .error = "Denied"}, {}, whole, false, "7 Denied"},
        {"no token", {}, {}, whole, true, "6 Access Token is null."},
        {"graph failed", {}, {.reply = Reply::Fail, .error = "Graph down"}, whole, false, "7 Graph down"},
        {"graph cancelled", {}, {.reply = Reply::Cancel}, whole, false, "5 User Cancelled."},
        {"no result", {}, {}, std::nullopt, false, "1 There is no result returned."},
        {"an empty result", {}, {}, "", false, ""},
        {"e-mail refused", {}, {}, R"({"id":"11","name":"Ann"})", false, "2 Email is null."},
        {"e-mail null", {}, {}, R"({"id":"11","name":"Ann","email":null})", false, "2 Email is null."},
        {"only an id", {}, {}, R"({"id":"11"})", false, "2 Email is null."},
        {"no name", {}, {}, R"({"id":"11","email":"ann@example.test"})", false, "4 Username is null."},
        {"no name nor id", {}, {}, R"({"email":"ann@example.test"})", false, "4 Username is null."},
        {"no id", {}, {}, R"({"name":"Ann","email":"ann@example.test"})", false, "3 FB ID is null."},
        {"not an object", {}, {}, "[1,2]", false, "2 Email is null."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        facebook->login = c.login;
        facebook->graph = c.graph;
        facebook->graphResult = c.graphResult;
        facebook->tokenMissing = c.tokenMissing;
        Initialise();
        fb->LoginWithReadPerm(true);
        // One frame brings the sign-in answer, which sends the graph request, and the second
        // brings the profile.
        World::RunFrames(2);
        EXPECT_EQ(events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
        // A sign-in that fails or yields no token must stop before the graph request. A graph call
        // that itself fails still counts as one request.
        const bool graphAsked = c.login.reply == Reply::Succeed && !c.tokenMissing;
        ASSERT_EQ(facebook->graphRequests.size(), graphAsked ? 1U : 0U);
        if (graphAsked) {
            EXPECT_EQ(facebook->graphRequests[0].first, "/me?fields=name,email");
            EXPECT_EQ(facebook->graphRequests[0].second, Platform::Http::Method::Get);
        }
    }
}

// With a session present both kinds of sign-in skip the permission request. The token-only one
// answers inside the call, while the profile one still needs a frame for its graph request.
TEST_F(FBManagerTest, ASignedInPlayerIsNotSignedInAgain) {
    Initialise();
    facebook->SetLoggedIn(AccessToken{.tokenString = "kept", .userId = "5"});
    fb->LoginWithReadPerm(false);
    EXPECT_THAT(events, ElementsAre("loaded kept|5||"));  // at once
    fb->LoginWithReadPerm(true);
    World::RunFrames(1);
    EXPECT_TRUE(facebook->loginPermissions.empty());
    EXPECT_EQ(facebook->graphRequests.size(), 1U);
    // The token is still the session's, but the id is now the one from the graph answer, 1000001
    // in place of 5.
    EXPECT_EQ(events.back(), "loaded kept|1000001|player@example.test|Test Player");
    EXPECT_TRUE(fb->IsLoggedIn());
    EXPECT_EQ(fb->fbEmail, "player@example.test");
    EXPECT_EQ(fb->fbUsername, "Test Player");
}

TEST_F(FBManagerTest, ASignInThatLeavesThePlayerSignedOutIsOnlyLogged) {
    devMode = true;
    // The double answers with success yet leaves the player signed out, so the reply alone must
    // not count as a sign-in. Listeners hear nothing and the raw result goes to the log.
    facebook->signInOnSuccess = false;
    Initialise();
    Log::Capture log;
    fb->LoginWithReadPerm(true);
    World::RunFrames(2);
    EXPECT_THAT(events, IsEmpty());
    EXPECT_TRUE(
        log.Contains(Log::Level::Info, R"(FBManager -> User not logged in: result = {"user_id":"1000001"})"));
}

TEST_F(FBManagerTest, UninitialisedNothingIsAskedOfTheSdk) {
    fb->LoginWithReadPerm(true);
    fb->LogoutUser();
    fb->ShareLink("c");
    bool called = false;
    fb->GetAppLinks([&](const std::optional<std::string>&) { called = true; });
    // The frames give a wrongly sent request time to answer, so silence here means more than a
    // late reply.
    World::RunFrames(2);
    EXPECT_THAT(events, IsEmpty());
    EXPECT_FALSE(called);
    EXPECT_TRUE(facebook->loginPermissions.empty());
    EXPECT_EQ(facebook->logoutCalls, 0);
    EXPECT_EQ(facebook->appLinkCalls, 0);
    EXPECT_TRUE(facebook->shares.empty());
}

TEST_F(FBManagerTest, LateAnswersArriveWhenTheyComeAndNeverAnsweringLeavesThePlayerWaiting) {
    Initialise();
    facebook->login = {.delaySeconds = 3};
    fb->LoginWithReadPerm(false);
    // The two runs end at 2.9 and 3.1 seconds, on either side of the 3 second delay, so the test
    // does not hang on the exact step in which the answer falls.
    World::RunFor(2.9);
    EXPECT_THAT(events, IsEmpty());
    World::RunFor(0.2);
    EXPECT_THAT(events, ElementsAre("loaded fake-access-token|1000001||"));

    events.clear();
    facebook->graph = {.reply = Reply::Never};
    fb->LoginWithReadPerm(true);
    // Ten minutes pass without a timeout of the manager's own: no error is raised, and the graph
    // request stays open.
    World::RunFor(600);
    EXPECT_THAT(events, IsEmpty());
    EXPECT_EQ(facebook->Unanswered(), 1U);
}

TEST_F(FBManagerTest, AnswersAfterTheManagerIsGoneAreDropped) {
    Initialise();
    facebook->login = {.delaySeconds = 1};
    std::vector<std::string> seen;
    fb->OnFacebookProfileLoaded.Add([&](auto&, auto&, auto&, auto&) { seen.push_back("loaded"); });
    fb->LoginWithReadPerm(false);
    // The answer is due after one second, so it comes when its receiver no longer exists. From
    // here on fb dangles and must not be used.
    World::Destroy(&fb->GetSceneObject());
    World::RunFor(2);
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_NE(&FBManager::Instance(), nullptr);  // a fresh one on the next use
}

// Everything after "game=" is the answer, later parameters included, so "game=7&lang=fr" gives
// "7&lang=fr". An empty string means that the marker was there with nothing behind it; no value
// means no marker, no link or a failed fetch.
TEST_F(FBManagerTest, TheDeferredLinkGivesTheTextAfterGame) {
    struct Case {
        Scripted fetch;
        std::string url;
        std::optional<std::string> gameId;
    };
    const Case cases[] = {
        {{}, "orvanta://open?game=42", "42"},
        {{}, "https://orvanta.example/install?src=ad&game=7&lang=fr", "7&lang=fr"},
        {{}, "https://orvanta.example/install?game=", ""},
        {{}, "https://orvanta.example/install?story=3", std::nullopt},
        {{}, "", std::nullopt},
        {{.reply = Reply::Fail}, "orvanta://open?game=42", std::nullopt},
    };
    Initialise();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        facebook->appLink = c.fetch;
        facebook->appLinkUrl = c.url;
        std::vector<std::optional<std::string>> answers;
        fb->GetAppLinks([&](const std::optional<std::string>& id) { answers.push_back(id); });
        World::RunFrames(1);
        // Exactly one answer is due in each case, so a caller waiting for a link hears of a
        // failure too.
        ASSERT_EQ(answers.size(), 1U);
        EXPECT_EQ(answers[0], c.gameId);
    }
}

TEST_F(FBManagerTest, SharingPostsTheStoreLinkOrTheScreenshotAndLogsTheAnswerInDevelopmentMode) {
    // This provider is global rather than part of the world; the base TearDown clears it so that
    // it cannot reach another test.
    Helpers::Utils::SetStoreLinkForFB([] { return std::string("https://store.example/orvanta"); });
    Initialise();
    fb->ShareLink("Read with me");
    fb->ShareScreenshot("My outfit", "https://cdn.example/shot.png");
    // Both answers are used up here, before the first Capture of the table below could pick them
    // up.
    World::RunFrames(1);
    ASSERT_EQ(facebook->shares.size(), 2U);
    EXPECT_EQ(facebook->shares[0].link, "https://store.example/orvanta");
    EXPECT_EQ(facebook->shares[0].linkName, "Orvanta");
    EXPECT_EQ(facebook->shares[0].linkCaption, "Read with me");
    EXPECT_EQ(facebook->shares[0].picture, "");
    EXPECT_EQ(facebook->shares[1].link, "");
    EXPECT_EQ(facebook->shares[1].picture, "https://cdn.example/shot.png");
    EXPECT_EQ(facebook->shares[1].linkCaption, "My outfit");

    struct Case {
        bool dev;
        Scripted share;
        std::string postId;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {true, {}, "", {"FBManager -> FeedShare success!"}},
        {true, {}, "post-9", {"FBManager -> FeedShare success!", "FBManager -> Share post id = post-9"}},
        {true,
         {.reply = Reply::Fail, .error = "No network"},
         "",
         {"FBManager -> FeedShare Error: No network"}},
        {true, {.reply = Reply::Cancel}, "", {"FBManager -> FeedShare Error: cancelled"}},
        {false, {}, "post-9", {}},
        {false, {.reply = Reply::Fail}, "", {}},
    };
    for (const auto& c : cases) {
        devMode = c.dev;
        facebook->share = c.share;
        facebook->sharePostId = c.postId;
        Log::Capture log;
        fb->ShareLink("caption");
        World::RunFrames(1);
        // The whole list is compared, so an extra line fails as well. The post id gets a line only
        // when it is not empty, and outside development mode even a failure logs nothing.
        std::vector<std::string> logged;
        for (const auto& entry : log.Entries()) {
            logged.push_back(entry.message);
        }
        EXPECT_EQ(logged, c.logged);
    }
    // Sharing has no listener event; its outcome shows in the log alone.
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(FBManagerTest, LogoutSignsTheSdkOut) {
    Initialise();
    facebook->SetLoggedIn(AccessToken{.tokenString = "t", .userId = "1"});
    // No manager call lies between the change in the double and this check, so IsLoggedIn has to
    // ask the SDK rather than remember an earlier answer.
    EXPECT_TRUE(fb->IsLoggedIn());
    fb->LogoutUser();
    EXPECT_EQ(facebook->logoutCalls, 1);
    EXPECT_FALSE(fb->IsLoggedIn());
}

TEST_F(FBManagerTest, DebugLinesOnlyInDevelopmentMode) {
    Log::Capture log;
    FBManager::ShowDebug("quiet");
    // The mode is switched while one capture is running, which shows that it is read at each call
    // and not kept from the start.
    devMode = true;
    FBManager::ShowDebug("loud");
    ASSERT_EQ(log.Entries().size(), 1U);
    EXPECT_EQ(log.Entries()[0].message, "FBManager -> loud");
}

}  // namespace
}  // namespace Orvanta::Services::Testing
