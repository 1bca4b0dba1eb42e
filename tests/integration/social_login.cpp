// The desktop social sign-in end to end against the reference server's test provider, on loopback: the
// social login manager asks the desktop SDK to sign in, the browser stand-in follows the authorisation page's
// redirect to the SDK's loopback listener, the SDK redeems the code with its PKCE verifier and reads the
// profile. Then what the provider refuses, and what the client refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "app/Config.h"
#include "content/Utils.h"
#include "devserver/DevServer.h"
#include "engine/World.h"
#include "json/Json.h"
#include "json/Log.h"
#include "platform/http/CurlClient.h"
#include "platform/social/DesktopAppleSignIn.h"
#include "platform/social/DesktopSocialLogin.h"
#include "platform/social/FollowingUrlOpener.h"
#include "platform/social/Pkce.h"
#include "platform/social/UrlForm.h"
#include "services/social/AppleSignInManager.h"
#include "services/social/FBManager.h"
#include "services/social/SocialConfig.h"
#include "services/social/SocialServices.h"

namespace Orvanta::Services::Testing {
namespace {

using Engine::World;
using Platform::Social::FormFields;
using ::testing::HasSubstr;

constexpr const char* kRedirect = "http://127.0.0.1:5555/callback";

struct RawAnswer {
    int status = 0;
    std::string body;
    std::string location;
    Json::Value json;
};

class SocialLoginTest : public ::testing::Test {
protected:
    // One reference server for the suite: the configuration (built once per process) points at it, so the
    // SDKs are made from the configuration's keys as the game makes them.
    static void SetUpTestSuite() {
        DevServer::Options options;
        options.admin = true;
        server_ = new DevServer::Server(options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        ASSERT_TRUE(Config::OverrideApiBase(server_->ApiBase()));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        World::Reset();
        Post("/admin/reset", "{}", "application/json");
        sdkHttp_ = std::make_unique<Platform::Http::CurlClient>();
        browserHttp_ = std::make_unique<Platform::Http::CurlClient>(
            Platform::Http::CurlClientOptions{.maxRedirects = 0});
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] {
            sdkHttp_->Poll();
            browserHttp_->Poll();
        });
        browser_ = std::make_unique<Platform::Social::FollowingUrlOpener>(
            Platform::Social::FollowingUrlOpenerOptions{.http = browserHttp_.get()});
        facebook_ = std::make_unique<Platform::Social::DesktopSocialLogin>(
            SocialConfig::Facebook(*sdkHttp_, *browser_));
        apple_ =
            std::make_unique<Platform::Social::DesktopAppleSignIn>(SocialConfig::Apple(*sdkHttp_, *browser_));
        SocialServices() = {
            .facebook = facebook_.get(), .apple = apple_.get(), .isDevMode = [] { return true; }};

        fb_ = &FBManager::Instance();
        fb_->OnFacebookInitialized.Add(
            [this](bool ok) { events_.push_back(ok ? "init true" : "init false"); });
        fb_->OnFacebookProfileLoaded.Add([this](const std::string&, const std::string& id,
                                                const std::string& email, const std::string& name) {
            events_.push_back("loaded " + id + "|" + email + "|" + name);
        });
        fb_->OnFacebookProfileError.Add([this](int code, const std::string& message) {
            events_.push_back(std::to_string(code) + " " + message);
        });
        fb_->Init();
        ASSERT_TRUE(RunUntil([this] { return !events_.empty(); }));
        ASSERT_EQ(events_[0], "init true");
        events_.clear();
    }
    void TearDown() override {
        World::Reset();
        SocialServices() = {};
        apple_.reset();
        facebook_.reset();
        browser_.reset();
        browserHttp_.reset();
        sdkHttp_.reset();
    }

    // Frames until `done`, in real time: the server answers from its own threads.
    static bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            World::RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Signs in with the profile; the one event it raised.
    std::string LinkWithProfile() {
        events_.clear();
        fb_->LoginWithReadPerm(true);
        EXPECT_TRUE(RunUntil([this] { return !events_.empty() && browser_->Idle(); }));
        return events_.empty() ? std::string() : events_.back();
    }
    // The visit of the loopback listener (the redirect the provider sent the browser to).
    const Platform::Social::FollowingUrlOpener::Visit* LoopbackVisit() const {
        for (const auto& visit : browser_->Visits()) {
            if (visit.url.find("/callback?") != std::string::npos) {
                return &visit;
            }
        }
        return nullptr;
    }

