#pragma once
// The on-screen test adverts of the desktop ads SDK: one overlay canvas above every screen (sort order
// SORT_ORDER) with a banner strip, a full-screen interstitial and a full-screen rewarded video, each
// labelled "Test advert" and hidden until the SDK shows it. Built from layouts/services/test_adverts.json;
// the SDK drives it and owns every timer, this component only shows what it is told.

#include <string>

#include "engine/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "platform/ads/AdsSdk.h"

namespace Orvanta::Platform::Ads {

class TestAdvertsView : public Engine::Cloneable<TestAdvertsView> {
public:
    // Above the screens, the dialogs and the transition blocker.
    static constexpr int SORT_ORDER = 2000;
    static constexpr const char* LABEL = "Test advert";

    Engine::Handle<Engine::SceneObject> banner;
    Engine::Handle<Engine::Text> bannerUnit;
    Engine::Handle<Engine::SceneObject> interstitial;
    Engine::Handle<Engine::Text> interstitialUnit;
    Engine::Handle<Engine::Button> interstitialClose;
    Engine::Handle<Engine::SceneObject> rewarded;
    Engine::Handle<Engine::Text> rewardedUnit;
    Engine::Handle<Engine::Text> rewardedCountdown;
    Engine::Handle<Engine::Button> rewardedClose;

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

    // `height` in canvas units.
    void ShowBanner(const std::string& unitId, BannerPosition position, float height);
    void HideBanner();
    bool BannerShown() const;
    // The height of the banner strip when it is on show along the bottom edge, else 0.
    float BottomBannerHeight() const;

    // The close button stays hidden until ShowInterstitialClose.
    void ShowInterstitial(const std::string& unitId);
    void ShowInterstitialClose();
    void HideInterstitial();

    void ShowRewarded(const std::string& unitId, int secondsLeft);
    void SetSecondsLeft(int secondsLeft);
    void HideRewarded();
};

// Registers TestAdvertsView for layouts (idempotent).
void RegisterTestAdvertComponents();

}  // namespace Orvanta::Platform::Ads
