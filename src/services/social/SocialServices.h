#pragma once
// What the social login and review managers need from the client around them, as seams: the platform's
// SDKs and the development-mode switch. The application fills the one set at start-up with the desktop
// implementations (SocialConfig.h builds their settings from the configuration); tests plug in the doubles
// of platform/social. The SDK objects are borrowed: they must outlive every frame that may answer them.
//
// Every pointer may be null: that SDK is then absent. The social login reports itself not initialised
// (and does nothing else), Sign in with Apple reports that it is not available, and a review request fails
// with SERVICE_UNAVAILABLE. Main thread only.

#include <functional>

namespace Orvanta::Platform::Social {
class SocialLogin;
class AppleSignIn;
class ReviewService;
}  // namespace Orvanta::Platform::Social

namespace Orvanta::Services {

struct SocialServicesSet {
    Platform::Social::SocialLogin* facebook = nullptr;
    Platform::Social::AppleSignIn* apple = nullptr;
    Platform::Social::ReviewService* review = nullptr;
    // Whether development log lines are written. Empty: the configuration's "devMode".
    std::function<bool()> isDevMode;
};

// The one set of this process (filled at start-up and by tests).
SocialServicesSet& SocialServices();

// The development-mode switch through the seam.
bool IsSocialDevMode();

}  // namespace Orvanta::Services
