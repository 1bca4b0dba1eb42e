/*
 * Drives the splash screen's start-up flow in simulated game time and checks what it sends and
 * where it stops. Tests script the replies of the social SDK and the server, create the screen
 * with MakeSplash and move time with Run. The join requests sent, the stage reached and the
 * gameLoaded counter then tell how far the flow got. Prompts appear in one shared message box,
 * which the tests answer by calling its click handler.
 */
#include "app/ActionEvents.h"
#include "content/Utils.h"
#include "json/Json.h"
#include "unit/game/GameFixture.h"

namespace Orvanta::Game::Testing {
namespace {

using Platform::Social::Reply;
using Stage = SplashCanvas::Stage;

class SplashCanvasTest : public GameTest {
protected:
    // Two tests also call this by hand between rounds, so the counter is reset here and not left
    // to its initializer.
    void SetUp() override {
        GameTest::SetUp();
        gameLoaded = 0;
        ActionEvents::OnGameLoadedCompletely.Add([this] { ++gameLoaded; });
    }

    // The flow from the first frame until nothing changes any more (bounded in game time).
    void Run(double seconds = 1.0) { World::RunFor(seconds); }

    // A missing request is recorded as a failure and gives a default value, so the index never
    // runs past the end. A body that was sent must parse, as the result is dereferenced directly.
    Json::Value JoinBodySent(size_t index = 0) {
        const auto joins = JoinRequests();
        EXPECT_GT(joins.size(), index);
        return joins.size() > index ? *Json::Parse(joins[index].body) : Json::Value();
    }
    UI::MessageBoxScreen& Box() { return *UI::MessageBoxScreen::Instance(); }
    // The update prompt uses the same box, so an open box is not enough: the text tells which
    // question is being asked.
    bool AskedToRetry() {
        return Box().PopupState() && Box().txtMessage->GetText() == "NETWORK_PROBLEM_RETRY_ASK";
    }

