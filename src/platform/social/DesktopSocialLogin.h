#pragma once
// The social network on a desktop: sign-in is the OAuth 2.0 authorisation code grant with PKCE through the
// system browser and a loopback redirect (OAuthSignIn.h); graph requests go to the provider's graph root
// over the platform HTTP client with the token as a Bearer credential.
//
//   DesktopSocialLogin facebook({.provider = {...}, .graphUrl = ".../oauth", .shareUrl = ".../oauth/share",
//                                .http = &http, .browser = &opener});
//
// What differs from a phone:
//   - Init succeeds at once (nothing to load); ActivateApp only notes the start in the log.
//   - The session lasts as long as the program: the token is kept in memory only, never written anywhere,
//     so each start begins signed out.
//   - After the code exchange the player's id is read from the graph ("/me?fields=id").
//   - A token the graph refuses (401) ends the session.
//   - Deferred app links do not exist on a desktop: the answer is always an empty link.
//   - Sharing opens the provider's share page in the browser with the link, its name, the caption and the
//     picture; the answer says whether the page could be opened (the post id is never known). Without a
//     share address, sharing answers that it is not available on this desktop.
// Graph paths must be relative to the graph root ("/me..."): the token goes nowhere else.
//
// The HTTP client and the browser must outlive this object. Main thread only.

#include <memory>
#include <set>

#include "platform/UrlOpener.h"
#include "platform/social/Deferred.h"
#include "platform/social/OAuthSignIn.h"
#include "platform/social/SocialLogin.h"

namespace Orvanta::Platform::Social {

struct DesktopSocialLoginOptions {
    OAuthProvider provider;
    std::string graphUrl;  // the graph root: a path "/me?fields=name,email" is appended to it
    std::string shareUrl;  // the share page opened in the browser; empty: sharing is not available
    Http::Client* http = nullptr;
    UrlOpener* browser = nullptr;
    double signInTimeoutSeconds = 300;
};

class DesktopSocialLogin final : public SocialLogin {
public:
    explicit DesktopSocialLogin(DesktopSocialLoginOptions options);
    ~DesktopSocialLogin() override;
    DesktopSocialLogin(const DesktopSocialLogin&) = delete;
    DesktopSocialLogin& operator=(const DesktopSocialLogin&) = delete;

    void Init(InitCallback onInitComplete) override;
    bool IsInitialized() const override { return initialized_; }
    void ActivateApp() override;

    bool IsLoggedIn() const override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  LoginCallback callback) override;
    std::optional<AccessToken> CurrentAccessToken() const override;
    void GraphRequest(const std::string& path, Http::Method method, GraphCallback callback) override;
    void LogOut() override;

    void FetchDeferredAppLinkData(AppLinkCallback callback) override;
    void FeedShare(const FeedShareParams& params, ShareCallback callback) override;

    // The sign-in in progress (tests read the authorisation address from it).
    const OAuthSignIn& SignIn() const { return signIn_; }

private:
    struct Session {
        AccessToken token;
        double expiresAt = 0;  // engine unscaled time; 0: no expiry given
    };

    void OnGranted(const OAuthGrant& grant, const std::vector<std::string>& requested,
                   LoginCallback callback);
    Http::RequestId SendGraph(const std::string& path, Http::Method method, const std::string& token,
                              std::function<void(GraphResult&&, int status)> done);

    DesktopSocialLoginOptions options_;
    OAuthSignIn signIn_;
    bool initialized_ = false;
    std::optional<Session> session_;
    std::set<Http::RequestId> pending_;
    Deferred later_;
};

// A graph answer (status and body) as the SDK reports it: the body's JSON object, or the error the
// provider wrote ("error"."message"), or the transport's failure.
GraphResult ReadGraphAnswer(const Http::Response& response);

}  // namespace Orvanta::Platform::Social
