/*
 * Checks the adapters that join the story player to the rest of the game: PipelineStoryServer
 * turns the player's calls into HTTP requests, and GameDataStoryAccount reads and changes the
 * signed-in user's record. Requests pass through the real ClientServerManager and end in a fake
 * client with scripted answers. Those answers are delivered while World frames run, so a test has
 * to run frames before it looks at a result. One test puts a whole player on top of the gateway to
 * see how a given-up request reaches it.
 */
#include <gmock/gmock.h>

#include "StoryViewsFixture.h"
#include "app/GameData.h"
#include "platform/Settings.h"
#include "platform/http/FakeClient.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "story_views/StoryAdapters.h"

namespace Orvanta::Story::Testing {
namespace {

namespace Http = Platform::Http;
using ::testing::Contains;
using ::testing::Pair;

// The real adapters over GameData and the request pipeline, against a scripted HTTP client.
class StoryAdaptersTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        // The fake client hands out its answers when polled. Without this hook the requests would
        // be sent but stay unanswered.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        Api::ClientServerManager::Instance().Setup({.http = &http});
        settings = std::make_unique<Platform::Settings>(root / "settings");
        gameData = std::make_unique<GameData>(
            GameDataServices{.settings = settings.get(), .dataFolder = folder.get()});
        gameData->User.emplace();
        gameData->User->AuthToken = "tok-1";
        gameData->User->HardCurrency = 7;
        // The predicate accepts each request, so a test that scripts nothing gets an empty payload
        // with status 200.
        http.Answer([](const Http::Request&) { return true; }, {.status = 200, .body = R"({"payload": {}})"});
    }
    void TearDown() override {
        // The world is reset while the members are still alive, because the phase hook holds this
        // fixture and polls its http.
        World::Reset();
        StoryTest::TearDown();
    }
    // A header sent twice would keep only its last value here, and names are matched with their
    // exact case.
    static std::map<std::string, std::string> Headers(const Http::Request& r) {
        std::map<std::string, std::string> out;
        for (const auto& h : r.headers) {
            out[h.name] = h.value;
        }
        return out;
    }

    Http::FakeClient http;
    std::unique_ptr<Platform::Settings> settings;
    std::unique_ptr<GameData> gameData;
};

TEST_F(StoryAdaptersTest, CallsGoToTheirEndpointsWithTheirMethodsAndTheToken) {
    PipelineStoryServer gateway(*gameData);
    EXPECT_TRUE(gateway.IsAuthTokenOK());
    std::vector<std::string> answers;
    // Status and body are joined into one text, so the first answer reads 200 followed directly by
    // the JSON.
    auto note = [&](const std::string& body, int status) {
        answers.push_back(std::to_string(status) + body);
    };
    int noAnswers = 0;
    gateway.SaveStory(12, 1, "POST", R"({"data":{}})", note);
    gateway.SaveStory(12, 0, "PUT", R"({"data":{}})", note);
    gateway.UnlockChoice(12, 345, R"({"choice":2})", note, [&] { ++noAnswers; });
    gateway.UnlockMedia(12, 345, R"({"token":"m"})", note, [&] { ++noAnswers; });
    gateway.Join(R"({"udid":"d"})", note);
    gateway.UnlockWear(12, 345, R"({"item_id":3})", note, [&] { ++noAnswers; });
    gateway.SaveWear(R"({"items_id":[]})", note, [&] { ++noAnswers; });
    World::RunUntil([&] { return answers.size() == 7; }, 5);
    ASSERT_EQ(http.Sent().size(), 7U);
    EXPECT_EQ(noAnswers, 0);

    struct Expected {
        std::string url;
        Http::Method method;
        bool authorized;
    };
    // The rows stand in the order of the calls above and are compared by index. The addresses come
    // from RestApi itself, so this checks which endpoint a call picks and not how its address is
    // built. The endpoint names don't tell the method: two that begin with PostAPI or PutAPI may
    // both go out as PUT.
    const std::vector<Expected> expected{
        {Api::RestApi::PutAPI_SaveStory(12, 1), Http::Method::Post, true},
        {Api::RestApi::PutAPI_SaveStory(12, 0), Http::Method::Put, true},
        {Api::RestApi::PutAPI_UnlockChoice(12, 345), Http::Method::Put, true},
        {Api::RestApi::PostAPI_UnlockCollection(12, 345), Http::Method::Put, true},
        {Api::RestApi::PostAPI_Auth(), Http::Method::Post, false},
        {Api::RestApi::PutAPI_UnlockWearItem(12, 345), Http::Method::Put, true},
        {Api::RestApi::PutAPI_SaveWearedItems(), Http::Method::Put, true},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Http::Request& sent = http.Sent()[i];
        EXPECT_EQ(sent.url, expected[i].url);
        EXPECT_EQ(sent.method, expected[i].method);
        const auto headers = Headers(sent);
        // Checks both directions: the token is there where it is due and absent from the sign-in,
        // which has to work before there is one.
        EXPECT_EQ(headers.count("Authorization") == 1, expected[i].authorized);
        if (expected[i].authorized) {
            EXPECT_THAT(headers, Contains(Pair("Authorization", "Bearer tok-1")));
        }
    }
    EXPECT_EQ(http.Sent()[2].body, R"({"choice":2})");
    EXPECT_EQ(answers[0], R"(200{"payload": {}})");

    // A wardrobe call the pipeline gives up on says so instead of answering.
    http.ClearAnswers();
    // A 401 makes the pipeline give up: the last callback runs and note does not, so the answers
    // stay at seven. The caller needs this signal, or it would wait for good.
    http.Answer([](const Http::Request&) { return true; }, {.status = 401, .body = "{}"});
    gateway.UnlockWear(12, 345, R"({"item_id":3})", note, [&] { ++noAnswers; });
    World::RunUntil([&] { return noAnswers == 1; }, 5);
    EXPECT_EQ(noAnswers, 1);
    EXPECT_EQ(answers.size(), 7U);
}

