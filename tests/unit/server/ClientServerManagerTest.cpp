/*
 * Checks the request pipeline of ClientServerManager against a scripted HTTP client: which methods
 * are accepted, which answers are re-sent, which reach the callback and which end in a report and
 * a notice. The tests send through SendServerCall, and a phase hook polls the fake client, so
 * answers arrive only as frames run. Recorders for the callback queue, the notice and the reports
 * hold what is compared afterwards. The manager is a shared instance with a scene object in the
 * world, so the world is reset first, then the manager is connected, and the world is reset again
 * at the end.
 */
#include <gtest/gtest.h>

#include "app/ActionEvents.h"
#include "engine/World.h"
#include "json/Log.h"
#include "platform/http/FakeClient.h"
#include "server/ClientServerManager.h"
#include "server/ErrorReporting.h"
#include "server/Responses.h"

namespace Orvanta::Api {
namespace {

namespace Http = Platform::Http;
using Engine::World;

// Counts notices instead of showing them, so a test can check that a failed exchange raises one
// notice however many times it was sent.
struct Notice : NetworkErrorNotice {
    void NewNetworkError(const std::string&, const std::string&) override { ++shown; }
    int shown = 0;
};
// Records the type of each server callback handed over, as "queued:" plus the type, or plain
// "queued:" when the type is missing.
struct Queue : CallbackQueue {
    void AddCallbackList(const std::vector<Callback>& list) override {
        for (const Callback& c : list) {
            order.push_back("queued:" + c.type.value_or(""));
        }
    }
    std::vector<std::string>& order;
    explicit Queue(std::vector<std::string>& o) : order(o) {}
};

class ClientServerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        // Polls the client once per frame in the completions phase, which is what lets an answer
        // reach the manager. The hook captures the fixture, so it must not run once the fixture is
        // gone.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        ClientServerManager::Instance().Setup(
            {.http = &http, .callbackQueue = &queue, .networkError = &notice});
        // ErrorReporting gets no HTTP client here, so a report is kept as text and adds nothing to
        // http.Sent(), which the tests use to count attempts.
        ErrorReporting::Install({.onReport = [this](const std::string& text) { reports.push_back(text); }});
    }
    void TearDown() override {
        ErrorReporting::Uninstall();
        ActionEvents::ClearAll();
        // Runs while http, queue and notice are still alive: the manager was given their
        // addresses, and members are destroyed only after TearDown.
        World::Reset();
    }

    // The answer fits any request, whatever its address. With the default of -1 it serves every
    // attempt, which the tests with re-sends rely on.
    void Answer(Http::FakeAnswer answer, int uses = -1) {
        http.Answer([](const Http::Request&) { return true; }, std::move(answer), uses);
    }
    // Runs frames until the manager has nothing in flight (at most a minute of game time).
    void Settle() {
        // A re-send that is waiting for its turn has to count as in flight, or this would return
        // between two attempts and the counts of sent requests would come out too low.
        World::RunUntil([] { return ClientServerManager::Instance().InFlight() == 0; }, 60.0);
    }

    // Sends a GET for a record, answered by `body` every time, and settles; returns the callback's calls.
    int SendForRecord(const std::string& uri, const std::string& body, int retries) {
        Answer({.status = 200, .body = body});
        int calls = 0;
        ClientServerManager::Instance().SendServerCall<BaseRootObject>(
            {.Uri = uri, .Method = "GET", .retryCounter = retries},
            [&](const BaseRootObject&, int) { ++calls; });
        Settle();
        return calls;
    }

    Http::FakeClient http;
    // Declared before queue, which keeps a reference to it: members are built in this order and
    // destroyed in the reverse one.
    std::vector<std::string> order;
    Queue queue{order};
    Notice notice;
    std::vector<std::string> reports;
};

