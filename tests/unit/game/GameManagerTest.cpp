/*
 * Checks the game manager as the hub between server answers and the player: its single instance,
 * error boxes and retries, the signed-in user, the main-thread queue and the server callback
 * queue. Most checks call the manager directly and read the message box or game data at once;
 * those that depend on its update run frames first. Callback tests feed lists into
 * BackStackManager, which passes them to the manager's handling, with CallbackTargets replaced by
 * recorders where the effect itself is not wanted.
 */
#include <stdexcept>

#include "app/ActionEvents.h"
#include "app/AppData.h"
#include "json/Json.h"
#include "unit/game/GameFixture.h"

namespace Orvanta::Game::Testing {
namespace {

class GameManagerTest : public GameTest {
protected:
    // Dereferences the instance without a check, so it relies on the message box the fixture makes
    // during set-up.
    UI::MessageBoxScreen& Box() { return *UI::MessageBoxScreen::Instance(); }
    std::string BoxTitle() { return Box().txtTitle->GetText(); }
    std::string BoxMessage() { return Box().txtMessage->GetText(); }
    bool NoButtonShown() { return Box().btnNo->GetSceneObject().ActiveSelf(); }

    // Creates the error block even for an empty list. This gives a response whose errors are
    // present but hold no messages, which must count as having no errors. The message text is a
    // marker that must not turn up in the box, as only codes are listed.
    static Api::BaseRootObject WithCodes(std::initializer_list<const char*> codes) {
        Api::BaseRootObject response;
        response.errors.emplace();
        for (const char* code : codes) {
            response.errors->messages.push_back({.code = code, .message = "ignored"});
        }
        return response;
    }
};

TEST_F(GameManagerTest, ASecondManagerRemovesItselfAndLeavesTheFirstAndItsData) {
    GameData* first = &manager->GetGameData();
    SceneObject* second = World::CreateObject("GameManager (2)");
    second->AddComponent<GameManager>();
    // The extra manager is gone after one frame; the checks that follow are made only then.
    World::RunFrames(1);
    EXPECT_EQ(World::Find("GameManager (2)"), nullptr);
    EXPECT_EQ(GameManager::Instance(), manager);
    EXPECT_EQ(&GameManager::Instance()->GetGameData(), first);
    // A second set-up keeps the data too.
    manager->Setup({.gameData = {.settings = settings.get(), .dataFolder = data.get()}});
    // Comparing addresses shows that the data object was not rebuilt, which would leave holders of
    // the earlier reference with a dangling one.
    EXPECT_EQ(&manager->GetGameData(), first);
}

TEST_F(GameManagerTest, TheFirstFramePushesTheSplashScreen) {
    SplashCanvas* splash = MakeSplash();
    facebook->init = {.reply = Platform::Social::Reply::Never};  // keeps the flow at its start
    World::RunFrames(1);
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), splash);
    EXPECT_EQ(UI::BackStackManager::Instance().SceneCount(), 1U);
    EXPECT_EQ(splash->txtVersion->GetText(), "Version " + Platform::AppFacts{}.version);
}

TEST_F(GameManagerTest, ErrorCodesAreShownOnePerLine) {
    GameManager::Response_ShowErrors("HEADER", WithCodes({"A", "B"}), true);
    EXPECT_EQ(BoxTitle(), "ALERT_ERRORS_TITLE");
    // The header shows in development mode only, which the built-in configuration leaves off.
    EXPECT_EQ(BoxMessage(), Config::IS_DEV_MODE() ? "HEADER\nA\nB" : "A\nB");
    EXPECT_TRUE(NoButtonShown());
    EXPECT_TRUE(GameManager::Response_HasError(WithCodes({"A", "B"}), "B"));
    // Codes are compared with case: "B" is found and "b" is not.
    EXPECT_FALSE(GameManager::Response_HasError(WithCodes({"A", "B"}), "b"));
    EXPECT_FALSE(GameManager::Response_HasErrors(WithCodes({})));

    // Long messages are cut to 255 characters. An input of 300 shows the cut, and one of exactly
    // 255 shows that the boundary itself is left whole.
    GameManager::Response_ErrorMsg("Title", std::string(300, 'x'));
    EXPECT_EQ(BoxTitle(), "Title");
    EXPECT_EQ(BoxMessage(), std::string(255, 'x'));
    EXPECT_FALSE(NoButtonShown());
    GameManager::Response_ErrorMsg("Title", std::string(255, 'y'));
    EXPECT_EQ(BoxMessage(), std::string(255, 'y'));
}

