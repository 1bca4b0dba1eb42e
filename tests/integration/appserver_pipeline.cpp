// The request pipeline over loopback against a scripted server: retries, malformed answers, status
// classification, log-out, re-sends after a failing callback, pushed callbacks and request shapes. Game
// time runs on the fixed-step clock; each exchange completes within the frame it was sent in (the test
// waits for the real server at the end of every frame), so the game time between sends is exactly the
// retry delay.

#include <gtest/gtest.h>

#include "app/ActionEvents.h"
#include "app/Config.h"
#include "appserver_fault_server.h"
#include "engine/World.h"
#include "platform/http/CurlClient.h"
#include "server/ClientServerManager.h"
#include "server/ErrorReporting.h"
#include "server/RestApi.h"

namespace Orvanta::Api {
namespace {

namespace Http = Platform::Http;
using Engine::World;
using Testing::Reply;

// Starts on first use and lives until the program ends. The API base is fixed once per program, so
// the port must stay the same from test to test; a server per test would leave the configured
// addresses pointing at a closed port.
Testing::FaultServer& Server() {
    static Testing::FaultServer server;
    return server;
}

// Records the game time of every request the pipeline sends.
class TimedClient final : public Http::Client {
public:
    Http::RequestId Send(Http::Request request, Http::Completion completion) override {
        // Noted before the request is moved on, since the address is gone from it afterwards, and
        // before the outcome is known, so sends that get no answer are counted too. The time is
        // game time.
        sends.push_back({request.url, World::GetClock().Time()});
        return inner.Send(std::move(request), std::move(completion));
    }
    bool Cancel(Http::RequestId id) override { return inner.Cancel(id); }
    void Poll() override { inner.Poll(); }
    size_t Pending() const override { return inner.Pending(); }
    bool WaitAll(std::chrono::milliseconds timeout) override { return inner.WaitAll(timeout); }

    // Compares the complete address, and works for addresses the scripted server does not see,
    // such as the closed port in the last test.
    size_t SendsTo(const std::string& url) const {
        return static_cast<size_t>(
            std::count_if(sends.begin(), sends.end(), [&](const auto& s) { return s.first == url; }));
    }

    Http::CurlClient inner;
    std::vector<std::pair<std::string, double>> sends;
};

// Takes the place of the network error display and keeps the game time of each call, so a test can
// check both how often and when it was raised.
struct Notice : NetworkErrorNotice {
    void NewNetworkError(const std::string&, const std::string&) override {
        times.push_back(World::GetClock().Time());
    }
    std::vector<double> times;
};

// Notes the pushed callbacks without running them. It writes into the list the test's own callback
// writes into, so one vector shows their relative order; that list must outlive the queue.
struct Queue : CallbackQueue {
    explicit Queue(std::vector<std::string>& o) : order(o) {}
    void AddCallbackList(const std::vector<Callback>& list) override {
        for (const Callback& c : list) {
            order.push_back("queued:" + c.type.value_or(""));
        }
    }
    std::vector<std::string>& order;
};

// Each test gets a reset world and a freshly set up pipeline, while the server and the
// configuration are shared. The members are handed to the pipeline and the reporter by pointer, so
// TearDown detaches those before the members go.
class PipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The reporting endpoint is the scripted server too (the table is built once per program).
        Config::OverrideApiBase(Server().Base());
    }

    void SetUp() override {
        // Drops the previous test's scripts and recorded requests; leftovers would upset the exact
        // request counts below.
        Server().Reset();
        World::Reset();
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        World::AddPhaseHook(Engine::Phase::EndOfFrame, [this] {
            if (http.Pending() > 0) {
                // The limit is real time and merely caps a stuck exchange; the game clock does not
                // move while this waits.
                http.WaitAll(std::chrono::seconds(10));
            }
        });
        ClientServerManager::Instance().Setup(
            {.http = &http, .callbackQueue = &queue, .networkError = &notice});
        ErrorReporting::Install({.http = &http,
                                 .appVersion = "9.9.9",
                                 .deviceModel = "Loopback",
                                 .osVersion = "Test OS",
                                 .onReport = [this](const std::string& text) { reports.push_back(text); }});
        // The event is global and this listener captures the fixture, so TearDown has to clear it
        // or a later log-out would reach a destroyed test.
        logoutListener = ActionEvents::OnLogoutPlayer.Add([this] { ++logouts; });
    }
    void TearDown() override {
        ErrorReporting::Uninstall();
        ActionEvents::ClearAll();
        World::Reset();
        // The frames that used to wait for exchanges are over, so what is still under way is
        // waited for directly, while the client and the lists its completions may touch still
        // exist.
        http.WaitAll(std::chrono::seconds(5));
    }