// The method is checked inside the call itself, so the exception reaches the caller at once. Three
// refusals are told apart: an empty method, a known but unsupported one (HEAD, OPTIONS), and an
// unknown word such as PATCH.
TEST_F(ClientServerManagerTest, MethodIsCheckedBeforeAnythingIsSent) {
    auto send = [](std::string method) {
        ClientServerManager::Instance().SendServerCall<std::string>({.Uri = "http://h/x", .Method = method},
                                                                    {});
    };
    EXPECT_THROW(send(""), InvalidOperationError);
    EXPECT_THROW(send("HEAD"), NotImplementedError);
    // Case does not matter: lower-case "options" is refused in the same way as HEAD and not as an
    // unknown word, and "post" is accepted further down.
    EXPECT_THROW(send("options"), NotImplementedError);
    // Caught by hand because the text is checked too, which EXPECT_THROW does not do. ADD_FAILURE
    // covers the case where nothing is thrown; without it the test would pass silently.
    try {
        send("PATCH");
        ADD_FAILURE();
    } catch (const MethodFormatError& e) {
        EXPECT_STREQ(e.what(), "Unidentified Request Method!!!");
    }
    // Gives a request that was queued in spite of its exception two frames to show up before the
    // list is expected to be empty.
    World::RunFrames(2);
    EXPECT_TRUE(http.Sent().empty());
    EXPECT_NO_THROW(send("post"));
    World::RunFrames(1);
    ASSERT_EQ(http.Sent().size(), 1U);
    EXPECT_EQ(http.Sent()[0].method, Http::Method::Post);
}

// Calls the two classifiers directly, without sending. They answer separate questions: the html
// 404 is worth a retry but not malformed, while a 200 without a content type is malformed but not
// worth a retry.
TEST_F(ClientServerManagerTest, ClassifiesFinishedExchanges) {
    // Used twice with status 200: as text/html it counts as malformed, as application/json it does
    // not, so the content type decides here and not the text.
    const std::string miner = "<html><body><iframe src='x'></iframe>coin miner</body></html>";
    // A 400 with a JSON body is final, but a 400 carrying this html page is retried.
    const std::string cloudflare = "<html><center>400 Bad Request</center><center>cloudflare</center></html>";
    struct Case {
        const char* name;
        Http::Response response;
        bool malformed;
        bool retry;
    } cases[] = {
        {"json 200",
         {.status = 200, .headers = {{"content-type", "application/json"}}, .body = "{}"},
         false,
         false},
        {"no content type", {.status = 200, .headers = {}, .body = "{}"}, true, false},
        {"empty body",
         {.status = 200, .headers = {{"content-type", "application/json"}}, .body = ""},
         true,
         false},
        {"miner as html",
         {.status = 200, .headers = {{"content-type", "text/html"}}, .body = miner},
         true,
         false},
        {"miner as json",
         {.status = 200, .headers = {{"content-type", "application/json"}}, .body = miner},
         false,
         false},
        {"503",
         {.status = 503, .headers = {{"content-type", "application/json"}}, .body = "{}"},
         false,
         true},
        {"404", {.status = 404, .headers = {{"content-type", "text/html"}}, .body = "nf"}, false, true},
        {"403",
         {.status = 403, .headers = {{"content-type", "application/json"}}, .body = "{}"},
         false,
         true},
        {"405",
         {.status = 405, .headers = {{"content-type", "application/json"}}, .body = "{}"},
         false,
         true},
        {"400 cloudflare",
         {.status = 400, .headers = {{"content-type", "text/html"}}, .body = cloudflare},
         false,
         true},
        {"400 json",
         {.status = 400, .headers = {{"content-type", "application/json"}}, .body = "{\"errors\":{}}"},
         false,
         false},
        {"401",
         {.status = 401, .headers = {{"content-type", "application/json"}}, .body = "{}"},
         false,
         false},
        {"402",
         {.status = 402, .headers = {{"content-type", "application/json"}}, .body = "{}"},
         false,
         false},
        {"499",
         {.status = 499, .headers = {{"content-type", "application/json"}}, .body = "{}"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClientServerManager::IsMalformedResponse(&c.response), c.malformed);
        EXPECT_EQ(ClientServerManager::IsStatusCodeToRetry(&c.response), c.retry);
    }
    // No response at all counts as both malformed and worth a retry, a pair of results that no row
    // of the table gives.
    EXPECT_TRUE(ClientServerManager::IsMalformedResponse(nullptr));
    EXPECT_TRUE(ClientServerManager::IsStatusCodeToRetry(nullptr));
}

// A 402 is treated as an answer and not as a failure: the body is read into the record and handed
// over with its status, errors and payload together, and the caller decides what to do.
TEST_F(ClientServerManagerTest, TypedAnswersReachTheCallbackWithTheirStatus) {
    Answer({.status = 402, .body = R"({"errors":{"messages":[{"code":"NOT_ENOUGH_HARD_CURRENCY"}]},
                        "payload":{"message":{"code":"X"},"data":{"token":"t2","user":{"id":"5"}}}})"});
    std::optional<LinkAccountResponse::RootObject> got;
    int status = 0;
    ClientServerManager::Instance().SendServerCall<LinkAccountResponse::RootObject>(
        {.Uri = "http://h/link", .Method = "PUT"}, [&](const LinkAccountResponse::RootObject& r, int s) {
            got = r;
            status = s;
        });
    Settle();
    ASSERT_TRUE(got);
    EXPECT_EQ(status, 402);
    EXPECT_TRUE(got->HasErrors());
    EXPECT_EQ(got->errors->messages[0].code, "NOT_ENOUGH_HARD_CURRENCY");
    // The body carries the id as the text "5", and the record reads it as the number 5.
    EXPECT_EQ(got->payload->data->user->id, 5);
    EXPECT_EQ(got->payload->data->token, "t2");
}

// The body "null" is valid JSON but gives no record, so the callback is left out. The exchange
// still counts as a success: one request, an Info line and no notice.
TEST_F(ClientServerManagerTest, NullRecordEndsQuietly) {
    Answer({.status = 200, .body = "null"});
    int calls = 0;
    Log::Capture log;
    ClientServerManager::Instance().SendServerCall<BaseRootObject>(
        {.Uri = "http://h/n", .Method = "GET"}, [&](const BaseRootObject&, int) { ++calls; });
    Settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(http.Sent().size(), 1U);
    EXPECT_TRUE(log.Contains(Log::Level::Info, "Succeeded => http://h/n"));
    EXPECT_EQ(notice.shown, 0);
}

// A retry counter of 2 means the first send plus two more, 1 + 2 = 3 requests. The report and the
// notice come once, not once per attempt.
TEST_F(ClientServerManagerTest, UnreadableBodyIsResentThenReported) {
    EXPECT_EQ(SendForRecord("http://h/bad", "{not json", 2), 0);
    EXPECT_EQ(http.Sent().size(), 3U);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("Error Type: Scripting error: "), std::string::npos);
    EXPECT_NE(reports[0].find("Data: \n{not json\n"), std::string::npos);
    EXPECT_EQ(notice.shown, 1);
}

