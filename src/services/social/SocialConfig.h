#pragma once
// The desktop SDKs' settings from the configuration, for the application to create them with:
//
//   Platform::Social::DesktopSocialLogin facebook(SocialConfig::Facebook(http, opener));
//   Platform::Social::DesktopAppleSignIn apple(SocialConfig::Apple(http, opener));
//   Platform::Social::DesktopReviewService review(SocialConfig::Review(opener));
//
// Keys: "fbAppId", "fbAuthorizeUrl", "fbTokenUrl", "fbGraphUrl", "fbShareUrl"; "appleServiceId",
// "appleAuthorizeUrl", "appleTokenUrl", "appleProfileUrl"; "socialLoginTimeout" (seconds the player has in
// the browser); "reviewStorePage" (the store page a desktop review opens). The review asks its question
// with the message box (RatingQuestion.h). The client and the opener must outlive the SDKs.

#include "platform/UrlOpener.h"
#include "platform/http/Http.h"
#include "platform/social/DesktopAppleSignIn.h"
#include "platform/social/DesktopReviewService.h"
#include "platform/social/DesktopSocialLogin.h"

namespace Orvanta::Services {

class SocialConfig {
public:
    SocialConfig() = delete;

    static Platform::Social::DesktopSocialLoginOptions Facebook(Platform::Http::Client& http,
                                                                Platform::UrlOpener& browser);
    static Platform::Social::DesktopAppleSignInOptions Apple(Platform::Http::Client& http,
                                                             Platform::UrlOpener& browser);
    static Platform::Social::DesktopReviewServiceOptions Review(Platform::UrlOpener& browser);
};

}  // namespace Orvanta::Services
