#pragma once
// The only part of the client that talks to the ads mediation SDK: banners while a chapter is played,
// interstitials when the server asks for one, rewarded videos the player chooses to watch. Everything else
// asks this manager whether a format is ready, asks it to show one, and listens to its two rewarded-video
// events.
//
// Which formats a player gets is the server's choice, read through the `adProfile` hook on every call
// (never kept): a format is enabled when its flag is on. Until Init ran and the SDK reported itself
// initialised, show operations return false and requests do nothing. From then on each enabled full-screen
// format keeps one ad requested: a new one after every close, expiry, reward and failed show. The banner is
// requested once and afterwards only shown or hidden; a banner asked for before the SDK has initialised (a
// chapter that opens at once) shows when it has, unless it was hidden again meanwhile.
//
// Rewarded videos: a listener subscribes to both OnRewardedVideoWatchedCompletely and
// OnRewardedVideoClosed before ShowRewardedVideo, and removes both as soon as either arrives (and at once
// when ShowRewardedVideo returns false). A video watched to the end raises "watched completely" before
// "closed", so such a listener is rewarded once and never sees the close; one that sees "closed" first got
// no reward.
//
// Failures never reach the caller: a failed show is reported to the error reporter's mediation-failure entry
// (ad types "Interstitial", "RewardVideo"), any other SDK failure is logged.
//
// The EU advertising consent answer lives in the stored settings under "_gdpr_eu_consent" (1 given, 0
// refused); the SDK is initialised with its own configuration, independently of it.
//
// One manager, created on first use as the persistent object "_MediationManager". The SDK and the settings
// are borrowed. An SDK destroyed before the manager is simply no longer used (every operation then does
// nothing); the settings must outlive the manager (or be replaced through Setup before they go). Main
// thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/ActionEvents.h"
#include "app/AppData.h"
#include "engine/Component.h"
#include "platform/ads/AdsSdk.h"

namespace Orvanta {
class GameData;
}
namespace Orvanta::Platform {
class Settings;
}

namespace Orvanta::Services {

struct MediationServices {
    Platform::Ads::AdsSdk* sdk = nullptr;  // nullptr: every operation does nothing (Init logs it)
    // The player's advertising flags ("userAdProfile"."ads" of the application data), asked on every call.
    // Empty: no format is enabled.
    std::function<AppData::Ads()> adProfile;
    Platform::Settings* settings = nullptr;  // the consent answer; nullptr: not taken, and not stored
};

class MediationManager final : public Engine::Cloneable<MediationManager> {
public:
    static constexpr std::string_view EU_CONSENT_KEY = "_gdpr_eu_consent";
    static constexpr std::string_view AD_TYPE_INTERSTITIAL = "Interstitial";
    static constexpr std::string_view AD_TYPE_REWARDED_VIDEO = "RewardVideo";
    // The banner's largest size: the screen's width by this many points.
    static constexpr int BANNER_MAX_HEIGHT = 90;

    static MediationManager& Instance();
    static MediationManager* Existing();
    // The advertising flags of the application data (all off without application data or profile).
    static AppData::Ads AdProfileOf(const GameData& game);

    MediationManager() = default;
    MediationManager(const MediationManager& other);

    // Replaces the services; the events of a previous SDK are unsubscribed first.
    void Setup(MediationServices services);
    const MediationServices& Services() const { return services_; }

    // Reads the three ad-unit ids from the configuration, starts the SDK (subscribed to its initialised
    // event first), loads the plug-ins of each enabled format for its unit and subscribes to the SDK's five
    // advert events. A failure is logged and leaves the manager as far as it got. Running it again (a new
    // sign-in) loads the plug-ins of formats enabled since and asks for the ads the profile now allows;
    // nothing is subscribed twice.
    void Init();

    void ShowBanner();
    void HideBanner();
    bool IsInterstitialLoaded() const;
    void RequestInterstitialLoad();
    void RequestRewardedVideoLoad();
    // True when an interstitial was put on screen; false when none could be (and one is asked for).
    bool ShowInterstitial();
    bool IsRewardedVideoAvailable() const;
    // True when a video was put on screen; false when none could be (and one is asked for).
    bool ShowRewardedVideo();

    bool IsEUConsentTaken() const;
    bool EUConsent() const;
    void SetEUConsent(bool consent);

    // Raised when the SDK grants the reward of a rewarded video / reports one closed.
    ActionEvent OnRewardedVideoWatchedCompletely;
    ActionEvent OnRewardedVideoClosed;
    // Offered to callers; nothing in this manager raises it.
    ActionEvent OnAdClosed;

    // --- state, for callers that explain it (the developer test page) ---
    bool HasSdk() const { return Sdk() != nullptr; }
    bool IsSdkInitialized() const;
    bool IsEnabled(Platform::Ads::AdFormat format) const;
    bool IsBannerRequested() const { return isRequested_; }
    // How much of the bottom of the screen the banner on show covers (reference units; 0 without one).
    float BottomBannerHeight() const;
    const std::string& AdIdBanner() const { return adIdBanner_; }
    const std::string& AdIdInterstitial() const { return adIdInterstitial_; }
    const std::string& AdIdRewardedVideo() const { return adIdRewardedVideo_; }

protected:
    void OnDestroy() override;

private:
    using ListenerId = uint64_t;

    // The SDK while it exists.
    Platform::Ads::AdsSdk* Sdk() const { return sdkLifetime_.expired() ? nullptr : services_.sdk; }
    AppData::Ads Profile() const;
    void OnSdkInitialized();
    void SubscribeAdEvents();
    void Unsubscribe();

    MediationServices services_;
    std::weak_ptr<const void> sdkLifetime_;
    std::string adIdBanner_;
    std::string adIdInterstitial_;
    std::string adIdRewardedVideo_;
    bool initRan_ = false;
    bool isRequested_ = false;
    bool bannerWanted_ = false;  // a chapter is on screen: the banner shows once the SDK can
    bool pluginsLoaded_[3] = {false, false, false};
    ListenerId initializedListener_ = 0;
    ListenerId interstitialDismissedListener_ = 0;
    ListenerId interstitialExpiredListener_ = 0;
    ListenerId rewardedClosedListener_ = 0;
    ListenerId rewardedExpiredListener_ = 0;
    ListenerId rewardReceivedListener_ = 0;
};

}  // namespace Orvanta::Services
