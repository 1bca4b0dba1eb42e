#pragma once
// The ads mediation SDK, by role: what the client asks of it and the events it reports back.
//
// An SDK serves ad units (opaque ids, one per format here). It is initialised once with its own
// configuration and says so through `initialized`; before that no request does anything. A format's
// plug-ins must be loaded for a unit before ads of that format can be requested for it. Requests are
// answered later: the ad becomes ready (interstitial) or available (rewarded video), or, when nothing
// could be loaded, simply stays not ready; no event tells of a failed load. A ready ad may expire before it
// is shown; the SDK then reports it expired and no longer ready.
//
// Implementations: DesktopAdsSdk (on-screen test adverts, DesktopAdsSdk.h) and FakeAdsSdk (scripted, for
// tests, FakeAdsSdk.h).
//
// Failures: the show operations throw AdsError when the ad cannot be shown (none ready, another advert on
// screen, the SDK broke); every other operation may throw AdsError for a fault of the SDK itself. Events
// are raised on the main thread, never inside the call that caused them (a show's close comes in a later
// frame at the earliest). Main thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::Platform::Ads {

enum class AdFormat { Banner, Interstitial, Rewarded };
// "Banner", "Interstitial", "Rewarded".
const char* FormatName(AdFormat format);

class AdsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class BannerPosition { BottomCenter, TopCenter };

// The largest banner a placement takes, in density-independent points (a phone screen is about 360 points
// wide). `fullWidth` asks for banners as wide as the screen, whatever `width` says.
struct BannerMaxSize {
    bool fullWidth = true;
    int width = 0;
    int height = 90;
};

struct BannerRequest {
    std::string unitId;
    BannerPosition position = BannerPosition::BottomCenter;
    BannerMaxSize maxSize;
    std::vector<std::string> keywords;
};

// Targeting of a rewarded-video request; all empty is the SDK's default.
struct RewardedVideoOptions {
    std::vector<std::string> keywords;
    std::optional<std::string> location;
    std::optional<std::string> customerId;
};

// What a rewarded video grants when it was watched to the end.
struct Reward {
    std::string unitId;
    std::string label;
    int amount = 0;
};

// One event of the SDK. A listener removed while the event is being raised is not called any more in that
// raise; one added during a raise is called from the next raise on.
template <class... Args>
class SdkEvent {
public:
    using ListenerId = uint64_t;

    ListenerId Add(std::function<void(Args...)> listener) {
        const ListenerId id = nextId_++;
        listeners_.emplace_back(id, std::move(listener));
        return id;
    }
    // False for an unknown id (never added, or already removed).
    bool Remove(ListenerId id) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [id](const auto& entry) { return entry.first == id; });
        if (it == listeners_.end()) {
            return false;
        }
        listeners_.erase(it);
        return true;
    }
    void Raise(Args... args) {
        const auto snapshot = listeners_;
        for (const auto& [id, listener] : snapshot) {
            if (Contains(id)) {
                listener(args...);
            }
        }
    }
    size_t ListenerCount() const { return listeners_.size(); }

private:
    bool Contains(ListenerId id) const {
        return std::any_of(listeners_.begin(), listeners_.end(),
                           [id](const auto& entry) { return entry.first == id; });
    }

    std::vector<std::pair<ListenerId, std::function<void(Args...)>>> listeners_;
    ListenerId nextId_ = 1;
};

class AdsSdk {
public:
    AdsSdk() = default;
    AdsSdk(const AdsSdk&) = delete;
    AdsSdk& operator=(const AdsSdk&) = delete;
    virtual ~AdsSdk() = default;

    // Expires when this SDK is destroyed: users that may outlive it hold this and stop using it then.
    std::weak_ptr<const void> Lifetime() const { return lifetime_; }

    // Starts the SDK with its own configuration; `initialized` is raised when it is ready.
    virtual void Initialize() = 0;
    virtual bool IsInitialized() const = 0;
    // Makes the SDK able to serve `format` for these units.
    virtual void LoadPlugins(AdFormat format, const std::vector<std::string>& unitIds) = 0;

    // Loads a banner for the unit and shows it at its position once it arrives (unless hidden meanwhile).
    virtual void RequestBanner(const BannerRequest& request) = 0;
    // Shows the unit's requested banner again / takes it off the screen (it stays loaded).
    virtual void ShowBanner(const std::string& unitId) = 0;
    virtual void HideBanner(const std::string& unitId) = 0;
    // How much of the bottom of the screen the banner on show covers, in the UI's reference units (0 when no
    // banner is on screen there), so the game can keep its controls clear of it.
    virtual float BottomBannerHeight() const = 0;

    virtual void RequestInterstitial(const std::string& unitId, const std::vector<std::string>& keywords) = 0;
    virtual bool IsInterstitialReady(const std::string& unitId) const = 0;
    // Puts the ready interstitial on screen; `interstitialDismissed` follows when the player closes it.
    virtual void ShowInterstitial(const std::string& unitId) = 0;

    virtual void RequestRewardedVideo(const std::string& unitId, const RewardedVideoOptions& options) = 0;
    virtual bool IsRewardedVideoAvailable(const std::string& unitId) const = 0;
    // Plays the available video. Watched to the end: `rewardReceived`, then `rewardedVideoClosed`. Closed
    // early: only `rewardedVideoClosed`. `customData` goes back to the ad network untouched.
    virtual void ShowRewardedVideo(const std::string& unitId,
                                   const std::optional<std::string>& customData) = 0;

    SdkEvent<> initialized;
    SdkEvent<const std::string&> interstitialDismissed;  // the unit id
    SdkEvent<const std::string&> interstitialExpired;
    SdkEvent<const std::string&> rewardedVideoClosed;
    SdkEvent<const std::string&> rewardedVideoExpired;
    SdkEvent<const Reward&> rewardReceived;

private:
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};

}  // namespace Orvanta::Platform::Ads
