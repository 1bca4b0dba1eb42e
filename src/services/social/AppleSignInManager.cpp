/*
 * Runs one Sign in with Apple request and turns its outcome into one of two events. SignIn asks
 * the SDK for name and e-mail, and OnSignIn sorts the answer: cancelled, failed, incomplete or
 * complete. Subscribe before calling SignIn, since an unsupported device raises the error inside
 * the call.
 */
#include "services/social/AppleSignInManager.h"

#include "engine/Singleton.h"
#include "services/social/FBManager.h"
#include "services/social/SocialServices.h"

namespace Orvanta::Services {

using Platform::Social::AppleSignInResult;
using Platform::Social::AppleSignInStatus;

AppleSignInManager& AppleSignInManager::Instance() {
    return Engine::Singleton<AppleSignInManager>::Instance();
}

bool AppleSignInManager::IsSupported() const {
    return SocialServices().apple != nullptr && SocialServices().apple->IsSupported();
}

void AppleSignInManager::SignIn() {
    if (!IsSupported()) {
        OnAppleProfileError.Raise(FBManager::ERROR_UNKNOWN, "Sign in with Apple is not available");
        return;
    }
    // The SDK may answer after the manager is gone; the handle lets the callback notice that,
    // where a raw this would dangle.
    Engine::Handle<AppleSignInManager> self(this);
    SocialServices().apple->SignIn({"name", "email"}, [self](const AppleSignInResult& result) {
        if (self.IsAlive()) {
            self->OnSignIn(result);
        }
    });
}

void AppleSignInManager::OnSignIn(const AppleSignInResult& result) {
    switch (result.status) {
        case AppleSignInStatus::Cancelled:
            OnAppleProfileError.Raise(FBManager::ERROR_USER_CANCELLED, "User Cancelled.");
            return;
        case AppleSignInStatus::Failed:
            OnAppleProfileError.Raise(FBManager::ERROR_UNKNOWN, result.error);
            return;
        case AppleSignInStatus::Succeeded:
            break;
    }
    const auto& credential = result.credential;
    // The id is checked before the token, so an answer lacking both reports ERROR_FB_ID.
    if (credential.userId.empty()) {
        OnAppleProfileError.Raise(FBManager::ERROR_FB_ID, "Apple ID is null.");
        return;
    }
    if (credential.identityToken.empty()) {
        OnAppleProfileError.Raise(FBManager::ERROR_ACCESS_TOKEN, "Identity Token is null.");
        return;
    }
    // Stored only after both checks, so a failed sign-in leaves the earlier values in place.
    appleId = credential.userId;
    appleEmail = credential.email;
    appleName = credential.fullName;
    OnAppleProfileLoaded.Raise(appleId, appleEmail, appleName, credential.identityToken,
                               credential.authorizationCode);
}

}  // namespace Orvanta::Services
