/*
 * Keeps the set in a function-local static, so it is built on first use, whatever the start-up
 * order.
 */
#include "services/social/SocialServices.h"

#include "app/Config.h"

namespace Orvanta::Services {

SocialServicesSet& SocialServices() {
    static SocialServicesSet services;
    return services;
}

bool IsSocialDevMode() {
    const auto& hook = SocialServices().isDevMode;
    return hook ? hook() : Config::IS_DEV_MODE();
}

}  // namespace Orvanta::Services
