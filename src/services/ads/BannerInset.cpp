/*
 * Polls the banner's height from MediationManager in Update and, when it differs from the applied
 * inset by at least half a unit, resizes the RectTransform found on the same component's object.
 */
#include "services/ads/BannerInset.h"

#include <cmath>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "services/ads/MediationManager.h"

namespace Orvanta::Services {

void BannerInset::Update() {
    const MediationManager* ads = MediationManager::Existing();
    const float wanted = ads != nullptr ? ads->BottomBannerHeight() : 0.0F;
    if (std::abs(wanted - inset_) < 0.5F) {
        return;
    }
    auto* rect = GetComponent<Engine::RectTransform>();
    if (rect == nullptr) {
        return;
    }
    // Stored only once a RectTransform is found, so until then the next Update tries again.
    inset_ = wanted;
    // Stretched over the parent with its bottom edge `inset_` up.
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetPivot({0.5F, 0.5F});
    // With an inset of 100 the element is 100 shorter than its parent and its centre sits 50
    // higher: the bottom edge rises by 100 and the top edge stays put.
    rect->SetSizeDelta({0, -inset_});
    rect->SetAnchoredPosition({0, inset_ / 2});
}

}  // namespace Orvanta::Services