    int gameLoaded = 0;
};

TEST_F(SplashCanvasTest, TheSocialSdkMayAnswerBeforeOrAfterTheScreenOpens) {
    for (bool sdkFirst : {true, false}) {
        SCOPED_TRACE(sdkFirst ? "SDK before the screen" : "SDK after the screen");
        // Ends the round before (at first, the SetUp that gtest ran itself) so that each order
        // starts from a fresh fixture. gtest's own TearDown closes the last round.
        TearDown();
        SetUp();
        facebook->appLinkUrl = "https://example.test/open?x=1&game=42";
        if (sdkFirst) {
            facebook->SetInitialized(true);  // answers inside the screen's creation
        } else {
            facebook->init = {.reply = Reply::Succeed, .delaySeconds = 2};
        }
        SplashCanvas* splash = MakeSplash();
        EXPECT_EQ(splash->fbInitState, sdkFirst ? 1 : 0);
        AnswerJoin({.body = JoinAnswer()});
        // With the late SDK, 1.5 seconds is still short of its 2 second delay, so nothing may have
        // been sent. The next Run reaches 3.5 seconds, and the single request must be out by then.
        Run(sdkFirst ? 1 : 1.5);
        EXPECT_EQ(JoinRequests().size(), sdkFirst ? 1U : 0U);
        Run(2);
        ASSERT_EQ(JoinRequests().size(), 1U);
        const Json::Value body = JoinBodySent();
        EXPECT_EQ(body["gameId"], "42");
        EXPECT_EQ(body["udid"], "device-1");
        EXPECT_EQ(body["platform"], "android");
        EXPECT_EQ(body["app_version"], Platform::AppFacts{}.version);
        EXPECT_EQ(body["language_id"], Helpers::LocaleUtils::GetLocaleID());
        EXPECT_EQ(splash->CurrentStage(), Stage::Done);
        EXPECT_EQ(gameLoaded, 1);
    }
}

// A game in the link wins: game=42 with 5 on the command line sends 42, and an empty link falls
// back to 5. With neither, the field is sent as empty text, not left out.
TEST_F(SplashCanvasTest, TheFeaturedStoryComesFromTheDeepLinkElseFromTheCommandLine) {
    struct Case {
        const char* link;
        std::optional<std::string> requested;
        const char* expected;
    } cases[] = {
        {"https://example.test/open?x=1&game=42", std::nullopt, "42"},
        {"https://example.test/open?x=1", std::nullopt, ""},
        {"", "5", "5"},
        {"https://example.test/open?game=42", "5", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        TearDown();
        SetUp();
        facebook->SetInitialized(true);
        facebook->appLinkUrl = c.link;
        SplashCanvas::Connections().requestedStory = [c] { return c.requested; };
        MakeSplash();
        Run();
        EXPECT_EQ(JoinBodySent()["gameId"], c.expected);
    }
}

TEST_F(SplashCanvasTest, AnAnswerWithAPayloadSignsInWhateverItsStatus) {
    dictionaryAnswer = std::nullopt;  // the dictionary download fails: the packaged one is used
    // The token is unique to this answer, so finding it in the user data below proves that the 409
    // body was read.
    AnswerJoin({.status = 409, .body = JoinAnswer("token-409")});
    SplashCanvas* splash = MakeSplash();
    Run(2);
    GameData& game = manager->GetGameData();
    ASSERT_TRUE(game.User);
    EXPECT_EQ(game.User->UserID, 7);
    EXPECT_EQ(game.User->AuthToken, "token-409");
    EXPECT_TRUE(game.IsAuthTokenOK());
    ASSERT_TRUE(game.appData);
    EXPECT_EQ(game.appData->screens->default_->story->title, "Signal");
    EXPECT_EQ(dictionaryDownloads, 1);
    EXPECT_TRUE(Localization::LocalizationManager::Instance().IsDictionaryLoaded());
    EXPECT_EQ(splash->CurrentStage(), Stage::Done);
    EXPECT_FLOAT_EQ(splash->imgProgressBar->fillAmount, 1.0F);
    EXPECT_EQ(gameLoaded, 1);
    // Neither the 409 status nor the failed dictionary download counts as an error to report.
    EXPECT_TRUE(reports.empty());
}

TEST_F(SplashCanvasTest, AnAnswerWithoutThePlayerIsReportedAndTheSignInCanBeTriedAgain) {
    // The payload has a token but no player. The token alone must not be accepted, so the stage
    // stays at SigningIn.
    AnswerJoin({.body = R"({"status":"success","payload":{"token":"t"}})"}, 1);
    SplashCanvas* splash = MakeSplash();
    Run(2);
    EXPECT_EQ(splash->CurrentStage(), Stage::SigningIn);
    EXPECT_FALSE(manager->GetGameData().IsAuthTokenOK());
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("Scripting error"), std::string::npos);
    EXPECT_GE(notice.shown, 1);
    ASSERT_TRUE(AskedToRetry());

    AnswerJoin({.body = JoinAnswer()});
    Box().OnYesClickEvent();
    Run(2);
    EXPECT_EQ(JoinRequests().size(), 2U);
    EXPECT_EQ(splash->CurrentStage(), Stage::Done);
    EXPECT_EQ(gameLoaded, 1);
}

TEST_F(SplashCanvasTest, NoServerAsksToRetryAfterThePipelinesAttemptsAndSucceedsOnceItIsBack) {
    SplashCanvas* splash = MakeSplash();  // no rule: every attempt fails to connect
    Run(10);
    EXPECT_FALSE(AskedToRetry());  // the pipeline is still re-sending
    Run(30);
    // By now 40 seconds have passed and the pipeline has used up its six attempts; only then does
    // the player get the question.
    const size_t attempts = JoinRequests().size();
    EXPECT_EQ(attempts, 6U);
    ASSERT_TRUE(AskedToRetry());
    EXPECT_EQ(splash->CurrentStage(), Stage::SigningIn);

    // The answer has to be in place before the click, because the click starts the seventh
    // request.
    AnswerJoin({.body = JoinAnswer()});
    Box().OnYesClickEvent();
    Run(2);
    EXPECT_EQ(JoinRequests().size(), attempts + 1);
    EXPECT_EQ(splash->CurrentStage(), Stage::Done);
    EXPECT_EQ(quits, 0);
}

TEST_F(SplashCanvasTest, TheUpdatePromptStopsTheFlowAndOpensTheStore) {
    AnswerJoin({.body = JoinAnswer()});
    SplashCanvas* splash = MakeSplash();
    // Set after creation but before any time passes, so the flow finds it when it gets to the
    // update check.
    splash->showUpdatePopup = true;
    Run(2);
    EXPECT_EQ(gameLoaded, 0);
    EXPECT_EQ(splash->CurrentStage(), Stage::DictionaryLoaded);
    EXPECT_EQ(Box().txtTitle->GetText(), "UPDATE_VERSION_TITLE");
    Box().OnYesClickEvent();
    Run(0.5);
    EXPECT_EQ(opened, std::vector<std::string>{Helpers::Utils::GetStoreLink()});
    // Accepting the update opens the store but does not resume the flow.
    EXPECT_EQ(gameLoaded, 0);
}

TEST_F(SplashCanvasTest, WithoutTheConsentSwitchThePrivacyPopUpIsNeverAsked) {
    // The test means something only while the switch is off, so a changed default stops it here.
    ASSERT_FALSE(Config::GetBool("enableGDPR"));
    int asked = 0;
    SplashCanvas::Connections().askConsent = [&](std::function<void()>) {
        ++asked;
        return true;
    };
    AnswerJoin({.body = JoinAnswer()});
    SplashCanvas* splash = MakeSplash();
    Run(2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(splash->CurrentStage(), Stage::Done);
}

TEST_F(SplashCanvasTest, SigningInAgainReplacesTheStackAndDoesNotWaitForTheSocialSdk) {
    facebook->init = {.reply = Reply::Succeed, .delaySeconds = 1};
    AnswerJoin({.body = JoinAnswer()});
    SplashCanvas* splash = MakeSplash();
    Run(3);
    ASSERT_EQ(splash->CurrentStage(), Stage::Done);
    UI::Testing::TestScreen* page = MakeScreen("Page");
    UI::BackStackManager::Instance().ReplaceAllScenes(page);
    Run(0.5);
    ASSERT_EQ(JoinRequests().size(), 1U);

    manager->GetGameData().RelogUser();
    // The page is gone and the same splash object is back as the only scene, not a new one on top.
    EXPECT_EQ(UI::BackStackManager::Instance().SceneCount(), 1U);
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), splash);
    Run(0.2);  // well before the SDK's one second
    EXPECT_EQ(JoinRequests().size(), 2U);
    // The SDK set up during the first sign-in is reused, which is why the second request can go
    // out within 0.2 seconds.
    EXPECT_EQ(facebook->initCalls, 1);
    Run(2);
    EXPECT_EQ(splash->CurrentStage(), Stage::Done);
    // The loaded event fires once per completed sign-in, so the second one brings the count to 2.
    EXPECT_EQ(gameLoaded, 2);
}

TEST_F(SplashCanvasTest, ADeepLinkThatNeverAnswersIsGivenUp) {
    facebook->SetInitialized(true);
    facebook->appLink = {.reply = Reply::Never};
    // The link does name a game, so the empty gameId at the end shows that the flow stopped
    // waiting and went on without it.
    facebook->appLinkUrl = "https://example.test/open?game=42";
    AnswerJoin({.body = JoinAnswer()});
    MakeSplash();
    Run(SplashCanvas::APP_LINK_TIMEOUT - 0.5);
    EXPECT_TRUE(JoinRequests().empty());
    // Ends one second past the timeout, after the check half a second before it.
    Run(1.5);
    ASSERT_EQ(JoinRequests().size(), 1U);
    EXPECT_EQ(JoinBodySent()["gameId"], "");
}

}  // namespace
}  // namespace Orvanta::Game::Testing
