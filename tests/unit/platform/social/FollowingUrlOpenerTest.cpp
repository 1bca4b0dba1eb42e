/*
 * Runs a FollowingUrlOpener against a fake HTTP client. A test scripts the answers, calls Open and
 * then runs frames: the phase hook polls the client, so redirects advance with the world and not
 * inside Open. The results are read from Visits, which keeps address, status and body of fetched
 * pages, and from Opened, which lists addresses passed on without a fetch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/World.h"
#include "json/Log.h"
#include "platform/http/FakeClient.h"
#include "platform/social/FollowingUrlOpener.h"

namespace Orvanta::Platform::Social {
namespace {

using Engine::World;
using ::testing::ElementsAre;

class FollowingUrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        // The hook captures the fixture, so TearDown resets the world while http still exists.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
    }
    void TearDown() override { World::Reset(); }

    static Http::FakeAnswer RedirectTo(const std::string& location) {
        return {.status = 302, .headers = {{"location", location}}, .body = "moved"};
    }
    std::vector<std::string> VisitedUrls() const {
        std::vector<std::string> urls;
        for (const auto& visit : browser.Visits()) {
            urls.push_back(visit.url + " " + std::to_string(visit.status));
        }
        return urls;
    }

    // Declared before browser, which keeps a pointer to it: members are destroyed in reverse
    // order, so the client outlives the opener.
    Http::FakeClient http;
    FollowingUrlOpener browser{{.http = &http, .maxRedirects = 3}};
};

TEST_F(FollowingUrlOpenerTest, FollowsRedirectsLikeABrowser) {
    http.Answer("https://p.example/oauth/authorize?x=1", RedirectTo("/oauth/login"));
    // A location without a leading slash replaces the last path segment: /oauth/login becomes
    // /oauth/next?step=2.
    http.Answer("https://p.example/oauth/login", RedirectTo("next?step=2"));
    http.Answer("https://p.example/oauth/next?step=2", RedirectTo("http://127.0.0.1:5000/callback?code=c"));
    http.Answer("http://127.0.0.1:5000/callback?code=c",
                {.status = 200, .body = "You can close this window."});
    EXPECT_TRUE(browser.Open("https://p.example/oauth/authorize?x=1"));
    EXPECT_TRUE(World::RunUntil([&] { return browser.Idle(); }, 2));
    EXPECT_THAT(
        VisitedUrls(),
        ElementsAre("https://p.example/oauth/authorize?x=1 302", "https://p.example/oauth/login 302",
                    "https://p.example/oauth/next?step=2 302", "http://127.0.0.1:5000/callback?code=c 200"));
    EXPECT_EQ(browser.Visits().back().body, "You can close this window.");
}

TEST_F(FollowingUrlOpenerTest, StopsAfterItsRedirectLimit) {
    // The matcher accepts any request, so the redirects never end by themselves and Idle can come
    // only from the limit.
    http.Answer([](const Http::Request&) { return true; }, RedirectTo("/again"));
    browser.Open("https://p.example/start");
    EXPECT_TRUE(World::RunUntil([&] { return browser.Idle(); }, 2));
    EXPECT_EQ(browser.Visits().size(), 4U);  // the page and three redirects
}

TEST_F(FollowingUrlOpenerTest, TheRewriteSeesEveryAddressAndMayStop) {
    http.Answer("https://p.example/a?user=ann", RedirectTo("https://p.example/b"));
    std::vector<std::string> seen;
    // The hook gets the address before its own change: /a is seen plain but fetched with
    // ?user=ann. The empty string returned for /b ends the chain, so /b is seen but not visited.
    browser.rewrite = [&](std::string url) {
        seen.push_back(url);
        if (url.ends_with("/a")) {
            return url + "?user=ann";
        }
        return std::string();  // the player closes the window
    };
    browser.Open("https://p.example/a");
    World::RunUntil([&] { return browser.Idle(); }, 2);
    EXPECT_THAT(seen, ElementsAre("https://p.example/a", "https://p.example/b"));
    EXPECT_THAT(VisitedUrls(), ElementsAre("https://p.example/a?user=ann 302"));
}

TEST_F(FollowingUrlOpenerTest, OpensWhatTheSystemOpenerWouldAndFetchesOnlyWebPages) {
    Log::Capture log;
    EXPECT_FALSE(browser.Open("file:///etc/passwd"));
    EXPECT_TRUE(browser.Open("market://details?id=com.orvanta.stories"));
    EXPECT_TRUE(browser.Open("mailto:support@orvanta.example"));
    // Gives a wrongly started fetch the chance to show up before Sent is checked.
    World::RunFrames(2);
    EXPECT_THAT(browser.Opened(),
                ElementsAre("market://details?id=com.orvanta.stories", "mailto:support@orvanta.example"));
    EXPECT_TRUE(http.Sent().empty());
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "file:///etc/passwd"));
}

}  // namespace
}  // namespace Orvanta::Platform::Social