// The loading panel's notice, counted.
class CountingNotice final : public Api::NetworkErrorNotice {
public:
    int shown = 0;
    void NewNetworkError(const std::string&, const std::string&) override { ++shown; }
};

TEST_F(StoryAdaptersTest, PaidPickAndMediaUnlockThePipelineGivesUpOnEndAndCanBeTriedAgain) {
    CountingNotice notice;
    Api::ClientServerManager::Instance().Setup({.http = &http, .networkError = &notice});
    // With the player's own notice unset, the failure has to be reported through the pipeline's
    // notice set up above.
    Services().networkErrorNotice = nullptr;  // the pipeline's notice
    MakePlayer();
    Start(TwoSequenceChapter("chat", R"({"backgrounds": []})"));
    for (int i = 0; i < 10 && player->Parser()->GetCurrentState().bubbleType != BubbleType::ChoicesNormal;
         ++i) {
        player->currentStoryView->ProcessTap();
        World::RunFrames(2);
    }
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
    PipelineStoryServer gateway(*gameData);
    // Switched only now, so that the saves made on the way to the choice went to the fake server
    // and not into http.
    Services().server = &gateway;

    struct Case {
        const char* what;
        Http::FakeAnswer answer;
    };
    // One case is refused outright; the other has a good status but nothing in its body, however
    // often it is asked.
    const Case cases[] = {
        {"401", {.status = 401, .body = "{}"}},
        {"an empty record, every time", {.status = 200, .body = ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        http.ClearAnswers();
        http.ClearSent();
        http.Answer([](const Http::Request&) { return true; }, c.answer);
        notice.shown = 0;
        account.hard = 0;  // 5 held, taken off by the option's bubble before it asks
        player->currentStoryView->ProcessChoice(2, 5, "Paid");
        bool unlocked = false;
        player->UnlockMedia("tok", 0, 12, 345, [&](const std::string&) { unlocked = true; });
        // Waits until no request is in flight, for up to 60 s, as the pipeline may send one again
        // before it gives up.
        World::RunUntil([&] { return Api::ClientServerManager::Instance().InFlight() == 0; }, 60);
        ASSERT_FALSE(http.Sent().empty());
        EXPECT_FALSE(player->IsChoiceUnlockPending());
        EXPECT_EQ(account.hard, 5);
        // Two requests fail in each round, so more than one notice is accepted.
        EXPECT_GE(notice.shown, 1);
        EXPECT_FALSE(unlocked);

        // Both can be asked for again.
        http.ClearSent();
        account.hard = 0;
        player->currentStoryView->ProcessChoice(2, 5, "Paid");
        player->UnlockMedia("tok", 0, 12, 345, [](const std::string&) {});
        World::RunFrames(2);
        // A pick or unlock still marked as pending would swallow its second request, as it does a
        // double tap, and fewer than two would be sent.
        EXPECT_EQ(http.Sent().size(), 2U);
        // Lets both requests end before the next round; a late failure would give the price back
        // in the middle of it.
        World::RunUntil([&] { return Api::ClientServerManager::Instance().InFlight() == 0; }, 60);
        EXPECT_EQ(account.hard, 5);
    }
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesNormal);
}

TEST_F(StoryAdaptersTest, AccountReadsAndUpdatesTheUserRecord) {
    GameDataStoryAccount account(*gameData);
    EXPECT_EQ(account.Balance(CurrencyType::HARD), 7);
    account.SetBalance(CurrencyType::SOFT, 3);
    EXPECT_EQ(gameData->User->SoftCurrency, 3);
    // The update touches only the fields the JSON holds: the hard balance changes from 7 to 2 and
    // the token stays. Replacing the record instead would sign the user out.
    account.UpdateUser(*Json::Parse(R"({"hard_currency": 2})"));
    EXPECT_EQ(gameData->User->HardCurrency, 2);
    EXPECT_EQ(gameData->User->AuthToken, "tok-1");

    gameData->User.reset();
    // Without a user the balance reads as 0, so a caller needs no check of its own.
    EXPECT_EQ(account.Balance(CurrencyType::HARD), 0);
    account.SetBalance(CurrencyType::HARD, 5);  // no user: nothing to change, nothing breaks
}

}  // namespace
}  // namespace Orvanta::Story::Testing