    // --- the provider spoken to directly ---
    static httplib::Client Client() {
        httplib::Client client("127.0.0.1", server_->Port());
        client.set_read_timeout(10, 0);
        return client;
    }
    static RawAnswer Read(const httplib::Result& result) {
        RawAnswer answer;
        if (!result) {
            return answer;
        }
        answer.status = result->status;
        answer.body = result->body;
        answer.location = result->get_header_value("Location");
        if (auto parsed = Json::Parse<Json::Value>(result->body)) {
            answer.json = std::move(*parsed);
        }
        return answer;
    }
    static RawAnswer Get(const std::string& target, const httplib::Headers& headers = {}) {
        return Read(Client().Get(target, headers));
    }
    static RawAnswer Post(const std::string& target, const std::string& body,
                          const std::string& type = "application/x-www-form-urlencoded") {
        return Read(Client().Post(target, body, type));
    }
    static FormFields AuthorizeFields(const std::string& verifier) {
        return {{"response_type", "code"},
                {"client_id", Config::GetString("fbAppId")},
                {"redirect_uri", kRedirect},
                {"scope", "email public_profile"},
                {"state", "s1"},
                {"code_challenge", Platform::Social::CodeChallengeS256(verifier)},
                {"code_challenge_method", "S256"}};
    }
    static RawAnswer Authorize(const FormFields& fields) {
        return Get("/api/v1/oauth/authorize?" + Platform::Social::EncodeForm(fields));
    }
    // A fresh code for `verifier`, as the provider redirects with it.
    static std::string CodeFor(const std::string& verifier, FormFields fields = {}) {
        if (fields.empty()) {
            fields = AuthorizeFields(verifier);
        }
        RawAnswer answer = Authorize(fields);
        EXPECT_EQ(answer.status, 302) << answer.body;
        return Platform::Social::SingleField(
                   Platform::Social::ParseForm(Platform::Social::QueryOf(answer.location)), "code")
            .value_or("");
    }
    static FormFields TokenFields(const std::string& code, const std::string& verifier) {
        return {{"grant_type", "authorization_code"},
                {"code", code},
                {"redirect_uri", kRedirect},
                {"client_id", Config::GetString("fbAppId")},
                {"code_verifier", verifier}};
    }
    static RawAnswer Redeem(const FormFields& fields) {
        return Post("/api/v1/oauth/token", Platform::Social::EncodeForm(fields));
    }
    static RawAnswer Profile(const std::string& token, const std::string& fields = "name,email") {
        return Get("/api/v1/oauth/me?fields=" + fields, {{"Authorization", "Bearer " + token}});
    }

