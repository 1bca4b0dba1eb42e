/*
 * Takes a browser sign-in from start to finish without a browser. The sign-in opens a page address
 * that is only recorded; a test reads the state and the loopback port from it and makes the
 * redirect itself. Token and graph requests go to a fake HTTP client, which is polled in the
 * HttpCompletions phase of a frame. So a test starts the login, sets the answers, sends the
 * redirect and then runs the World before it reads results. SignIn bundles these steps for tests
 * that need a signed-in player.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "engine/World.h"
#include "json/Log.h"
#include "platform/UrlOpener.h"
#include "platform/http/FakeClient.h"
#include "platform/social/DesktopSocialLogin.h"

namespace Orvanta::Platform::Social::Testing {
namespace {

using Engine::World;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kTokenUrl = "https://provider.example/token";
constexpr const char* kGraphUrl = "https://graph.example/v1";

// The client and the browser are passed as plain pointers and stay owned by the caller, so they
// must outlive the login object. The timeout of 30 is the one the deadline test counts on.
DesktopSocialLoginOptions Options(Http::Client* http, UrlOpener* browser) {
    return {.provider = {.name = "facebook",
                         .clientId = "app-1",
                         .authorizeUrl = "https://provider.example/authorize",
                         .tokenUrl = kTokenUrl},
            .graphUrl = kGraphUrl,
            .shareUrl = "https://provider.example/share",
            .http = http,
            .browser = browser,
            .signInTimeoutSeconds = 30};
}

class DesktopSocialLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        // Makes the fake client part of the frame, so its answers reach the login while the World
        // runs, just as other callbacks do.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        sdk = std::make_unique<DesktopSocialLogin>(Options(&http, &browser));
        sdk->Init([this] { ++initialised; });
        // Gives the Init callback a frame to run in, so every test begins with an initialised
        // login.
        World::RunFrames(1);
    }
    // The login holds pointers to http and browser and takes part in the World's frames, so it is
    // destroyed before anything it uses.
    void TearDown() override {
        sdk.reset();
        World::Reset();
    }

    // Starts a sign-in; the parameters of the authorisation page the browser was sent to.
    FormFields StartLogin(const std::vector<std::string>& permissions = {"email", "public_profile"}) {
        // Pages, requests and results of an earlier sign-in are dropped, so index 0 in each list
        // belongs to this one. Answers set on the client are kept; a test that changes them must
        // clear them itself.
        browser.Clear();
        http.ClearSent();
        results.clear();
        sdk->LogInWithReadPermissions(permissions, [this](const LoginResult& r) { results.push_back(r); });
        EXPECT_EQ(browser.Opened().size(), 1U);
        return browser.Opened().empty() ? FormFields{} : ParseForm(QueryOf(browser.Opened().back()));
    }
    static int PortOf(const FormFields& auth) {
        const std::string uri = SingleField(auth, "redirect_uri").value_or("");
        return std::stoi(uri.substr(std::string("http://127.0.0.1:").size()));
    }
    static std::string StateOf(const FormFields& auth) { return SingleField(auth, "state").value_or(""); }
    // The browser comes back to the listener with `query`.
    RawAnswer Redirect(const FormFields& auth, const std::string& query) {
        // The query is sent as it stands, so the caller must percent-encode the state first.
        const int port = PortOf(auth);
        return Exchange(port, Get(port, "/callback?" + query));
    }
    // Waits for the results themselves and not for a fixed number of frames, because the redirect
    // travels through a socket. Returns false if they do not come within the limit.
    bool Answered(size_t count = 1) {
        return World::RunUntil([&] { return results.size() >= count; }, 5);
    }
    void AnswerToken(const std::string& body, int status = 200) {
        http.Answer(kTokenUrl, {.status = status, .body = body});
    }
    // The address must match the request to the last character, query included, for the fake
    // client to find this answer.
    void AnswerId(const std::string& id = "42") {
        http.Answer(std::string(kGraphUrl) + "/me?fields=id", {.body = R"({"id":")" + id + R"("})"});
    }
    // A whole sign-in that succeeds.
    void SignIn() {
        FormFields auth = StartLogin();
        // The token lasts 60 seconds on the engine clock, so a test that runs the World longer
        // than that after SignIn is signed out again.
        AnswerToken(R"({"access_token":"tok-SECRET-1","token_type":"Bearer","expires_in":60})");
        AnswerId();
        Redirect(auth, "code=c1&state=" + PercentEncode(StateOf(auth)));
        // A failed ASSERT leaves only this function; the calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(Answered());
        ASSERT_TRUE(sdk->IsLoggedIn());
        // Drops the token and id requests, so the caller counts only what it sends itself.
        http.ClearSent();
    }

    Http::FakeClient http;
    RecordingUrlOpener browser;
    std::unique_ptr<DesktopSocialLogin> sdk;
    std::vector<LoginResult> results;
    int initialised = 0;
};

TEST_F(DesktopSocialLoginTest, InitialisesAtOnceAndStartsSignedOut) {
    EXPECT_EQ(initialised, 1);
    EXPECT_TRUE(sdk->IsInitialized());
    EXPECT_FALSE(sdk->IsLoggedIn());
    EXPECT_EQ(sdk->CurrentAccessToken(), std::nullopt);
}

TEST_F(DesktopSocialLoginTest, SignsInWithPkceThroughTheBrowserAndTheLoopbackRedirect) {
    // Starts before the login, so the search for secrets below covers the messages of the whole
    // sign-in.
    Log::Capture log;
    FormFields auth = StartLogin();
    EXPECT_THAT(browser.Opened()[0], ::testing::StartsWith("https://provider.example/authorize?"));
    EXPECT_EQ(SingleField(auth, "response_type"), "code");
    EXPECT_EQ(SingleField(auth, "client_id"), "app-1");
    EXPECT_EQ(SingleField(auth, "scope"), "email public_profile");
    EXPECT_EQ(SingleField(auth, "code_challenge_method"), "S256");
    const std::string challenge = SingleField(auth, "code_challenge").value_or("");
    const std::string state = StateOf(auth);
    const std::string redirectUri = SingleField(auth, "redirect_uri").value_or("");
    // An S256 challenge is a SHA-256 digest in base64url without padding: 256 bits at 6 bits a
    // character is 42.7, so 43 characters.
    EXPECT_EQ(challenge.size(), 43U);
    EXPECT_EQ(state.size(), 43U);
    EXPECT_EQ(redirectUri, "http://127.0.0.1:" + std::to_string(PortOf(auth)) + "/callback");

    // The scope in this answer is narrower than what was asked for. Of email and public_profile
    // only the latter is granted, so email must turn up among the declined permissions. The
    // lower-case "bearer" is accepted just like "Bearer" elsewhere.
    AnswerToken(
        R"({"access_token":"tok-SECRET-1","token_type":"bearer","expires_in":60,"scope":"public_profile"})");
    AnswerId();
    RawAnswer page = Redirect(auth, "code=the-code&state=" + PercentEncode(state));
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.Body(), HasSubstr("You can close this window"));
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(results[0].error.empty()) << results[0].error;
    EXPECT_FALSE(results[0].cancelled);

    // The order is fixed: the code is exchanged first, because reading the player's id needs the
    // token that comes back.
    ASSERT_EQ(http.Sent().size(), 2U);
    const Http::Request& exchange = http.Sent()[0];
    EXPECT_EQ(exchange.method, Http::Method::Post);
    EXPECT_EQ(exchange.url, kTokenUrl);
    EXPECT_THAT(exchange.headers,
                ::testing::Contains(Http::Header{"Content-Type", "application/x-www-form-urlencoded"}));
    const FormFields form = ParseForm(exchange.body);
    EXPECT_EQ(SingleField(form, "grant_type"), "authorization_code");
    EXPECT_EQ(SingleField(form, "code"), "the-code");
    // OAuth requires the exchange to repeat the redirect address of the authorisation request,
    // port included.
    EXPECT_EQ(SingleField(form, "redirect_uri"), redirectUri);
    EXPECT_EQ(SingleField(form, "client_id"), "app-1");
    const std::string verifier = SingleField(form, "code_verifier").value_or("");
    EXPECT_TRUE(IsValidCodeVerifier(verifier));
    // The page carried only the hash; the verifier is first shown here. The provider accepts the
    // code only if the two belong together, so they must come from the same sign-in.
    EXPECT_EQ(CodeChallengeS256(verifier), challenge);
    EXPECT_THAT(http.Sent()[1].headers,
                ::testing::Contains(Http::Header{"Authorization", "Bearer tok-SECRET-1"}));

    ASSERT_TRUE(sdk->IsLoggedIn());
    const auto token = sdk->CurrentAccessToken();
    EXPECT_EQ(token->tokenString, "tok-SECRET-1");
    EXPECT_EQ(token->userId, "42");
    EXPECT_THAT(token->permissions, ElementsAre("public_profile"));
    EXPECT_THAT(token->declinedPermissions, ElementsAre("email"));
    // The raw result is handed to the caller, so the token must have been taken out of it.
    EXPECT_EQ(results[0].rawResult.find("tok-SECRET-1"), std::string::npos);

    // Secrets stay out of the log; the token appears as its fingerprint.
    bool fingerprinted = false;
    for (const auto& entry : log.Entries()) {
        for (const std::string& secret :
             {std::string("tok-SECRET-1"), std::string("the-code"), verifier, state}) {
            EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
        }
        // One message with the fingerprint is enough, so the flag stays set once it has been
        // found.
        fingerprinted = fingerprinted || entry.message.find(Fingerprint("tok-SECRET-1")) != std::string::npos;
    }
    EXPECT_TRUE(fingerprinted);

    // The session ends when the token expires (engine clock), or at sign-out.
    World::RunFor(59);
    // With expires_in at 60, the session still stands after 59 seconds and is over after 61.
    EXPECT_TRUE(sdk->IsLoggedIn());
    World::RunFor(2);
    EXPECT_FALSE(sdk->IsLoggedIn());
}

TEST_F(DesktopSocialLoginTest, EachSignInHasItsOwnStateVerifierAndPort) {
    FormFields first = StartLogin();
    // The first sign-in has to end before the second starts; while it is open, another call would
    // join it and show the same state and port.
    Redirect(first, "error=access_denied&state=" + PercentEncode(StateOf(first)));
    ASSERT_TRUE(Answered());
    FormFields second = StartLogin();
    EXPECT_NE(StateOf(first), StateOf(second));
    EXPECT_NE(SingleField(first, "code_challenge"), SingleField(second, "code_challenge"));
    EXPECT_NE(PortOf(first), PortOf(second));
}

TEST_F(DesktopSocialLoginTest, RedirectsThatDoNotCarryAGoodCodeEndTheSignInWithoutAnExchange) {
    struct Case {
        const char* label;
        // Receives the state already percent-encoded, so a row can place it, repeat it or leave it
        // out.
        std::function<std::string(const std::string& state)> query;
        bool cancelled;
        const char* error;
    };
    // A parameter that appears twice is treated as if it were missing, for the state as well as
    // the code. The provider's error is joined with its description after form decoding, so
    // "Down+for+now" reads "server_error: Down for now".
    const Case cases[] = {
        {"the player cancels", [](const std::string& s) { return "error=access_denied&state=" + s; }, true,
         ""},
        {"the provider fails",
         [](const std::string& s) { return "error=server_error&error_description=Down+for+now&state=" + s; },
         false, "server_error: Down for now"},
        {"another state", [](const std::string&) { return std::string("code=c&state=forged"); }, false,
         "state"},
        {"no state", [](const std::string&) { return std::string("code=c"); }, false, "state"},
        {"the state twice", [](const std::string& s) { return "code=c&state=" + s + "&state=" + s; }, false,
         "state"},
        {"no code", [](const std::string& s) { return "state=" + s; }, false, "no code"},
        {"the code twice", [](const std::string& s) { return "code=a&code=b&state=" + s; }, false, "no code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FormFields auth = StartLogin();
        RawAnswer page = Redirect(auth, c.query(PercentEncode(StateOf(auth))));
        // The player sees an ordinary closing page even when the redirect is refused; the reason
        // goes to the callback only.
        EXPECT_EQ(page.status, 200);
        EXPECT_THAT(page.Body(), HasSubstr("close this window"));
        ASSERT_TRUE(Answered());
        EXPECT_EQ(results[0].cancelled, c.cancelled);
        EXPECT_THAT(results[0].error, HasSubstr(c.error));
        // The text of the cancel row matches any error, so this line is what proves that a cancel
        // carries no error and that the other rows do.
        EXPECT_EQ(results[0].error.empty(), c.cancelled);
        // The redirect is judged before the token address is contacted, so a code with a bad state
        // never leaves the machine.
        EXPECT_TRUE(http.Sent().empty());
        EXPECT_FALSE(sdk->IsLoggedIn());
    }
}

TEST_F(DesktopSocialLoginTest, TokenAnswersThatAreNotABearerTokenFailTheSignIn) {
    struct Case {
        Http::FakeAnswer answer;
        const char* error;
    };
    // The provider's own error is preferred, joined with its description if there is one. A body
    // that is not JSON falls back to the status, as in "HTTP 502". A success status is not enough
    // either: the body must be an object with an access token of type bearer, so "mac" and "[]"
    // both fail.
    const Case cases[] = {
        {{.status = 400,
          .body = R"({"error":"invalid_grant","error_description":"The code was already used"})"},
         "refused the code: invalid_grant: The code was already used"},
        {{.status = 401, .body = R"({"error":"invalid_client"})"}, "invalid_client"},
        {{.status = 502, .body = "<html>gateway</html>"}, "HTTP 502"},
        {{.error = Http::TransportError::TimedOut, .errorText = "too slow"}, "timed out"},
        {{.body = R"({"token_type":"Bearer"})"}, "no bearer token"},
        {{.body = R"({"access_token":"t","token_type":"mac"})"}, "no bearer token"},
        {{.body = "[]"}, "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        FormFields auth = StartLogin();
        // The answers of the previous row would otherwise still be set for the same addresses.
        http.ClearAnswers();
        http.Answer(kTokenUrl, c.answer);
        // The id could be read without trouble, so a failure in these rows comes from the token
        // step.
        AnswerId();
        Redirect(auth, "code=c&state=" + PercentEncode(StateOf(auth)));
        ASSERT_TRUE(Answered());
        EXPECT_THAT(results[0].error, HasSubstr(c.error));
        EXPECT_FALSE(sdk->IsLoggedIn());
    }
}

TEST_F(DesktopSocialLoginTest, WithoutTheBrowserComingBackTheSignInEndsAtItsDeadline) {
    FormFields auth = StartLogin();
    // The limit is 30 seconds: at 29.9 the sign-in is still open, at 30.1 it has failed.
    World::RunFor(29.9);
    EXPECT_TRUE(results.empty());
    World::RunFor(0.2);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_THAT(results[0].error, HasSubstr("within 30 seconds"));
    // The listener must be closed along with the sign-in, so a late redirect finds nothing to
    // connect to.
    EXPECT_FALSE(Exchange(PortOf(auth), Get(PortOf(auth), "/callback?code=late")).connected);
}

TEST_F(DesktopSocialLoginTest, ASecondSignInWhileOneIsOpenShowsThePageAgainAndSharesTheOutcome) {
    FormFields auth = StartLogin();
    // The second call joins the open sign-in. Its shorter permission list does not change the
    // page, which is why the two addresses are equal, state and scope included.
    sdk->LogInWithReadPermissions({"email"}, [this](const LoginResult& r) { results.push_back(r); });
    ASSERT_EQ(browser.Opened().size(), 2U);
    EXPECT_EQ(browser.Opened()[0], browser.Opened()[1]);
    Redirect(auth, "error=access_denied&state=" + PercentEncode(StateOf(auth)));
    // One redirect settles both calls, so two results are awaited.
    ASSERT_TRUE(Answered(2));
    EXPECT_TRUE(results[0].cancelled);
    EXPECT_TRUE(results[1].cancelled);
}

TEST_F(DesktopSocialLoginTest, AProfileIdThatCannotBeReadFailsTheSignIn) {
    FormFields auth = StartLogin();
    // The token answer is good, so only the missing id can fail the sign-in. A token without a
    // known player must not leave anyone signed in.
    AnswerToken(R"({"access_token":"t","token_type":"Bearer"})");
    http.Answer(std::string(kGraphUrl) + "/me?fields=id", {.body = R"({"name":"no id"})"});
    Redirect(auth, "code=c&state=" + PercentEncode(StateOf(auth)));
    ASSERT_TRUE(Answered());
    EXPECT_THAT(results[0].error, HasSubstr("the player's id"));
    EXPECT_FALSE(sdk->IsLoggedIn());
}

TEST_F(DesktopSocialLoginTest, GraphRequestsCarryTheTokenToTheGraphOnly) {
    SignIn();
    struct Case {
        std::string path;
        Http::FakeAnswer answer;
        std::string error;  // empty: a result
        bool signedInAfter;
    };
    // The row with status 401 has to stay last, because it ends the session and the other rows
    // need the token. A 400 or a failed connection is reported but keeps the player signed in.
    // Paths that are not a single slash followed by a graph path are refused, including
    // "//elsewhere.example/me", which would name another host.
    const Case cases[] = {
        {"/me?fields=name,email",
         {.body = R"({"id":"42","name":"Ann","email":"ann@example.test"})"},
         "",
         true},
        {"/me?fields=name,email",
         {.status = 400, .body = R"({"error":{"message":"Unsupported field"}})"},
         "Unsupported field",
         true},
        {"/me?fields=name,email", {.error = Http::TransportError::ConnectFailed}, "connect failed", true},
        {"https://elsewhere.example/me", {}, "Not a graph path", true},
        {"//elsewhere.example/me", {}, "Not a graph path", true},
        {"me", {}, "Not a graph path", true},
        {"/me?fields=name,email",
         {.status = 401, .body = R"({"error":{"message":"Bad token"}})"},
         "Bad token",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.error);
        http.ClearAnswers();
        http.ClearSent();
        http.Answer(std::string(kGraphUrl) + c.path, c.answer);
        std::vector<std::optional<GraphResult>> answers;
        sdk->GraphRequest(c.path, Http::Method::Get,
                          [&](const std::optional<GraphResult>& r) { answers.push_back(r); });
        ASSERT_TRUE(World::RunUntil([&] { return !answers.empty(); }, 5));
        ASSERT_TRUE(answers[0].has_value());
        EXPECT_THAT(answers[0]->error, HasSubstr(c.error));
        if (c.error.empty()) {
            EXPECT_EQ(Json::ReadTextOr(*answers[0]->resultDictionary, "email"), "ann@example.test");
        }
        // Refused paths must not cause any request at all; otherwise the token could travel to
        // another host.
        const bool sent = !c.error.starts_with("Not a graph path");
        ASSERT_EQ(http.Sent().size(), sent ? 1U : 0U);
        if (sent) {
            EXPECT_EQ(http.Sent()[0].url, std::string(kGraphUrl) + c.path);
            EXPECT_THAT(http.Sent()[0].headers,
                        ::testing::Contains(Http::Header{"Authorization", "Bearer tok-SECRET-1"}));
        }
        EXPECT_EQ(sdk->IsLoggedIn(), c.signedInAfter);
    }
    std::vector<std::optional<GraphResult>> answers;
    // The 401 in the last row signed the player out, so this request fails before it reaches the
    // client.
    sdk->GraphRequest("/me", Http::Method::Get,
                      [&](const std::optional<GraphResult>& r) { answers.push_back(r); });
    World::RunFrames(2);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0]->error, "No player is signed in");
}

TEST_F(DesktopSocialLoginTest, SignOutForgetsTheToken) {
    SignIn();
    sdk->LogOut();
    // No frame is run after LogOut, so the token must be gone as soon as the call returns.
    EXPECT_FALSE(sdk->IsLoggedIn());
    EXPECT_EQ(sdk->CurrentAccessToken(), std::nullopt);
}

TEST_F(DesktopSocialLoginTest, ProvidersOutsideHttpsOrLoopbackAreNotSentCodes) {
    struct Case {
        const char* authorize;
        const char* token;
        bool allowed;
    };
    const Case cases[] = {
        {"http://provider.example/authorize", kTokenUrl, false},
        {"https://provider.example/authorize", "http://provider.example/token", false},
        {"http://127.0.0.1:8080/api/v1/oauth/authorize", "http://127.0.0.1:8080/api/v1/oauth/token", true},
        {"http://[::1]:8080/oauth/authorize", "http://localhost:8080/oauth/token", true},
        {"ftp://provider.example/authorize", kTokenUrl, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authorize + std::string(" ") + c.token);
        auto options = Options(&http, &browser);
        options.provider.authorizeUrl = c.authorize;
        options.provider.tokenUrl = c.token;
        DesktopSocialLogin other(options);
        other.Init({});
        World::RunFrames(1);
        browser.Clear();
        std::vector<LoginResult> answers;
        other.LogInWithReadPermissions({"email"}, [&](const LoginResult& r) { answers.push_back(r); });
        // Checked before any frame runs, so an allowed page opens within the call, while a refusal
        // is reported in the next frame.
        EXPECT_EQ(browser.Opened().size(), c.allowed ? 1U : 0U);
        if (!c.allowed) {
            World::RunFrames(1);
            ASSERT_EQ(answers.size(), 1U);
            EXPECT_THAT(answers[0].error, HasSubstr("https"));
        }
    }
}

TEST_F(DesktopSocialLoginTest, UninitialisedItRefusesToSignIn) {
    // Unlike the fixture's login, this one never gets Init, so the call must fail without opening
    // a page.
    DesktopSocialLogin other(Options(&http, &browser));
    std::vector<LoginResult> answers;
    other.LogInWithReadPermissions({"email"}, [&](const LoginResult& r) { answers.push_back(r); });
    EXPECT_TRUE(answers.empty());  // never from inside the call
    World::RunFrames(1);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_THAT(answers[0].error, HasSubstr("not initialised"));
    EXPECT_TRUE(browser.Opened().empty());
}

TEST_F(DesktopSocialLoginTest, NoDeferredLinksOnADesktopAndSharingOpensTheSharePage) {
    std::vector<AppLinkResult> links;
    sdk->FetchDeferredAppLinkData([&](const AppLinkResult& r) { links.push_back(r); });
    World::RunFrames(1);
    // The callback runs even though a desktop has no such links, so a caller waiting for it does
    // not wait for ever.
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0].url, "");

    std::vector<ShareResult> shares;
    // Sharing only opens a page, so it works without a signed-in player, and success means that
    // the page was opened, not that anything was posted.
    sdk->FeedShare(
        {.link = "https://store.example/app?id=1", .linkName = "Orvanta", .linkCaption = "Read this & more"},
        [&](const ShareResult& r) { shares.push_back(r); });
    World::RunFrames(1);
    ASSERT_EQ(shares.size(), 1U);
    EXPECT_EQ(shares[0].error, "");
    ASSERT_EQ(browser.Opened().size(), 1U);
    // Each value is percent-encoded: the "&" of the caption becomes %26, otherwise the provider
    // would take it as the start of a new parameter, and a space becomes %20.
    EXPECT_EQ(browser.Opened()[0],
              "https://provider.example/"
              "share?app_id=app-1&display=page&link=https%3A%2F%2Fstore.example%2Fapp%3Fid%3D1"
              "&name=Orvanta&caption=Read%20this%20%26%20more");

    auto options = Options(&http, &browser);
    // Without a share address the feature is off: the call reports an error and opens nothing, so
    // the browser still counts one page below.
    options.shareUrl.clear();
    DesktopSocialLogin noShare(options);
    noShare.FeedShare({.link = "https://store.example/"}, [&](const ShareResult& r) { shares.push_back(r); });
    World::RunFrames(1);
    // The list still holds the first share, so the new result is at index 1.
    ASSERT_EQ(shares.size(), 2U);
    EXPECT_EQ(shares[1].error, "Sharing is not available on this desktop");
    EXPECT_EQ(browser.Opened().size(), 1U);
}

}  // namespace
}  // namespace Orvanta::Platform::Social::Testing
