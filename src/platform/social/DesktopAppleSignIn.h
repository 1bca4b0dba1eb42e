#pragma once
// Sign in with Apple on a desktop: the browser sign-in of OAuthSignIn.h with the provider's settings for
// Apple, then the profile (id, name, e-mail) from the provider's profile address with the access token,
// which is dropped afterwards (the game server gets the identity token and the code, never the access
// token). The HTTP client and the browser must outlive this object. Main thread only.

#include <set>

#include "platform/social/AppleSignIn.h"
#include "platform/social/Deferred.h"
#include "platform/social/OAuthSignIn.h"

namespace Orvanta::Platform::Social {

struct DesktopAppleSignInOptions {
    OAuthProvider provider;
    std::string
        profileUrl;  // answers {"id", "name", "email"} to a Bearer token; "?fields=name,email" is added
    Http::Client* http = nullptr;
    UrlOpener* browser = nullptr;
    double signInTimeoutSeconds = 300;
};

class DesktopAppleSignIn final : public AppleSignIn {
public:
    explicit DesktopAppleSignIn(DesktopAppleSignInOptions options);
    ~DesktopAppleSignIn() override;
    DesktopAppleSignIn(const DesktopAppleSignIn&) = delete;
    DesktopAppleSignIn& operator=(const DesktopAppleSignIn&) = delete;

    bool IsSupported() const override;
    void SignIn(const std::vector<std::string>& scopes, Callback callback) override;

    const OAuthSignIn& Flow() const { return signIn_; }

private:
    void ReadProfile(const OAuthGrant& grant, Callback callback);

    DesktopAppleSignInOptions options_;
    OAuthSignIn signIn_;
    std::set<Http::RequestId> pending_;
    Deferred later_;
};

}  // namespace Orvanta::Platform::Social
