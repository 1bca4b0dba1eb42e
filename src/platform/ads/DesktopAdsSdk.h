#pragma once
// The ads SDK on the desktop: no ad network, but test adverts on screen that behave as a phone SDK's test
// adverts do, on the game clock.
//
//   Initialise          ready after `initSeconds`.
//   Loads               an ad (banner, interstitial, rewarded video) arrives `loadSeconds` after its
//                       request, for units whose format plug-ins were loaded; other requests are ignored
//                       with a warning. A loaded full-screen ad expires after `adLifetimeSeconds` (or at
//                       Expire) with its expired event.
//   Banner              a strip labelled "Test advert" along the bottom (or top) edge while shown.
//   Interstitial        a full-screen panel; its close button appears after `interstitialCloseDelay`;
//                       closing raises `interstitialDismissed`.
//   Rewarded video      a full-screen panel counting down `rewardedSeconds` seconds with a close button.
//                       Run to the end, it closes itself and raises `rewardReceived` then
//                       `rewardedVideoClosed`; closed early, only `rewardedVideoClosed`.
//
// The adverts are one overlay canvas (TestAdvertsView) loaded on first use from `layout` (relative to the
// layout loader's assets root) and kept for the run. Timers belong to a root object "_DesktopAdsSdk"; both
// go when the SDK is destroyed. Main thread only.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Timers.h"
#include "platform/ads/AdsSdk.h"
#include "platform/ads/TestAdvertsView.h"

namespace Orvanta::Platform::Ads {

class DesktopAdsSdk final : public AdsSdk {
public:
    struct Options {
        double initSeconds = 0.2;
        double loadSeconds = 0.25;
        double interstitialCloseDelay = 3.0;
        int rewardedSeconds = 5;
        double adLifetimeSeconds = 3600.0;
        std::string rewardLabel = "Test reward";
        int rewardAmount = 1;
        std::filesystem::path layout = "layouts/services/test_adverts.json";
    };
    // Canvas units per density-independent point (1080 units across a 360-point phone).
    static constexpr float UNITS_PER_POINT = 3.0F;
    // Height of the test banner in points, within the requested maximum.
    static constexpr int BANNER_POINTS = 60;

    DesktopAdsSdk();
    explicit DesktopAdsSdk(Options options);
    ~DesktopAdsSdk() override;

    void Initialize() override;
    bool IsInitialized() const override { return initialized_; }
    void LoadPlugins(AdFormat format, const std::vector<std::string>& unitIds) override;

    void RequestBanner(const BannerRequest& request) override;
    void ShowBanner(const std::string& unitId) override;
    void HideBanner(const std::string& unitId) override;
    float BottomBannerHeight() const override;

    void RequestInterstitial(const std::string& unitId, const std::vector<std::string>& keywords) override;
    bool IsInterstitialReady(const std::string& unitId) const override;
    void ShowInterstitial(const std::string& unitId) override;

    void RequestRewardedVideo(const std::string& unitId, const RewardedVideoOptions& options) override;
    bool IsRewardedVideoAvailable(const std::string& unitId) const override;
    void ShowRewardedVideo(const std::string& unitId, const std::optional<std::string>& customData) override;

    // The loaded full-screen ads of `format` expire now (a developer's way to see expiry).
    void Expire(AdFormat format);

    // The overlay once it was loaded, else nullptr.
    TestAdvertsView* View() const { return view_.Get(); }
    bool IsBannerVisible() const;
    // The full-screen advert on screen, if any.
    std::optional<AdFormat> FullScreenShown() const { return fullScreen_; }

private:
    struct Slot {
        bool loading = false;
        bool ready = false;
        Engine::InvokeHandle load;
        Engine::InvokeHandle expiry;
    };
    struct Banner {
        BannerRequest request;
        bool loading = false;
        bool loaded = false;
        bool wanted = true;  // shown once loaded; HideBanner clears it, ShowBanner sets it
    };

    Engine::SceneObject* Host();
    // Loads the overlay when needed; nullptr (logged) when the layout does not load.
    TestAdvertsView* EnsureView();
    bool HasPlugin(AdFormat format, const std::string& unitId) const;
    std::map<std::string, Slot>& SlotsOf(AdFormat format);
    void RequestFullScreen(AdFormat format, const std::string& unitId);
    void ExpireSlot(AdFormat format, const std::string& unitId);
    // Takes a ready ad for showing; throws AdsError when it cannot be shown.
    TestAdvertsView& BeginShow(AdFormat format, const std::string& unitId);
    void UpdateBanner();
    void OnInterstitialCloseClickEvent();
    void OnRewardedCloseClickEvent();
    void OnRewardedTick();

    Options options_;
    Engine::Handle<Engine::SceneObject> host_;
    Engine::Handle<TestAdvertsView> view_;
    bool initialized_ = false;
    bool initializing_ = false;
    std::set<std::pair<AdFormat, std::string>> plugins_;
    std::map<std::string, Slot> interstitials_;
    std::map<std::string, Slot> rewardedVideos_;
    std::map<std::string, Banner> banners_;
    std::string bannerUnit_;  // the banner that was asked for last
    std::optional<AdFormat> fullScreen_;
    std::string fullScreenUnit_;
    int secondsLeft_ = 0;
    Engine::InvokeHandle fullScreenTimer_;
};

}  // namespace Orvanta::Platform::Ads