    static inline DevServer::Server* server_ = nullptr;
    std::unique_ptr<Platform::Http::CurlClient> sdkHttp_;
    std::unique_ptr<Platform::Http::CurlClient> browserHttp_;
    std::unique_ptr<Platform::Social::FollowingUrlOpener> browser_;
    std::unique_ptr<Platform::Social::DesktopSocialLogin> facebook_;
    std::unique_ptr<Platform::Social::DesktopAppleSignIn> apple_;
    FBManager* fb_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(SocialLoginTest, ThePlayerSignsInThroughTheBrowserAndTheProfileReachesTheManager) {
    Log::Capture log;
    EXPECT_EQ(LinkWithProfile(), "loaded 10000000000001|tester@orvanta.example|Orvanta Tester");
    EXPECT_TRUE(fb_->IsLoggedIn());
    ASSERT_FALSE(fb_->accToken.empty());

    // authorise → 302 to the listener → its closing page
    ASSERT_EQ(browser_->Visits().size(), 2U);
    EXPECT_THAT(browser_->Visits()[0].url, HasSubstr("/api/v1/oauth/authorize?response_type=code"));
    EXPECT_EQ(browser_->Visits()[0].status, 302);
    const auto* loopback = LoopbackVisit();
    ASSERT_NE(loopback, nullptr);
    EXPECT_THAT(loopback->url, ::testing::StartsWith("http://127.0.0.1:"));
    EXPECT_EQ(loopback->status, 200);
    EXPECT_THAT(loopback->body, HasSubstr("You can close this window"));

    // The listener is gone: the same redirect again reaches nobody.
    const std::string port = loopback->url.substr(17, loopback->url.find('/', 17) - 17);
    httplib::Client again("127.0.0.1", std::stoi(port));
    EXPECT_FALSE(again.Get("/callback?code=x&state=y"));

    // The token is the provider's, and never in the log.
    EXPECT_EQ(Profile(fb_->accToken).status, 200);
    for (const auto& entry : log.Entries()) {
        EXPECT_EQ(entry.message.find(fb_->accToken), std::string::npos) << entry.message;
    }
}

TEST_F(SocialLoginTest, APlayerWhoKeepsTheirEmailGetsEmailIsNull) {
    browser_->rewrite = [](std::string url) {
        return url.find("/oauth/authorize") != std::string::npos
                   ? Platform::Social::WithQueryField(url, "test_decline", "email")
                   : url;
    };
    EXPECT_EQ(LinkWithProfile(), "2 Email is null.");
    EXPECT_THAT(facebook_->CurrentAccessToken()->declinedPermissions, ::testing::ElementsAre("email"));
}

TEST_F(SocialLoginTest, APlayerWhoSaysNoCancels) {
    browser_->rewrite = [](std::string url) {
        return url.find("/oauth/authorize") != std::string::npos
                   ? Platform::Social::WithQueryField(url, "test_decision", "deny")
                   : url;
    };
    EXPECT_EQ(LinkWithProfile(), "5 User Cancelled.");
    ASSERT_NE(LoopbackVisit(), nullptr);
    EXPECT_THAT(LoopbackVisit()->body, HasSubstr("Sign-in cancelled"));
    EXPECT_FALSE(fb_->IsLoggedIn());
}

TEST_F(SocialLoginTest, ForgedRedirectsAreRefused) {
    struct Case {
        const char* label;
        std::function<std::string(const std::string& loopbackUrl)> forge;
        const char* error;
    };
    std::string injected;  // a code the attacker obtained for their own verifier
    const Case cases[] = {
        {"another state",
         [](const std::string& url) { return Platform::Social::WithQueryField(url, "state", "forged"); },
         "did not carry the state that was sent"},
        {"a made-up code",
         [](const std::string& url) { return Platform::Social::WithQueryField(url, "code", "made-up"); },
         "invalid_grant: Unknown code"},
        {"an injected code",
         [&injected](const std::string& url) {
             return Platform::Social::WithQueryField(url, "code", injected);
         },
         "invalid_grant: The code_verifier does not match the code_challenge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fb_->LogoutUser();
        browser_->rewrite = [&](std::string url) {
            if (url.find("/oauth/authorize") != std::string::npos) {
                // The attacker authorises with the same client and redirect URI, and their own verifier.
                const auto fields = Platform::Social::ParseForm(Platform::Social::QueryOf(url));
                const std::string redirect =
                    Platform::Social::SingleField(fields, "redirect_uri").value_or("");
                FormFields own = AuthorizeFields(Platform::Social::RandomUrlSafeToken(32));
                for (auto& [name, value] : own) {
                    if (name == "redirect_uri") {
                        value = redirect;
                    }
                }
                injected = CodeFor("unused", own);
                return url;
            }
            return url.find("/callback?") != std::string::npos ? c.forge(url) : url;
        };
        EXPECT_THAT(LinkWithProfile(), ::testing::AllOf(::testing::StartsWith("7 "), HasSubstr(c.error)));
        EXPECT_FALSE(fb_->IsLoggedIn());
    }
}

TEST_F(SocialLoginTest, ACodeUsedAgainIsRefusedAndTakesBackItsToken) {
    ASSERT_THAT(LinkWithProfile(), ::testing::StartsWith("loaded "));
    const std::string firstToken = fb_->accToken;
    const std::string firstCode =
        Platform::Social::SingleField(
            Platform::Social::ParseForm(Platform::Social::QueryOf(LoopbackVisit()->url)), "code")
            .value_or("");
    ASSERT_FALSE(firstCode.empty());
    fb_->LogoutUser();
    browser_->rewrite = [&](std::string url) {
        return url.find("/callback?") != std::string::npos
                   ? Platform::Social::WithQueryField(url, "code", firstCode)
                   : url;
    };
    EXPECT_THAT(LinkWithProfile(), HasSubstr("invalid_grant: The code was already used"));
    EXPECT_EQ(Profile(firstToken).status, 401);
}

TEST_F(SocialLoginTest, SignInWithAppleGoesThroughTheSameFlow) {
    AppleSignInManager& manager = AppleSignInManager::Instance();
    std::vector<std::string> seen;
    std::string identity;
    std::string code;
    manager.OnAppleProfileLoaded.Add([&](const std::string& id, const std::string& email,
                                         const std::string& name, const std::string& identityToken,
                                         const std::string& authCode) {
        seen.push_back(id + "|" + email + "|" + name);
        identity = identityToken;
        code = authCode;
    });
    manager.OnAppleProfileError.Add(
        [&](int c, const std::string& m) { seen.push_back(std::to_string(c) + " " + m); });
    EXPECT_TRUE(manager.IsSupported());
    manager.SignIn();
    ASSERT_TRUE(RunUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], "10000000000001|tester@orvanta.example|Orvanta Tester");
    EXPECT_EQ(identity.size(), 43U);
    EXPECT_EQ(code.size(), 43U);
    EXPECT_THAT(browser_->Visits()[0].url, HasSubstr("client_id=com.orvanta.stories.signin"));
    EXPECT_THAT(browser_->Visits()[0].url, HasSubstr("scope=name%20email"));
}

// The game server links an account only to the identity the provider's token proves, and only with a token
// of the right kind for that network.
TEST_F(SocialLoginTest, TheGameServerLinksOnlyTheIdentityATokenProves) {
    ASSERT_THAT(LinkWithProfile(), ::testing::StartsWith("loaded "));
    const std::string accessToken = fb_->accToken;
    std::string identityToken;
    AppleSignInManager& apple = AppleSignInManager::Instance();
    apple.OnAppleProfileLoaded.Add([&](const std::string&, const std::string&, const std::string&,
                                       const std::string& identity,
                                       const std::string&) { identityToken = identity; });
    apple.SignIn();
    ASSERT_TRUE(RunUntil([&] { return !identityToken.empty(); }));

    RawAnswer joined = Post("/api/v1/auth/join",
                            R"({"udid":"link-test","language_id":1,"platform":"android","gameId":"",)"
                            R"("adjust_id":"","app_version":"1.0.0"})",
                            "application/json");
    std::string session = Json::ReadTextOr(joined.json["payload"], "token");
    ASSERT_FALSE(session.empty()) << joined.body;
    auto link = [&](const std::string& path, const Json::Value& body) {
        RawAnswer answer =
            Read(Client().Put("/api/v1/users/current/assign/" + path,
                              {{"Authorization", "Bearer " + session}}, body.dump(), "application/json"));
        if (answer.status == 200) {
            session = Json::ReadTextOr(answer.json["payload"]["data"], "token");
            return Json::ReadTextOr(answer.json["payload"]["message"], "code");
        }
        return Json::ReadTextOr(answer.json["errors"]["messages"][0], "code");
    };
    const std::string id = "10000000000001";
    auto fb = [&](const std::string& fbId, const std::string& token) {
        return link("fb", {{"facebook_id", fbId},
                           {"email", ""},
                           {"username", "Ann"},
                           {"language_id", 1},
                           {"platform", "android"},
                           {"access_token", token}});
    };
    auto signInWithApple = [&](const std::string& appleId, const std::string& token) {
        return link("apple", {{"apple_id", appleId},
                              {"email", ""},
                              {"name", ""},
                              {"identity_token", token},
                              {"auth_code", "c"},
                              {"language_id", 1},
                              {"platform", "android"}});
    };
    EXPECT_EQ(fb("someone-else", accessToken), "ERROR_FB_SIGNIN");      // the token proves another id
    EXPECT_EQ(fb(id, identityToken), "ERROR_FB_SIGNIN");                // not an access token
    EXPECT_EQ(signInWithApple(id, accessToken), "ERROR_APPLE_SIGNIN");  // not an identity token
    EXPECT_EQ(signInWithApple("someone-else", identityToken), "ERROR_APPLE_SIGNIN");
    EXPECT_EQ(fb(id, accessToken), "FB_SIGNIN_SUCCESS");
    EXPECT_EQ(signInWithApple(id, identityToken), "APPLE_SIGNIN_SUCCESS");
}

TEST_F(SocialLoginTest, SharingOpensTheProvidersSharePage) {
    Helpers::Utils::SetStoreLinkForFB([] { return Config::GetString("androidStorePage"); });
    fb_->ShareLink("Chapter 3 was wild");
    ASSERT_TRUE(RunUntil([&] { return !browser_->Visits().empty(); }));
    EXPECT_EQ(browser_->Visits()[0].status, 200);
    EXPECT_THAT(browser_->Visits()[0].body, HasSubstr("Chapter 3 was wild"));
    EXPECT_THAT(browser_->Visits()[0].body, HasSubstr("Orvanta"));
    Helpers::Utils::SetStoreLinkForFB(nullptr);
}

// --- the provider's own refusals ---

TEST_F(SocialLoginTest, TheAuthorisationPageRedirectsOnlyToLoopbackForKnownClients) {
    struct Case {
        const char* clientId;
        const char* redirect;
    };
    const Case cases[] = {
        {"no-such-app", kRedirect},
        {"", kRedirect},
        {nullptr, "http://evil.example/callback"},
        {nullptr, "http://localhost:5555/callback"},
        {nullptr, "https://127.0.0.1:5555/callback"},
        {nullptr, "http://127.0.0.1/callback"},
        {nullptr, "http://127.0.0.1:99999/callback"},
        {nullptr, "http://127.0.0.1:5555@evil.example/callback"},
        {nullptr, "http://127.0.0.1:5555/callback#fragment"},
        {nullptr, "http://127.0.0.2:5555/callback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clientId ? c.clientId : "fbAppId") + " " + c.redirect);
        FormFields fields = AuthorizeFields(Platform::Social::RandomUrlSafeToken(32));
        for (auto& [name, value] : fields) {
            if (name == "client_id" && c.clientId != nullptr) {
                value = c.clientId;
            } else if (name == "redirect_uri") {
                value = c.redirect;
            }
        }
        RawAnswer answer = Authorize(fields);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.location, "");
    }
    EXPECT_EQ(Authorize(AuthorizeFields(Platform::Social::RandomUrlSafeToken(32))).status, 302);
}

TEST_F(SocialLoginTest, TheAuthorisationPageTellsTheClientWhatIsWrongWithTheRequest) {
    struct Case {
        const char* label;
        std::function<void(FormFields&)> change;
        const char* error;
    };
    auto set = [](const char* name, const char* value) {
        return [name, value](FormFields& f) {
            for (auto& [n, v] : f) {
                if (n == name) {
                    v = value;
                }
            }
        };
    };
    const Case cases[] = {
        {"plain challenge", set("code_challenge_method", "plain"), "invalid_request"},
        {"no challenge", set("code_challenge", ""), "invalid_request"},
        {"short challenge", set("code_challenge", "abc"), "invalid_request"},
        {"implicit grant", set("response_type", "token"), "unsupported_response_type"},
        {"state twice", [](FormFields& f) { f.emplace_back("state", "s2"); }, "invalid_request"},
        {"the player says no", [](FormFields& f) { f.emplace_back("test_decision", "deny"); },
         "access_denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FormFields fields = AuthorizeFields(Platform::Social::RandomUrlSafeToken(32));
        c.change(fields);
        RawAnswer answer = Authorize(fields);
        EXPECT_EQ(answer.status, 302);
        ASSERT_THAT(answer.location, ::testing::StartsWith(std::string(kRedirect) + "?"));
        const FormFields back = Platform::Social::ParseForm(Platform::Social::QueryOf(answer.location));
        EXPECT_EQ(Platform::Social::SingleField(back, "error"), c.error);
        EXPECT_FALSE(Platform::Social::HasField(back, "code"));
    }
}

TEST_F(SocialLoginTest, TheTokenEndpointRedeemsACodeOnceForItsVerifierRedirectAndClient) {
    struct Case {
        const char* label;
        std::function<void(FormFields&)> change;
        int status;
        const char* error;
        const char* description;
    };
    auto set = [](const char* name, std::string value) {
        return [name, value](FormFields& f) {
            for (auto& [n, v] : f) {
                if (n == name) {
                    v = value;
                }
            }
        };
    };
    const Case cases[] = {
        {"a bad verifier", set("code_verifier", Platform::Social::RandomUrlSafeToken(32)), 400,
         "invalid_grant", "does not match"},
        {"another redirect URI", set("redirect_uri", "http://127.0.0.1:5556/callback"), 400, "invalid_grant",
         "redirect_uri differs"},
        {"another known client", set("client_id", Config::GetString("appleServiceId")), 400, "invalid_grant",
         "another client"},
        {"an unknown client", set("client_id", "no-such-app"), 401, "invalid_client", "Unknown client_id"},
        {"another grant type", set("grant_type", "password"), 400, "unsupported_grant_type", ""},
        {"a short verifier", set("code_verifier", "short"), 400, "invalid_request", ""},
        {"a wrong code", set("code", "not-a-code"), 400, "invalid_grant", "Unknown code"},
        {"a parameter twice", [](FormFields& f) { f.emplace_back("code", "again"); }, 400, "invalid_request",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string verifier = Platform::Social::RandomUrlSafeToken(32);
        FormFields fields = TokenFields(CodeFor(verifier), verifier);
        c.change(fields);
        RawAnswer answer = Redeem(fields);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(Json::ReadTextOr(answer.json, "error"), c.error);
        EXPECT_THAT(Json::ReadTextOr(answer.json, "error_description"), HasSubstr(c.description));
        EXPECT_EQ(Json::ReadTextOr(answer.json, "access_token"), "");
    }

    // A JSON body is not a token request.
    const std::string verifier = Platform::Social::RandomUrlSafeToken(32);
    const std::string code = CodeFor(verifier);
    EXPECT_EQ(
        Json::ReadTextOr(Post("/api/v1/oauth/token", R"({"code":")" + code + "\"}", "application/json").json,
                         "error"),
        "invalid_request");

    // The right request succeeds once; the same code again is refused and takes the token back.
    RawAnswer granted = Redeem(TokenFields(code, verifier));
    ASSERT_EQ(granted.status, 200) << granted.body;
    const std::string token = Json::ReadTextOr(granted.json, "access_token");
    EXPECT_EQ(Json::ReadTextOr(granted.json, "token_type"), "Bearer");
    EXPECT_EQ(Json::ReadTextOr(granted.json, "scope"), "email public_profile");
    EXPECT_EQ(Profile(token).status, 200);
    RawAnswer replay = Redeem(TokenFields(code, verifier));
    EXPECT_EQ(replay.status, 400);
    EXPECT_THAT(Json::ReadTextOr(replay.json, "error_description"), HasSubstr("already used"));
    EXPECT_EQ(Profile(token).status, 401);

    // A code tried with a wrong verifier is spent as well.
    const std::string spentVerifier = Platform::Social::RandomUrlSafeToken(32);
    const std::string spent = CodeFor(spentVerifier);
    EXPECT_EQ(Redeem(TokenFields(spent, Platform::Social::RandomUrlSafeToken(32))).status, 400);
    EXPECT_THAT(Json::ReadTextOr(Redeem(TokenFields(spent, spentVerifier)).json, "error_description"),
                HasSubstr("already used"));
}

TEST_F(SocialLoginTest, CodesExpireOnTheServersClock) {
    const std::string verifier = Platform::Social::RandomUrlSafeToken(32);
    const std::string code = CodeFor(verifier);
    ASSERT_EQ(Post("/admin/clock", R"({"advance_seconds":61})", "application/json").status, 200);
    RawAnswer answer = Redeem(TokenFields(code, verifier));
    EXPECT_EQ(answer.status, 400);
    EXPECT_THAT(Json::ReadTextOr(answer.json, "error_description"), HasSubstr("expired"));
}

TEST_F(SocialLoginTest, TheProfileAnswersWhatTheTokenMayShow) {
    const std::string verifier = Platform::Social::RandomUrlSafeToken(32);
    RawAnswer granted = Redeem(TokenFields(CodeFor(verifier), verifier));
    const std::string token = Json::ReadTextOr(granted.json, "access_token");
    EXPECT_EQ(Profile(token, "name").json,
              (Json::Value{{"id", "10000000000001"}, {"name", "Orvanta Tester"}}));
    EXPECT_EQ(Profile(token, "id").json, (Json::Value{{"id", "10000000000001"}}));

    FormFields declined = AuthorizeFields(verifier);
    declined.emplace_back("test_decline", "email");
    RawAnswer withoutEmail = Redeem(TokenFields(CodeFor(verifier, declined), verifier));
    EXPECT_EQ(Json::ReadTextOr(withoutEmail.json, "scope"), "public_profile");
    EXPECT_FALSE(Json::Find(Profile(Json::ReadTextOr(withoutEmail.json, "access_token")).json, "email"));

    for (const auto& headers : {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer not-a-token"}},
                                httplib::Headers{{"Authorization", "Basic " + token}}}) {
        RawAnswer refused = Get("/api/v1/oauth/me", headers);
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(Json::ReadTextOr(refused.json["error"], "code"), "invalid_token");
    }
}

}  // namespace
}  // namespace Orvanta::Services::Testing
