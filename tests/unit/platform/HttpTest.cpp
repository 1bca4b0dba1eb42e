/*
 * These tests cover the HTTP value types and the scripted client that stands in for a network. The
 * first two check method names and response headers, both matched without regard to letter case.
 * The last one scripts answers, sends requests and then polls, because callbacks run from Poll or
 * WaitAll and not from Send.
 */
#include <gtest/gtest.h>

#include "platform/http/FakeClient.h"
#include "platform/http/Http.h"

namespace Orvanta::Platform::Http {
namespace {

TEST(Http, MethodNamesParseInAnyLetterCase) {
    struct Case {
        const char* text;
        std::optional<Method> method;
    };
    const Case cases[] = {{"GET", Method::Get},       {"post", Method::Post},   {"Put", Method::Put},
                          {"delete", Method::Delete}, {"PATCH", Method::Patch}, {"head", Method::Head},
                          {"TRACE", std::nullopt},    {"", std::nullopt},       {"GETX", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseMethod(c.text), c.method) << c.text;
        // Names that parse are also turned back into text and parsed again, so the two functions
        // must agree.
        if (c.method) {
            EXPECT_EQ(ParseMethod(MethodName(*c.method)), c.method);
        }
    }
}

TEST(Http, ResponseHeadersAreFoundInAnyLetterCaseWithRepeatsKept) {
    Response response;
    response.headers = {
        {"content-type", "text/html"}, {"set-cookie", "a=1"}, {"content-type", "application/json"}};
    ASSERT_NE(response.FindHeader("Content-Type"), nullptr);
    // With a repeated header FindHeader gives the first value, and HeaderValues gives them all in
    // arrival order.
    EXPECT_EQ(*response.FindHeader("CONTENT-TYPE"), "text/html");
    EXPECT_EQ(response.HeaderValues("content-type"),
              (std::vector<std::string_view>{"text/html", "application/json"}));
    EXPECT_EQ(response.FindHeader("x-missing"), nullptr);
}

TEST(FakeClient, AnswersFromTheScriptOnPollInCompletionOrder) {
    FakeClient http;
    http.Answer("https://api.example/slow", {.status = 200, .body = "slow", .pollsBeforeAnswer = 2});
    // The last argument limits this answer to one use, so the second request for the same address
    // finds no script and fails with "connect failed".
    http.Answer("https://api.example/busy", {.status = 503, .body = "busy"}, 1);
    http.Answer([](const Request& r) { return r.method == Method::Post; },
                {.error = TransportError::TimedOut, .errorText = "timed out"});

    std::vector<std::string> completed;
    auto record = [&completed](Response&& r) {
        completed.push_back(r.body.empty() ? TransportErrorName(r.error) : r.body + std::to_string(r.status));
    };
    http.Send({.url = "https://api.example/slow"}, record);
    http.Send({.url = "https://api.example/busy"}, record);
    http.Send({.url = "https://api.example/busy"}, record);  // its one use is gone: no answer
    http.Send({.method = Method::Post, .url = "https://api.example/any"}, record);
    const RequestId cancelled = http.Send({.url = "https://api.example/slow"}, record);
    EXPECT_TRUE(completed.empty()) << "nothing completes inside Send";
    EXPECT_TRUE(http.Cancel(cancelled));
    EXPECT_FALSE(http.Cancel(cancelled));

    http.Poll();
    // One poll completes three requests in the order they were sent. The slow one was sent first
    // but still has to wait, and the cancelled one never reports, which leaves one pending.
    EXPECT_EQ(completed, (std::vector<std::string>{"busy503", "connect failed", "timed out"}));
    EXPECT_EQ(http.Pending(), 1U);
    EXPECT_TRUE(http.WaitAll(std::chrono::seconds(1)));
    EXPECT_EQ(completed.back(), "slow200");
    // The cancelled request still counts as sent.
    EXPECT_EQ(http.Sent().size(), 5U);
}

}  // namespace
}  // namespace Orvanta::Platform::Http