// The JSON is well formed, so it is the limit of 512 levels that refuses it. From there it is
// handled like unreadable text: with a retry counter of 1 it is sent 1 + 1 = 2 times, then
// reported once.
TEST_F(ClientServerManagerTest, BodyNestedTooDeeplyIsResentThenReported) {
    // Reading a tree this deep into a record would recurse once per level and exhaust the stack.
    const std::string body =
        R"({"callbacks":[{"type":"x","data":)" + std::string(50'000, '[') + std::string(50'000, ']') + "}]}";
    EXPECT_EQ(SendForRecord("http://h/deep", body, 1), 0);
    EXPECT_EQ(http.Sent().size(), 2U);
    EXPECT_TRUE(order.empty());  // no server callbacks queued from it either
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("Error Type: Scripting error: JSON nested deeper than 512 levels"),
              std::string::npos);
    EXPECT_EQ(notice.shown, 1);
}

// The callback throws on its first call only, so the second answer ends the exchange normally and
// nothing is reported. A callback that fails in this way is run again, so whatever it did before
// throwing is done twice.
TEST_F(ClientServerManagerTest, ACallbackFailureOfAGeneralKindIsSentOnceMoreAndNotReported) {
    const std::function<void()> failures[] = {
        [] { throw std::runtime_error("general"); },
        [] { throw std::exception(); },
        [] { throw std::invalid_argument("bad value"); },
    };
    for (size_t i = 0; i < std::size(failures); ++i) {
        SCOPED_TRACE(i);
        // All three failures share one fixture, so the records of the previous one are cleared
        // before the counts are compared.
        http.ClearSent();
        reports.clear();
        notice.shown = 0;
        Answer({.status = 200, .body = "{}"});
        int calls = 0;
        ClientServerManager::Instance().SendServerCall<std::string>(
            {.Uri = "http://h/general", .Method = "GET"}, [&](const std::string&, int) {
                if (++calls == 1) {
                    failures[i]();
                }
            });
        Settle();
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(http.Sent().size(), 2U);
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(notice.shown, 0);
    }
}