    void Send(CSRequestHelper request, ResponseCallback<std::string> callback = {}) {
        ClientServerManager::Instance().SendServerCall<std::string>(std::move(request), std::move(callback));
    }
    // Runs frames until the pipeline is idle (bounded by a minute of game time).
    void Settle() {
        World::RunFrames(1);
        // Both counters are needed. During a retry delay the client has nothing pending and the
        // pipeline's count keeps the wait going; a report goes straight through the client and
        // shows in Pending.
        World::RunUntil(
            [this] { return ClientServerManager::Instance().InFlight() == 0 && http.Pending() == 0; }, 60.0);
    }
    // A text request to `path` whose callback counts its runs and keeps the status.
    void SendCounted(const std::string& path, const std::string& method = "GET") {
        Send({.Uri = Server().Url(path), .Method = method}, [this](const std::string& body, int status) {
            // The count adds up over a test's requests, so a test that sends several sets it back
            // to 0 in between.
            ++calls;
            lastStatus = status;
            lastBody = body;
        });
    }

    TimedClient http;
    std::vector<std::string> order;
    Queue queue{order};
    Notice notice;
    std::vector<std::string> reports;
    int logouts = 0;
    ActionEvent::ListenerId logoutListener = 0;
    int calls = 0;
    int lastStatus = 0;
    std::string lastBody;
};

TEST_F(PipelineTest, ServerErrorEveryTimeGivesSixSendsFiveDelaysOneReportAndTheNotice) {
    // Always, not Script: a scripted list would run out and the default 200 would end the retries
    // early.
    Server().Always("/api/v1/story/1/play", {.status = 503, .body = R"({"errors":{"messages":[]}})"});
    SendCounted("story/1/play", "PUT");
    Settle();

    // The error report goes through the same client and is in the list as well, so the sends are
    // filtered by address.
    const std::string url = Server().Url("story/1/play");
    std::vector<double> times;
    for (const auto& [sent, time] : http.sends) {
        if (sent == url) {
            times.push_back(time);
        }
    }
    ASSERT_EQ(times.size(), 6U);
    // Taken from the configuration, so the test follows the table. With a delay d the sends fall
    // at t, t+d, and so on to t+5d: the first send and five retries.
    const double delay = Config::GetFloat("retryDelay");
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_NEAR(times[i] - times[i - 1], delay, 1e-6) << "wait " << i;
    }
    EXPECT_NEAR(times.back() - times.front(), 5 * delay, 1e-6);
    EXPECT_EQ(Server().ReceivedOn("/api/v1/story/1/play").size(), 6U);

    ASSERT_EQ(reports.size(), 1U);
    // Checks the order of the report's opening lines too. BODY is blank because the request had
    // none.
    EXPECT_TRUE(reports[0].starts_with("URL: " + url +
                                       "\nBODY: \nMETHOD: PUT\nStatus Code: 503\nError Type: Server error\n"))
        << reports[0];
    EXPECT_EQ(Server().ReceivedOn("/api/v1/logs/track/critical").size(), 1U);
    ASSERT_EQ(notice.times.size(), 1U);
    EXPECT_NEAR(notice.times[0], times.back(), 1e-6);  // right after the sixth answer
    // A request that is given up reaches the notice and the report, not the caller.
    EXPECT_EQ(calls, 0);
}

TEST_F(PipelineTest, StatusCodesThatAreRetriedAndThoseHandedOver) {
    const std::string cloudflare =
        "<html><head><title>400 Bad Request</title></head><body><center>cloudflare</center></body></html>";
    // Two sends mean the first answer was judged unfit and the default answer to the retry, a 200,
    // was handed over; one send means the first answer itself was. The last two rows have the same
    // body: as HTML it is retried, as JSON it passes, so the declared type decides and not the
    // text.
    struct Case {
        const char* name;
        Reply first;
        size_t sends;
        int status;
    } cases[] = {
        {"html proxy 400", {.status = 400, .contentType = "text/html", .body = cloudflare}, 2, 200},
        {"json 400", {.status = 400, .body = R"({"errors":{"messages":[{"code":"BAD"}]}})"}, 1, 400},
        {"404", {.status = 404, .contentType = "text/html", .body = "<html>Not Found</html>"}, 2, 200},
        {"402",
         {.status = 402, .body = R"({"errors":{"messages":[{"code":"NOT_ENOUGH_HARD_CURRENCY"}]}})"},
         1,
         402},
        {"empty body", {.status = 200, .body = ""}, 2, 200},
        {"no content type",
         {.status = 200, .contentType = std::nullopt, .body = R"({"payload":{}})"},
         2,
         200},
        {"miner page as html",
         {.status = 200, .contentType = "text/html", .body = "<HTML><iframe src=x></iframe>Miner</HTML>"},
         2,
         200},
        {"miner page as json",
         {.status = 200,
          .contentType = "application/json",
          .body = "<HTML><iframe src=x></iframe>Miner</HTML>"},
         1,
         200},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each row keeps the request counts apart.
        const std::string path = "case/" + std::to_string(++n);
        Server().Script("/api/v1/" + path, {c.first});
        calls = 0;
        SendCounted(path);
        Settle();
        EXPECT_EQ(Server().ReceivedOn("/api/v1/" + path).size(), c.sends);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(lastStatus, c.status);
    }
    // No row used up its retries, so nothing was reported or shown.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(notice.times.empty());
}

