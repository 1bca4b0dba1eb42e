#pragma once
// Sign in with Apple as the client uses it: one authorisation that answers the player's Apple id, the
// e-mail and name they chose to share, the identity token and the authorisation code, which the account
// screen sends to the game server.
//
// Implementations: DesktopAppleSignIn (the browser flow of OAuthSignIn.h with Apple's provider settings)
// and FakeAppleSignIn (the scriptable test double). Every callback is called once, later, from the frame
// loop, and never after the object is destroyed. The tokens are secrets: never logged nor stored.

#include <functional>
#include <string>
#include <vector>

namespace Orvanta::Platform::Social {

struct AppleCredential {
    std::string userId;             // the stable id of the player at Apple
    std::string email;              // empty when the player did not share it
    std::string fullName;           // empty when the player did not share it
    std::string identityToken;      // secret
    std::string authorizationCode;  // secret; single-use
};

enum class AppleSignInStatus { Succeeded, Cancelled, Failed };

struct AppleSignInResult {
    AppleSignInStatus status = AppleSignInStatus::Failed;
    std::string error;  // empty unless failed
    AppleCredential credential;
};

class AppleSignIn {
public:
    using Callback = std::function<void(const AppleSignInResult&)>;

    virtual ~AppleSignIn() = default;
    // Whether this device can sign in with Apple at all.
    virtual bool IsSupported() const = 0;
    // Asks the player to sign in, sharing `scopes` ("name", "email") if they agree.
    virtual void SignIn(const std::vector<std::string>& scopes, Callback callback) = 0;
};

}  // namespace Orvanta::Platform::Social
