#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "engine/World.h"
#include "json/Log.h"
#include "platform/social/LoopbackListener.h"

namespace Orvanta::Platform::Social::Testing {
namespace {

using Engine::World;

class LoopbackListenerTest : public ::testing::Test {
protected:
    void SetUp() override { World::Reset(); }
    void TearDown() override { World::Reset(); }

    // A failed ASSERT leaves only this helper, not the calling test, and port then stays 0.
    void Open(LoopbackListenerOptions options = {}) {
        listener = std::make_unique<LoopbackListener>(options);
        std::string error;
        ASSERT_TRUE(listener->Open(
            [this](const FormFields& query) {
                queries.push_back(query);
                return LoopbackPage{"Orvanta", "You can close this window."};
            },
            [this] { ++timeouts; }, &error))
            << error;
        port = listener->Port();
    }

    std::unique_ptr<LoopbackListener> listener;
    std::vector<FormFields> queries;
    int timeouts = 0;
    int port = 0;
};

TEST_F(LoopbackListenerTest, ListensOnLoopbackOnAFreePort) {
    Open();
    EXPECT_GT(port, 0);
    EXPECT_EQ(listener->RedirectUri(), "http://127.0.0.1:" + std::to_string(port) + "/callback");
    // Opened while the first listener still holds its port, so two equal numbers would mean that
    // the port is not chosen per listener.
    LoopbackListener second;
    ASSERT_TRUE(second.Open([](const FormFields&) { return LoopbackPage{}; }, [] {}));
    EXPECT_NE(second.Port(), port);
}

TEST_F(LoopbackListenerTest, AnythingButTheRedirectIsTurnedAwayAndTheListenerWaitsOn) {
    Open();
    struct Case {
        const char* label;
        std::string request;
        int status;
    };
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // Each request gets its own connection to the same listener. The host has to be the literal
    // address with the port: "localhost" gets 400 although it commonly names the same machine.
    // "/call" shows that the path is compared whole, not by prefix.
    const Case cases[] = {
        {"favicon", Get(port, "/favicon.ico"), 404},
        {"another path", Get(port, "/callback/extra?code=c&state=s"), 404},
        {"a prefix of the path", Get(port, "/call?code=c"), 404},
        {"POST", "POST /callback?code=c HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n", 405},
        {"another host name", Get(port, "/callback?code=c", "attacker.example:" + std::to_string(port)), 400},
        {"localhost", Get(port, "/callback?code=c", "localhost:" + std::to_string(port)), 400},
        {"no host", "GET /callback?code=c HTTP/1.1\r\n\r\n", 400},
        {"two hosts", "GET /callback HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n\r\n", 400},
        {"not HTTP", "HELLO\r\n\r\n", 400},
        {"too large",
         "GET /callback?code=" + std::string(9000, 'c') + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 431},
    };
    for (const auto& c : cases) {
        RawAnswer answer = Exchange(port, c.request);
        EXPECT_EQ(answer.status, c.status) << c.label;
        // A stray request must not use up the one-shot listener, or a browser asking for its icon
        // first would cost the player the login.
        EXPECT_TRUE(listener->Listening()) << c.label;
    }
    EXPECT_TRUE(queries.empty());
}

TEST_F(LoopbackListenerTest, TheRedirectIsAnsweredOnceWithAClosingPage) {
    Open();
    // The %2B has to arrive decoded as a plus sign, so the code reads "abc+d".
    RawAnswer answer = Exchange(port, Get(port, "/callback?code=abc%2Bd&state=xyz"));
    ASSERT_EQ(answer.status, 200) << answer.text;
    EXPECT_NE(answer.text.find("Cache-Control: no-store"), std::string::npos);
    EXPECT_NE(answer.text.find("Referrer-Policy: no-referrer"), std::string::npos);
    EXPECT_NE(answer.Body().find("You can close this window."), std::string::npos);
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(SingleField(queries[0], "code"), "abc+d");
    EXPECT_EQ(SingleField(queries[0], "state"), "xyz");

    // One-shot: the port is closed at once, so a second redirect finds nobody.
    EXPECT_FALSE(listener->Listening());
    EXPECT_FALSE(Exchange(port, Get(port, "/callback?code=again&state=xyz")).connected);
    // Moves the clock far on to show that an answered listener does not report a timeout
    // afterwards.
    World::RunFor(600);
    EXPECT_EQ(queries.size(), 1U);
    EXPECT_EQ(timeouts, 0);
}

TEST_F(LoopbackListenerTest, GivesUpAtItsDeadlineOnTheEngineClock) {
    Open({.timeoutSeconds = 5});
    Log::Capture log;
    // 4.95 seconds stay just under the limit of 5; the further 0.1 makes 5.05 and passes it.
    World::RunFor(4.95);
    EXPECT_TRUE(listener->Listening());
    EXPECT_EQ(timeouts, 0);
    World::RunFor(0.1);
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(listener->Listening());
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "within 5 seconds"));
    EXPECT_FALSE(Exchange(port, Get(port, "/callback?code=late")).connected);
    // The timeout is reported once, however long the clock runs on.
    World::RunFor(10);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(LoopbackListenerTest, ASilentConnectionIsDroppedWithoutHoldingTheRedirectBack) {
    Open({.connectionTimeoutSeconds = 1});
    int silent = ConnectLoopback(port);
    ASSERT_GE(silent, 0);
    // Passes the connection limit of 1 second while the listener itself goes on waiting.
    World::RunFor(1.5);
    char byte = 0;
    // A result of 0 means that the peer closed; a connection still open but silent would give -1.
    // MSG_DONTWAIT matters because a blocking read would stop the thread that also serves the
    // listener.
    EXPECT_EQ(::recv(silent, &byte, 1, MSG_DONTWAIT), 0);  // closed by the listener
    ::close(silent);
    EXPECT_EQ(Exchange(port, Get(port, "/callback?code=c")).status, 200);
}

TEST_F(LoopbackListenerTest, TheCallbackMayDestroyTheListener) {
    listener = std::make_unique<LoopbackListener>();
    ASSERT_TRUE(listener->Open(
        [this](const FormFields&) {
            // The listener is destroyed in the middle of its own call. After the reset the lambda
            // touches nothing but literals, and the test asks only that the connection was made,
            // not that a page arrived.
            listener.reset();
            return LoopbackPage{"Orvanta", "Done."};
        },
        [] {}));
    port = listener->Port();
    RawAnswer answer = Exchange(port, Get(port, "/callback?code=c"));
    EXPECT_TRUE(answer.connected);
    EXPECT_EQ(listener, nullptr);
}

TEST(LoopbackPage, TextsAreEscaped) {
    const std::string page =
        RenderLoopbackPage({"<b>Title</b>", "Error: <script>alert('x')</script> & more"});
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // The & of an entity must not be escaped a second time: "<" becomes "&lt;", not "&amp;lt;".
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more"), std::string::npos);
}

}  // namespace
}  // namespace Orvanta::Platform::Social::Testing
