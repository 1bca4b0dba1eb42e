#pragma once
// The Sign in with Apple manager, the account screen's counterpart of FBManager for the Apple link: one
// sign-in that reports the player's Apple id, e-mail, name, identity token and authorisation code
// (LoginScreen::LinkWithApple sends them to the game server), or an error with FBManager's codes.
//
//   AppleSignInManager& apple = AppleSignInManager::Instance();   // "_AppleSignInManager"
//   apple.OnAppleProfileLoaded.Add([](auto& id, auto& email, auto& name, auto& identity, auto& code) {...});
//   apple.OnAppleProfileError.Add([](int code, const std::string& message) {...});
//   apple.SignIn();
//
// Errors: the player cancelled: ERROR_USER_CANCELLED, "User Cancelled."; the sign-in failed (or Sign in with
// Apple is absent): ERROR_UNKNOWN with the reason; no Apple id: ERROR_FB_ID, "Apple ID is null."; no
// identity token: ERROR_ACCESS_TOKEN, "Identity Token is null.". The e-mail and the name may be empty (the
// player may keep them to themselves). The SDK is the one of the social seams (SocialServices.h); its
// answers after the manager was destroyed are dropped. Main thread only.

#include <string>

#include "engine/Component.h"
#include "platform/social/AppleSignIn.h"
#include "services/social/Event.h"

namespace Orvanta::Services {

class AppleSignInManager : public Engine::Cloneable<AppleSignInManager> {
public:
    // apple id, e-mail, name, identity token, authorisation code
    Event<const std::string&, const std::string&, const std::string&, const std::string&, const std::string&>
        OnAppleProfileLoaded;
    Event<int, const std::string&> OnAppleProfileError;

    // The last values read (the tokens are handed on only, never kept).
    std::string appleId;
    std::string appleEmail;
    std::string appleName;

    static AppleSignInManager& Instance();

    // Whether this device offers Sign in with Apple (the account screen shows its section only then).
    bool IsSupported() const;
    // Asks for the name and the e-mail; the outcome is raised later (an absent SDK's at once).
    void SignIn();

private:
    void OnSignIn(const Platform::Social::AppleSignInResult& result);
};

}  // namespace Orvanta::Services
