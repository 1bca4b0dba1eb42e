/*
 * Turns a browser sign-in into an Apple credential in two steps. SignIn runs the OAuth flow and
 * passes a cancelled or failed outcome straight to the callback; a granted one goes to
 * ReadProfile, which fetches the player's id, e-mail and name with the access token. The
 * credential is answered as succeeded only when that profile has an id. Requests in flight are
 * tracked in pending_ so that the destructor can cancel them.
 */
#include "platform/social/DesktopAppleSignIn.h"

#include "json/Json.h"
#include "json/Log.h"
#include "platform/social/DesktopSocialLogin.h"

namespace Orvanta::Platform::Social {

DesktopAppleSignIn::DesktopAppleSignIn(DesktopAppleSignInOptions options)
    : options_(std::move(options)),
      signIn_(OAuthSignInOptions{.provider = options_.provider,
                                 .http = options_.http,
                                 .browser = options_.browser,
                                 .timeoutSeconds = options_.signInTimeoutSeconds}) {}

DesktopAppleSignIn::~DesktopAppleSignIn() {
    if (options_.http != nullptr) {
        // The response handlers capture this object, so requests still in flight are cancelled
        // before its members go.
        for (Http::RequestId id : pending_) {
            options_.http->Cancel(id);
        }
    }
}

// Looks at the settings only and contacts nobody: a client id, an authorise address and an
// acceptable profile address must all be there.
bool DesktopAppleSignIn::IsSupported() const {
    return !options_.provider.clientId.empty() && !options_.provider.authorizeUrl.empty() &&
           IsSafeProviderUrl(options_.profileUrl);
}

void DesktopAppleSignIn::SignIn(const std::vector<std::string>& scopes, Callback callback) {
    signIn_.Start(scopes, [this, callback = std::move(callback)](const OAuthOutcome& outcome) {
        switch (outcome.status) {
            case OAuthStatus::Cancelled:
                callback({.status = AppleSignInStatus::Cancelled, .error = outcome.error});
                return;
            case OAuthStatus::Failed:
                callback({.status = AppleSignInStatus::Failed, .error = outcome.error});
                return;
            case OAuthStatus::Granted:
                ReadProfile(outcome.grant, callback);
                return;
        }
    });
}

void DesktopAppleSignIn::ReadProfile(const OAuthGrant& grant, Callback callback) {
    if (!IsSafeProviderUrl(options_.profileUrl)) {
        // Reported through later_ like other late answers, so it is dropped if this object is
        // destroyed before the next frame.
        later_.After(0, [callback = std::move(callback)] {
            callback({.status = AppleSignInStatus::Failed,
                      .error = "The profile address is not configured or does not use https"});
        });
        return;
    }
    Http::Request request{
        .method = Http::Method::Get,
        .url = AppendQuery(options_.profileUrl, {{"fields", "name,email"}}),
        .headers = {{"Authorization", "Bearer " + grant.accessToken}, {"Accept", "application/json"}},
        .connectTimeout = std::chrono::seconds(15),
        .totalTimeout = std::chrono::seconds(30)};
    // Filled from the grant now, because the handler runs later and keeps no reference to the
    // grant. The access token goes into the request header alone, not into the credential.
    AppleCredential credential{.identityToken = grant.idToken, .authorizationCode = grant.authorizationCode};
    // The handler is built before Send returns the id, so both share this cell; the handler reads
    // it to take its own entry out of pending_.
    auto id = std::make_shared<Http::RequestId>(0);
    *id = options_.http->Send(
        std::move(request), [this, id, credential = std::move(credential),
                             callback = std::move(callback)](Http::Response&& response) mutable {
            pending_.erase(*id);
            GraphResult profile = ReadGraphAnswer(response);
            const std::string userId =
                profile.resultDictionary ? Json::ReadTextOr(*profile.resultDictionary, "id") : std::string();
            // The id is required, while e-mail and name may stay empty. A 200 answer of
            // {"name":"A"} therefore fails with "Could not read the profile: the answer has no
            // id".
            if (!profile.error.empty() || userId.empty()) {
                callback(
                    {.status = AppleSignInStatus::Failed,
                     .error = "Could not read the profile: " +
                              (profile.error.empty() ? std::string("the answer has no id") : profile.error)});
                return;
            }
            credential.userId = userId;
            credential.email = Json::ReadTextOr(*profile.resultDictionary, "email");
            credential.fullName = Json::ReadTextOr(*profile.resultDictionary, "name");
            Log::Info("Sign in with Apple: player {} signed in", userId);
            callback({.status = AppleSignInStatus::Succeeded, .credential = std::move(credential)});
        });
    pending_.insert(*id);
}

}  // namespace Orvanta::Platform::Social
