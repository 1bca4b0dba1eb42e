#pragma once
// The developers' ads test page: buttons that ask the mediation manager and the cross-promotion for each
// format, a live line with the SDK's state, and a list of what happened, in words, newest first.
//
//   Services::AdsTestSuite::Open();   // loads LAYOUT as a root overlay (or returns the open page)
//
// Buttons (by path, for automation): AdsTestSuite/Panel/Buttons/{Banner, HideBanner, Interstitial,
// Rewarded, CrossPromo, Close}. The page is an overlay above the screens (sort order 950) and below the
// adverts it asks for, so they cover it while they show. It uses MediationManager::Instance() as the
// application set it up, and subscribes to the rewarded-video events the way every caller must: both
// before asking for the video, both removed when either arrives (or when no video was shown).
//
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "app/ActionEvents.h"
#include "engine/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "platform/ads/AdsSdk.h"

namespace Orvanta::Services {

class AdsTestSuite : public Engine::Cloneable<AdsTestSuite> {
public:
    static constexpr const char* LAYOUT = "layouts/services/ads_test_suite.json";
    static constexpr const char* ROOT_NAME = "AdsTestSuite";
    static constexpr size_t MAX_LINES = 12;

    // The open page, or a new one from LAYOUT; nullptr (logged) when the layout does not load.
    static AdsTestSuite* Open();

    Engine::Handle<Engine::Button> btnBanner;
    Engine::Handle<Engine::Button> btnHideBanner;
    Engine::Handle<Engine::Button> btnInterstitial;
    Engine::Handle<Engine::Button> btnRewarded;
    Engine::Handle<Engine::Button> btnCrossPromo;
    Engine::Handle<Engine::Button> btnClose;
    Engine::Handle<Engine::Text> txtState;
    Engine::Handle<Engine::Text> txtStatus;

    AdsTestSuite() = default;
    // A copy is not subscribed to anything.
    AdsTestSuite(const AdsTestSuite& other);

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

    void OnBannerClickEvent();
    void OnHideBannerClickEvent();
    void OnInterstitialClickEvent();
    void OnRewardedClickEvent();
    void OnCrossPromoClickEvent();
    void OnCloseClickEvent();

    // What happened, oldest first (at most MAX_LINES).
    const std::vector<std::string>& Lines() const { return lines_; }
    void AddLine(std::string line);
    // The state line: "SDK: initialised · Interstitial: ready · Rewarded video: loading".
    static std::string DescribeState();

protected:
    void Start() override { EnsureBound(); }
    void Update() override;
    void OnDestroy() override;

private:
    void EnsureBound();
    void RemoveRewardedListeners();
    // Why a format cannot be shown now, or empty when it can be asked for.
    static std::string Unavailable(Platform::Ads::AdFormat format);

    bool bound_ = false;
    ActionEvent::ListenerId watchedListener_ = 0;
    ActionEvent::ListenerId closedListener_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace Orvanta::Services