TEST_F(GameManagerTest, ErrorRetryRunsAtOnceWhileAttemptsAreLeft) {
    Platform::Http::Response notFound{.status = 404};
    Platform::Http::Response unavailable{.status = 503};
    // Each row gives the attempts passed in and the number expected back. A retry costs one
    // attempt, so 3 becomes 2. Giving up returns 0 whatever was left, as with a 404 of the server
    // kind, while the same 404 of the network kind is tried again.
    struct Case {
        const char* name;
        const Platform::Http::Response* response;
        int attempts;
        int errorType;
        int expectedLeft;
        bool retried;
    } cases[] = {
        {"attempts left", nullptr, 3, GameManager::ERRORTYPE_NETWORK, 2, true},
        {"none left", nullptr, 0, GameManager::ERRORTYPE_NETWORK, 0, false},
        {"404 from the server gives up", &notFound, 3, GameManager::ERRORTYPE_SERVER, 0, false},
        {"404 on the network kind retries", &notFound, 3, GameManager::ERRORTYPE_NETWORK, 2, true},
        {"503 from the server retries", &unavailable, 3, GameManager::ERRORTYPE_SERVER, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        // The counter runs on through all rows, so each row looks at the difference. A notice
        // appears exactly when the action was not retried.
        const int noticesBefore = notice.shown;
        EXPECT_EQ(GameManager::Response_ErrorRetry(
                      c.attempts, [&] { ++runs; }, "", c.response, c.errorType),
                  c.expectedLeft);
        EXPECT_EQ(runs, c.retried ? 1 : 0);
        EXPECT_EQ(notice.shown - noticesBefore, c.retried ? 0 : 1);
    }
    int runs = 0;
    // With the remaining arguments at their defaults the action is not run and 0 comes back,
    // although three attempts were passed.
    EXPECT_EQ(GameManager::Response_ErrorRetry(3, [&] { ++runs; }), 0);
    EXPECT_EQ(runs, 0);
}

TEST_F(GameManagerTest, RetryWithConsentRunsOnYesAndQuitsOnNo) {
    int runs = 0;
    // Without asking, the action runs inside the call. With asking, the count stays at 1 until the
    // player presses Yes.
    GameManager::Retry([&] { ++runs; }, false);
    EXPECT_EQ(runs, 1);

    GameManager::Retry([&] { ++runs; }, true);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(BoxTitle(), "ALERT_ERRORS_TITLE");
    EXPECT_EQ(BoxMessage(), "NETWORK_PROBLEM_RETRY_ASK");
    Box().OnYesClickEvent();
    // The outcome of a button is read after half a second of world time, not straight after the
    // click.
    World::RunFor(0.5);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(quits, 0);

    GameManager::Retry([&] { ++runs; }, true);
    Box().OnNoClickEvent();
    World::RunFor(0.5);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(quits, 1);
}

TEST_F(GameManagerTest, RefreshUserDataKeepsTheTokenWhenTheNewOneIsBlank) {
    int currencyEvents = 0;
    ActionEvents::OnCurrencyAmountUpdated.Add([&] { ++currencyEvents; });
    manager->RefreshUserData(Api::User{.id = 7, .soft_currency = 10}, "first");
    GameData& game = manager->GetGameData();
    ASSERT_TRUE(game.User);
    // Kept to compare with later: a blank or absent token must leave the same header object in
    // place, and a new token must replace it.
    const auto map = game.authTokenHeader;
    ASSERT_TRUE(map);
    // A token made only of spaces and tabs counts as blank, just like an empty one.
    for (const char* blank : {"", "  \t"}) {
        manager->RefreshUserData(Api::User{.id = 7, .soft_currency = 20}, std::string(blank));
        EXPECT_EQ(game.User->AuthToken, "first");
        EXPECT_EQ(game.authTokenHeader, map);
    }
    manager->RefreshUserData(Api::User{.id = 7}, std::nullopt);
    EXPECT_EQ(game.User->AuthToken, "first");
    manager->RefreshUserData(Api::User{.id = 7}, "second");
    EXPECT_EQ(game.User->AuthToken, "second");
    EXPECT_NE(game.authTokenHeader, map);
    // Every refresh raises the event, whether or not the token changed: one for the first, two in
    // the loop, one without a token and one with the new token.
    EXPECT_EQ(currencyEvents, 5);
}

TEST_F(GameManagerTest, TheMainThreadQueueRunsInOrderAndAFailureLeavesTheRestForTheNextFrame) {
    std::vector<std::string> ran;
    // The first action queues another while the queue is being emptied. It goes to the back, after
    // "b", yet still runs in the same frame.
    GameManager::ExecuteOnMainThread([&] {
        ran.push_back("a");
        GameManager::ExecuteOnMainThread([&] { ran.push_back("queued while draining"); });
    });
    GameManager::ExecuteOnMainThread([&] { ran.push_back("b"); });
    World::RunFrames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "queued while draining"}));

    ran.clear();
    // The throwing action ends this frame's run and is not tried again. Only the one behind it
    // stays queued, so the pending count is 1, and it runs in the next frame.
    GameManager::ExecuteOnMainThread([] { throw std::runtime_error("broken action"); });
    GameManager::ExecuteOnMainThread([&] { ran.push_back("after"); });
    World::RunFrames(1);  // the engine logs the failure of the manager's update
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(GameManager::PendingMainThreadActions(), 1U);
    World::RunFrames(1);
    EXPECT_EQ(ran, std::vector<std::string>{"after"});
}

