/*
 * Ties component names to their classes and gives named references the member handles that belong
 * to them. The platform's test adverts are registered first, followed by the components of this
 * directory.
 */
#include "services/ads/AdsComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "platform/ads/TestAdvertsView.h"
#include "services/ads/AdsTestSuite.h"
#include "services/ads/BannerInset.h"
#include "services/ads/CrossPromoInterstitial.h"

namespace Orvanta::Services {

using Engine::ComponentRegistry;

void RegisterAdsComponents() {
    Platform::Ads::RegisterTestAdvertComponents();
    ComponentRegistry::Define<BannerInset>("BannerInset");
    // The strings are separate from the C++ member names, so renaming a member does not rename its
    // reference.
    ComponentRegistry::Define<CrossPromoInterstitial>("CrossPromoInterstitial")
        .Ref("txtTitle", &CrossPromoInterstitial::txtTitle)
        .Ref("adImage", &CrossPromoInterstitial::adImage)
        .Ref("txtAction", &CrossPromoInterstitial::txtAction)
        .Ref("btnAction", &CrossPromoInterstitial::btnAction)
        .Ref("btnClose", &CrossPromoInterstitial::btnClose)
        .Ref("timer", &CrossPromoInterstitial::timer)
        .Ref("txtTimer", &CrossPromoInterstitial::txtTimer);
    // The same eight handles are repeated in the copy constructor and VisitReferences of
    // AdsTestSuite; a new reference needs an entry in all three places.
    ComponentRegistry::Define<AdsTestSuite>("AdsTestSuite")
        .Ref("btnBanner", &AdsTestSuite::btnBanner)
        .Ref("btnHideBanner", &AdsTestSuite::btnHideBanner)
        .Ref("btnInterstitial", &AdsTestSuite::btnInterstitial)
        .Ref("btnRewarded", &AdsTestSuite::btnRewarded)
        .Ref("btnCrossPromo", &AdsTestSuite::btnCrossPromo)
        .Ref("btnClose", &AdsTestSuite::btnClose)
        .Ref("txtState", &AdsTestSuite::txtState)
        .Ref("txtStatus", &AdsTestSuite::txtStatus);
}

}  // namespace Orvanta::Services