TEST_F(PipelineTest, UnauthorizedRaisesTheLogOutEventOnce) {
    // The 401 is permanent, so a re-send would raise the event a second time and show in the
    // counts.
    Server().Always("/api/v1/users/current/remove",
                    {.status = 401, .body = R"({"errors":{"messages":[{"code":"UNAUTHORIZED"}]}})"});
    SendCounted("users/current/remove", "DELETE");
    Settle();
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Server().ReceivedOn("/api/v1/users/current/remove").size(), 1U);
    EXPECT_TRUE(notice.times.empty());
}

TEST_F(PipelineTest, ACallbackThatFailsToReadIsSentAgainAndRunsAgain) {
    Server().Always("/api/v1/rewards/store/daily", {.body = R"({"payload":{"gift":{"timer":60}}})"});
    int runs = 0;
    Send({.Uri = RestApi::PostAPI_DailyReward(), .Method = "POST"},
         ResponseCallback<std::string>([&](const std::string& body, int) {
             ++runs;
             if (runs == 1) {
                 // Five characters leave {"pay, which the reader rejects by throwing. The pipeline
                 // treats that like a bad answer and sends again, so a callback must stand being
                 // run twice, including whatever it did before it failed.
                 auto cut = Json::Value::parse(body.substr(0, 5));  // a JSON reader error inside the callback
                 (void)cut;
             }
         }));
    Settle();
    EXPECT_EQ(runs, 2);
    // Two requests as well as two runs: the second run got a new answer, not the old body again.
    EXPECT_EQ(Server().ReceivedOn("/api/v1/rewards/store/daily").size(), 2U);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(notice.times.empty());
}

TEST_F(PipelineTest, PushedCallbacksReachTheQueueAfterTheCallersCallback) {
    Server().Always(
        "/api/v1/notification/open/5",
        {.body = R"({"callbacks":[{"type":"popup","data":{}},{"type":"refresh"}],"payload":{"id":5}})"});
    Send({.Uri = RestApi::GetAPI_Notification("5"), .Method = "GET"},
         ResponseCallback<std::string>([&](const std::string&, int) { order.push_back("callback"); }));
    Settle();
    // Comparing the whole list also shows that nothing was delivered twice, and that the second
    // entry was queued although it has no data.
    EXPECT_EQ(order, (std::vector<std::string>{"callback", "queued:popup", "queued:refresh"}));
}

TEST_F(PipelineTest, RequestShapesByMethod) {
    std::map<std::string, std::string> auth{{"Authorization", "Bearer tok-1"}};
    // A body is given on purpose: a GET must drop it, and the content type with it.
    Send({.Uri = Server().Url("shape/get"),
          .Method = "GET",
          .Headers = auth,
          .BodyString = R"({"ignored":1})"});
    // Lower case on purpose; the server must still see DELETE.
    Send({.Uri = Server().Url("shape/delete"), .Method = "delete", .Headers = auth});
    Send({.Uri = Server().Url("shape/post"), .Method = "POST", .BodyString = R"({"udid":"d"})"});
    Settle();

    auto get = Server().ReceivedOn("/api/v1/shape/get");
    ASSERT_EQ(get.size(), 1U);
    EXPECT_EQ(get[0].method, "GET");
    EXPECT_FALSE(get[0].HasHeader("Content-Type"));
    EXPECT_EQ(get[0].body, "");
    EXPECT_EQ(get[0].Header("Authorization"), "Bearer tok-1");

    auto del = Server().ReceivedOn("/api/v1/shape/delete");
    ASSERT_EQ(del.size(), 1U);
    EXPECT_EQ(del[0].method, "DELETE");
    // Without a body the JSON content type is still sent on a DELETE, unlike on a GET.
    EXPECT_EQ(del[0].Header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(del[0].body, "");

    auto post = Server().ReceivedOn("/api/v1/shape/post");
    ASSERT_EQ(post.size(), 1U);
    EXPECT_EQ(post[0].Header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(post[0].body, R"({"udid":"d"})");
    // This request was given no headers: the pipeline adds no authorization of its own, so callers
    // must pass it.
    EXPECT_FALSE(post[0].HasHeader("Authorization"));
}

TEST_F(PipelineTest, UnreachableServerIsRetriedThenReportedAsMalformed) {
    // A port on which nothing listens: every exchange fails without an answer.
    Send({.Uri = "http://127.0.0.1:1/api/v1/x", .Method = "GET", .retryCounter = 1},
         ResponseCallback<std::string>([&](const std::string&, int) { ++calls; }));
    Settle();
    // Counted at the client, since no server sees these; retryCounter = 1 gives the first send and
    // one more.
    EXPECT_EQ(http.SendsTo("http://127.0.0.1:1/api/v1/x"), 2U);
    ASSERT_EQ(reports.size(), 1U);
    // With no answer the status is 0 and the response text blank. The check stops where the
    // exception text begins, as that wording comes from the transport.
    EXPECT_NE(reports[0].find("Status Code: 0\nError Type: Malformed Response = \nHTTPRequest.Exception: "),
              std::string::npos);
    EXPECT_EQ(notice.times.size(), 1U);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace Orvanta::Api