TEST_F(GameManagerTest, RefreshReplacesOnlyTitledSectionsAndRealUsers) {
    GameData& game = manager->GetGameData();
    // Starts from story 1 and a currency of 10, so that the values 2 and 99 in the refreshes below
    // show whether they were taken over.
    game.CacheAppData(Json::Read<AppData::RootObject>(*Json::Parse(JoinAnswer())));
    game.UpdateUserStats(Api::User{.id = 7, .soft_currency = 10});
    // Sends the data as a server callback through the queue and not by a direct call. It is
    // handled before AddCallbackList returns, so no frame is needed before the checks.
    auto refresh = [](const std::string& data) {
        Api::Callback callback{.type = "refresh", .data = *Json::ParseOrdered(data)};
        UI::BackStackManager::Instance().AddCallbackList({callback});
    };
    // The blank title rules out the section and the id of 0 rules out the user, so both earlier
    // values stay.
    refresh(
        R"({"screens":{"default":{"title":"","story":{"id":2,"title":"Other"}}},"user":{"id":0,"soft_currency":99}})");
    EXPECT_EQ(game.appData->screens->default_->story->id, 1);
    EXPECT_EQ(game.User->SoftCurrency, 10);

    refresh(
        R"({"screens":{"default":{"title":"HOME_TITLE","story":{"id":2,"title":"Other"}}},"user":{"id":7,"soft_currency":99}})");
    EXPECT_EQ(game.appData->screens->default_->story->id, 2);
    EXPECT_EQ(game.User->SoftCurrency, 99);

    // Callbacks this version does not handle continue the chain: the refresh behind them still runs.
    UI::BackStackManager::Instance().AddCallbackList(
        {Api::Callback{.type = "refresh",
                       .data = *Json::ParseOrdered(R"({"user":{"id":7,"soft_currency":5}})")},
         Api::Callback{.type = "something-new"}});
    EXPECT_EQ(game.User->SoftCurrency, 5);
    EXPECT_TRUE(UI::BackStackManager::Instance().PendingCallbacks().empty());
}

