#pragma once
// A desktop sign-in with an OAuth 2.0 provider: the authorisation code grant with PKCE (RFC 7636) through
// the system browser and a loopback redirect (RFC 8252), as native applications do it.
//
//   OAuthSignIn signIn({.provider = provider, .http = &http, .browser = &opener});
//   signIn.Start({"email", "public_profile"}, [](OAuthOutcome outcome) { ... });
//
// One sign-in:
//   1. a fresh PKCE verifier (32 random octets) and its S256 challenge, and a random `state`;
//   2. a one-shot listener on 127.0.0.1 and a free port (LoopbackListener) as the redirect URI;
//   3. the provider's authorisation page opened in the browser with response_type=code, client_id,
//      redirect_uri, scope, state, code_challenge and code_challenge_method=S256;
//   4. the redirect: its `state` must be the one sent (else the answer is refused: a forged redirect);
//      error=access_denied is the user saying no; any other error fails; otherwise the code is taken;
//   5. the code, the verifier, the redirect URI and the client id are POSTed as a form to the token
//      endpoint, which answers the access token.
// The verifier, the code and the token never appear in a log; a token is named by its Fingerprint().
//
// The provider's addresses must be https, or http on a loopback address (a provider on this machine): a
// code or token is never sent in the clear across a network.
//
// Start while a sign-in is in progress joins it: the browser is shown the same page again (the player may
// have closed it) and every caller gets the one outcome. Outcomes arrive from the frame loop, never from
// inside Start. Destroying the object ends the sign-in without calling anyone. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/UrlOpener.h"
#include "platform/http/Http.h"
#include "platform/social/Deferred.h"
#include "platform/social/LoopbackListener.h"
#include "platform/social/Pkce.h"

namespace Orvanta::Platform::Social {

// Where and as whom the client signs in. Client ids are public (a desktop program keeps no secret).
struct OAuthProvider {
    std::string name;          // for log lines: "facebook", "apple"
    std::string clientId;      // the application's id at the provider
    std::string authorizeUrl;  // the authorisation page, opened in the browser
    std::string tokenUrl;      // the token endpoint
};

struct OAuthSignInOptions {
    OAuthProvider provider;
    Http::Client* http = nullptr;  // the token request; must outlive this object
    UrlOpener* browser = nullptr;  // the system browser; must outlive this object
    double timeoutSeconds = 300;   // for the player to finish in the browser (engine unscaled time)
    std::string redirectPath = "/callback";
};

struct OAuthGrant {
    std::string accessToken;                 // secret: keep in memory only, log its Fingerprint() at most
    std::string tokenType;                   // "Bearer"
    double expiresInSeconds = 0;             // 0 when the provider did not say
    std::vector<std::string> grantedScopes;  // as the provider granted them (the requested ones if unsaid)
    std::string idToken;            // the provider's identity token, when it sends one (secret as well)
    std::string authorizationCode;  // the code this grant was redeemed from (already used up)
};

enum class OAuthStatus { Granted, Cancelled, Failed };

struct OAuthOutcome {
    OAuthStatus status = OAuthStatus::Failed;
    std::string error;  // why it failed (for logs and the player's error report); empty when granted
    OAuthGrant grant;   // when granted
};

class OAuthSignIn {
public:
    using Completion = std::function<void(const OAuthOutcome&)>;

    explicit OAuthSignIn(OAuthSignInOptions options);
    ~OAuthSignIn();
    OAuthSignIn(const OAuthSignIn&) = delete;
    OAuthSignIn& operator=(const OAuthSignIn&) = delete;

    void Start(const std::vector<std::string>& scopes, Completion completion);
    bool InProgress() const { return flow_ != nullptr; }
    // The authorisation address of the sign-in in progress (empty otherwise).
    std::string AuthorizeAddress() const;

    const OAuthProvider& Provider() const { return options_.provider; }

private:
    struct Flow;

    void OnRedirect(const FormFields& query, LoopbackPage& page);
    void Exchange(const std::string& code);
    void OnTokenAnswer(Http::Response&& response);
    void Finish(OAuthOutcome outcome);
    void FailLater(const std::string& error, Completion completion);

    OAuthSignInOptions options_;
    std::unique_ptr<Flow> flow_;
    std::unique_ptr<LoopbackListener> finishing_;  // the last sign-in's listener, handing over its page
    Deferred later_;
};

// Whether `url` may carry a code or a token: https, or http to 127.0.0.1, [::1] or localhost.
bool IsSafeProviderUrl(std::string_view url);
// Whether `url` is a plain http address on this machine's loopback interface.
bool IsLoopbackHttpUrl(std::string_view url);

// The scopes as one space-separated text ("email public_profile").
std::string JoinScopes(const std::vector<std::string>& scopes);
// The scopes of a space- or comma-separated text.
std::vector<std::string> SplitScopes(std::string_view text);

}  // namespace Orvanta::Platform::Social