// Unlike the three kinds above, std::out_of_range ends the exchange at once. The report carries
// status 200, because the server did answer and it was the callback that failed.
TEST_F(ClientServerManagerTest, ACallbackFailureOfASpecificKindIsNotResent) {
    Answer({.status = 200, .body = "{}"});
    int calls = 0;
    Log::Capture log;
    ClientServerManager::Instance().SendServerCall<std::string>({.Uri = "http://h/s", .Method = "GET"},
                                                                [&](const std::string&, int) {
                                                                    ++calls;
                                                                    throw std::out_of_range("index 3");
                                                                });
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(http.Sent().size(), 1U);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "ClientServerManager error: index 3\nStacktrace: "));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("Status Code: 200\nError Type: Scripting error: index 3\nStack trace"),
              std::string::npos);
    EXPECT_EQ(notice.shown, 1);
}

// A failed connection leaves neither status nor body, so the report shows status 0, the
// transport's error text and "null" as data. One re-send is allowed, which makes two requests
// before the report.
TEST_F(ClientServerManagerTest, TransportFailureAtTheLastAttemptIsReportedAsMalformed) {
    Answer({.error = Http::TransportError::ConnectFailed, .errorText = "Connection refused"});
    int calls = 0;
    ClientServerManager::Instance().SendServerCall<std::string>(
        {.Uri = "http://h/down", .Method = "GET", .retryCounter = 1},
        [&](const std::string&, int) { ++calls; });
    Settle();
    EXPECT_EQ(http.Sent().size(), 2U);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find(
                  "Status Code: 0\nError Type: Malformed Response = \nHTTPRequest.Exception: Connection "
                  "refused\nData: \nnull\n"),
              std::string::npos)
        << reports[0];
    EXPECT_EQ(notice.shown, 1);
}

// In each case exactly one of the two functions is called, and once, even when the request is
// re-sent in between. A null record counts as no answer although its status is 200, and a 401 ends
// without the callback while a 402 reaches it.
TEST_F(ClientServerManagerTest, AnExchangeThatEndsWithoutItsCallbackSaysSoOnce) {
    struct Case {
        const char* name;
        Http::FakeAnswer answer;
        int callbacks;
        int noAnswers;
    } cases[] = {
        {"transport failure every time",
         {.error = Http::TransportError::ConnectFailed, .errorText = "refused"},
         0,
         1},
        {"503 every time", {.status = 503, .body = "{}"}, 0, 1},
        {"401", {.status = 401, .body = "{}"}, 0, 1},
        {"unreadable body", {.status = 200, .body = "{not json"}, 0, 1},
        {"null record", {.status = 200, .body = "null"}, 0, 1},
        {"answered 200", {.status = 200, .body = "{}"}, 1, 0},
        {"answered 402", {.status = 402, .body = R"({"errors":{"messages":[{"code":"X"}]}})"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's answer fits every request, so it has to go before the next one is
        // scripted.
        http.ClearAnswers();
        Answer(c.answer);
        int callbacks = 0;
        int noAnswers = 0;
        ClientServerManager::Instance().SendServerCall<BaseRootObject>(
            {.Uri = "http://h/x", .Method = "PUT", .retryCounter = 2, .onNoAnswer = [&] { ++noAnswers; }},
            [&](const BaseRootObject&, int) { ++callbacks; });
        Settle();
        EXPECT_EQ(callbacks, c.callbacks);
        EXPECT_EQ(noAnswers, c.noAnswers);
    }
}

// A waiting re-send must end with the manager's scene object; otherwise it would go out later and
// call back to a caller that may no longer be there.
TEST_F(ClientServerManagerTest, DestroyingTheManagerEndsPendingRetries) {
    Answer({.status = 503, .body = "{}"});
    int calls = 0;
    ClientServerManager::Instance().SendServerCall<std::string>({.Uri = "http://h/x", .Method = "GET"},
                                                                [&](const std::string&, int) { ++calls; });
    World::RunFrames(3);  // sent, answered, re-send waiting
    // Makes sure that the re-send is still pending; a second request at this point would leave
    // nothing to cancel.
    ASSERT_EQ(http.Sent().size(), 1U);
    World::Destroy(&ClientServerManager::Instance().GetSceneObject());
    // Gives a re-send that survived the manager 30 seconds of game time to show up.
    World::RunFor(30.0);
    EXPECT_EQ(http.Sent().size(), 1U);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace Orvanta::Api