// The queue hands the newest callback first; a pop-up holds the rest until it closes, and what needs nothing
// from the player runs in one go behind it.
TEST_F(GameManagerTest, APopupHoldsTheQueueAndTheRestFollowsNewestFirstWhenItCloses) {
    std::vector<std::string> done;
    CallbackTargets& targets = manager->CallbackTargets();
    // Stands in for the real pop-up. Marking the stack as open is what holds the queue; returning
    // true alone would report the screen as shown without keeping the others back.
    targets.showPopup = [&done](const Api::Callback& callback, Screens::PopupType) {
        done.push_back("popup " + Json::ReadTextOr(callback.data, "title"));
        UI::BackStackManager::Instance().SetAsCallbackPopupOpened();
        return true;
    };
    targets.scheduleNotification = [&done](const std::string& id, const std::string&, const std::string&,
                                           int) { done.push_back("reminder " + id); };
    targets.track = [&done](const std::string& token, const std::string&) {
        done.push_back("track " + token);
    };
    auto make = [](const char* type, const char* data) {
        return Api::Callback{.type = type, .data = *Json::ParseOrdered(data)};
    };
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    // The last entry is the newest and is taken first, so the pop-up shows at once and the two
    // entries before it wait.
    stack.AddCallbackList({make("adjust", R"({"event_id":"ev1"})"),
                           make("notification", R"({"id":"n1","time":60})"),
                           make("message", R"({"ui":"popup","title":"Hi"})")});
    EXPECT_EQ(done, std::vector<std::string>{"popup Hi"});
    EXPECT_EQ(stack.PendingCallbacks().size(), 2U);

    // A later answer's callbacks wait while the pop-up is open.
    stack.AddCallbackList({make("adjust", R"({"event_id":"ev2"})")});
    EXPECT_EQ(done.size(), 1U);

    // The pop-up closes as every callback screen does.
    stack.SetAsCallbackPopupClosed();
    stack.ConsumeOneCallback();
    // The later answer's ev2 is newer than what was waiting, so it runs first, followed by n1 and
    // ev1 from the end of the first list.
    EXPECT_EQ(done, (std::vector<std::string>{"popup Hi", "track ev2", "reminder n1", "track ev1"}));
    EXPECT_TRUE(stack.PendingCallbacks().empty());

    // "message" with an interface it does not know stops the chain until the next answer brings callbacks.
    stack.AddCallbackList({make("adjust", R"({"event_id":"ev3"})"), make("message", R"({"ui":"banner"})")});
    EXPECT_EQ(done.size(), 4U);
    // The banner message was taken off the queue without any effect, while ev3 behind it is still
    // waiting.
    EXPECT_EQ(stack.PendingCallbacks().size(), 1U);
    stack.AddCallbackList({make("adjust", R"({"event_id":"ev4"})")});
    // The new ev4 runs first and the chain then reaches ev3, which is why ev3 is the last entry.
    EXPECT_EQ(done.back(), "track ev3");
}

// A burst of fifty callbacks in one answer, pop-ups among callbacks with missing fields and unknown types:
// each pop-up shows in turn as the one before closes, and nothing is left behind.
TEST_F(GameManagerTest, ABurstOfFiftyCallbacksIsHandledOneAfterAnother) {
    std::vector<std::string> shown;
    manager->CallbackTargets().showPopup = [&shown](const Api::Callback& callback, Screens::PopupType) {
        shown.push_back(Json::ReadTextOr(callback.data, "title"));
        UI::BackStackManager::Instance().SetAsCallbackPopupOpened();
        return true;
    };
    std::vector<Api::Callback> burst;
    for (int i = 0; i < 50; ++i) {
        // Every fifth entry is one that cannot be handled: multiples of ten have an unknown type,
        // the other multiples of five have no type at all. That is 10 of the 50, leaving 40
        // pop-ups titled with their index.
        if (i % 5 == 0) {
            burst.push_back(
                Api::Callback{.type = i % 10 == 0 ? "no-such-type" : std::optional<std::string>{}});
        } else {
            burst.push_back(Api::Callback{
                .type = "message", .data = Json::Ordered{{"ui", "popup"}, {"title", std::to_string(i)}}});
        }
    }
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    stack.AddCallbackList(burst);
    // The first pop-up opened while the list was added, so 39 closes bring up the rest and the
    // fortieth closes "1" and uses up entry 0. The bound also keeps the test from looping for ever
    // if a pop-up stayed open.
    for (int closes = 0; closes < 40 && stack.IsCallbackPopupOpen(); ++closes) {
        stack.SetAsCallbackPopupClosed();
        stack.ConsumeOneCallback();
    }
    ASSERT_EQ(shown.size(), 40U);
    EXPECT_EQ(shown.front(), "49");  // newest first
    EXPECT_EQ(shown.back(), "1");
    EXPECT_TRUE(stack.PendingCallbacks().empty());
}

}  // namespace
}  // namespace Orvanta::Game::Testing
