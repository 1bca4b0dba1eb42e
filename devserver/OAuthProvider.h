#pragma once
// A small OAuth 2.0 provider for the client's desktop sign-in (the social network's role and Sign in with
// Apple): the authorisation code grant for public native clients with PKCE (RFC 6749 §4.1, RFC 7636,
// RFC 8252). It signs in one test identity without asking anyone, so that tests (and a developer's browser)
// go through the whole flow at once. Free of HTTP plumbing: DevServer.cpp routes requests here.
//
// Endpoints (under the server root, and under "/api/v1/" beside the game API):
//
//   GET  oauth/authorize  response_type=code, client_id, redirect_uri, scope, state, code_challenge,
//                         code_challenge_method=S256
//        An unknown client id, or a redirect URI that is not http on a loopback address (127.0.0.1 or
//        [::1], with a port: RFC 8252 §7.3), answers 400 with a page and redirects nowhere. Otherwise the
//        answer is a 302 back to the redirect URI: with code and state when approved, or with error (and
//        state): invalid_request (no S256 challenge, a repeated parameter), unsupported_response_type,
//        access_denied (the test player said no).
//        The test player's choices, as query parameters: test_decision=deny (cancel),
//        test_decline=email (grant everything but the e-mail: the profile then has no "email").
//   POST oauth/token      form: grant_type=authorization_code, code, redirect_uri, client_id, code_verifier
//        200 {"access_token", "token_type":"Bearer", "expires_in", "scope", "id_token"}, or 400/401
//        {"error", "error_description"}: invalid_client (unknown client), invalid_grant (unknown, expired
//        or reused code, a code of another client, another redirect URI, a verifier whose S256 is not the
//        challenge), invalid_request, unsupported_grant_type. A code is used up by the first request that
//        presents it, right or wrong; presenting it again also revokes the token it gave (RFC 6749 §4.1.2).
//   GET  oauth/me         Authorization: Bearer <token>; fields=name,email (optional)
//        200 {"id", "name", "email"}: "id" always, the others as asked (all without fields); "email" only
//        when the token was granted the e-mail scope. 401 {"error":{"code", "message"}} otherwise.
//   GET  oauth/share      a small page that shows what would be posted (link, name, caption, picture).
//
// The game API links an account to a social identity only on proof: VerifyToken tells which identity a live
// access token (the social network's link) or identity token (the Apple link) was issued for, and to which
// network's client.
//
// Codes live 60 s and tokens an hour on the server's clock (the admin clock moves them). Codes and tokens
// are kept only as SHA-256 hashes, in memory. Thread-safe: the HTTP library calls it from several threads.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvanta::DevServer {

// Query or form parameters as the HTTP library hands them over (a name may repeat).
using OAuthParams = std::multimap<std::string, std::string>;

enum class SocialNetwork { Facebook, Apple };

struct OAuthClient {
    std::string id;
    std::string label;  // shown on pages
    SocialNetwork network = SocialNetwork::Facebook;
};

struct OAuthIdentity {
    std::string id;
    std::string name;
    std::string email;
};

struct OAuthOptions {
    // The client ids of the game's desktop builds (the configuration's "fbAppId" and "appleServiceId").
    std::vector<OAuthClient> clients{
        {"824613579024681", "Orvanta (social network)", SocialNetwork::Facebook},
        {"com.orvanta.stories.signin", "Orvanta (Sign in with Apple)", SocialNetwork::Apple}};
    OAuthIdentity identity{"10000000000001", "Orvanta Tester", "tester@orvanta.example"};
    int64_t codeLifetimeSeconds = 60;
    int64_t tokenLifetimeSeconds = 3600;
};

struct OAuthAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class OAuthProvider {
public:
    // `clock`: the server's time in seconds.
    OAuthProvider(OAuthOptions options, std::function<int64_t()> clock);

    OAuthAnswer Authorize(const OAuthParams& query);
    OAuthAnswer Token(const std::string& contentType, const std::string& body);
    OAuthAnswer Profile(const std::string& authorization, const OAuthParams& query);
    OAuthAnswer Share(const OAuthParams& query) const;

    enum class TokenUse { Access, Identity };
    // The id of the identity `token` was issued for, when it is a live token of that use, issued to a client
    // of `network`; nullopt otherwise (unknown, revoked, expired, another use or another network's client).
    std::optional<std::string> VerifyToken(TokenUse use, const std::string& token, SocialNetwork network);

    // Whether `uri` is a redirect URI this provider sends codes to.
    static bool IsLoopbackRedirect(const std::string& uri);

private:
    struct Grant {
        std::string clientId;
        std::string redirectUri;
        std::string challenge;
        std::vector<std::string> scopes;
        int64_t expiresAt = 0;
        bool used = false;
        std::string tokenHash;  // the tokens it was redeemed for
        std::string idTokenHash;
    };
    struct IssuedToken {
        std::vector<std::string> scopes;
        int64_t expiresAt = 0;
        TokenUse use = TokenUse::Access;
        SocialNetwork network = SocialNetwork::Facebook;
    };

    const OAuthClient* FindClient(const std::string& id) const;

    OAuthOptions options_;
    std::function<int64_t()> clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Grant> codes_;         // by SHA-256 of the code
    std::unordered_map<std::string, IssuedToken> tokens_;  // by SHA-256 of the token (both uses)
};

}  // namespace Orvanta::DevServer
