/*
 * Copies configuration strings into the option structs that the desktop social SDKs are built
 * from. The HTTP client and the browser opener go in as plain addresses, so the structs own
 * neither. Both sign-in services share one timeout rule.
 */
#include "services/social/SocialConfig.h"

#include "app/Config.h"
#include "services/social/RatingQuestion.h"

namespace Orvanta::Services {

namespace {

// A configured 0 or negative value gives 300 seconds, while 45 gives 45, so the sign-in wait is
// always above zero.
double SignInTimeout() {
    const float seconds = Config::GetFloat("socialLoginTimeout");
    return seconds > 0 ? seconds : 300.0;
}

}  // namespace

Platform::Social::DesktopSocialLoginOptions SocialConfig::Facebook(Platform::Http::Client& http,
                                                                   Platform::UrlOpener& browser) {
    return {.provider = {.name = "facebook",
                         .clientId = Config::GetString("fbAppId"),
                         .authorizeUrl = Config::GetString("fbAuthorizeUrl"),
                         .tokenUrl = Config::GetString("fbTokenUrl")},
            .graphUrl = Config::GetString("fbGraphUrl"),
            .shareUrl = Config::GetString("fbShareUrl"),
            .http = &http,
            .browser = &browser,
            .signInTimeoutSeconds = SignInTimeout()};
}

Platform::Social::DesktopAppleSignInOptions SocialConfig::Apple(Platform::Http::Client& http,
                                                                Platform::UrlOpener& browser) {
    return {.provider = {.name = "apple",
                         .clientId = Config::GetString("appleServiceId"),
                         .authorizeUrl = Config::GetString("appleAuthorizeUrl"),
                         .tokenUrl = Config::GetString("appleTokenUrl")},
            .profileUrl = Config::GetString("appleProfileUrl"),
            .http = &http,
            .browser = &browser,
            .signInTimeoutSeconds = SignInTimeout()};
}

// The question function looks for the message box when it is asked, not here, so these options can
// be built before the box exists.
Platform::Social::DesktopReviewServiceOptions SocialConfig::Review(Platform::UrlOpener& browser) {
    return {.storeAddress = Config::GetString("reviewStorePage"),
            .browser = &browser,
            .askToRate = MessageBoxRatingQuestion()};
}

}  // namespace Orvanta::Services
