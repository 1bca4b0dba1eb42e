#pragma once
// A scriptable ads SDK for tests of the code above it (the mediation manager, the screens that show
// adverts). It records every call and follows a script per format, on the game clock:
//
//   Ads::FakeAdsSdk sdk;
//   sdk.Script(AdFormat::Interstitial).load = {.outcome = LoadOutcome::Late, .seconds = 4};
//   sdk.Script(AdFormat::Rewarded).show = {.outcome = ShowOutcome::CloseEarly};
//
// Initialise: reports `initialized` on the next frame (Succeed), inside the call (Immediate), after
// `seconds` (Late), never (Never), or throws AdsError (Throw).
// Loads: a request makes the ad ready on the next frame (Succeed), after `seconds` (Late), or never
// (Fail: the network had nothing; Never: no answer at all); requests for a unit already loading or ready
// are counted but change nothing. Banners follow the banner script the same way.
// Shows: Stay (on screen until the test fires its events), Complete (next frame: interstitial dismissed;
// rewarded video: reward, then closed), CloseEarly (next frame: dismissed / closed only), Throw (AdsError,
// nothing shown, the ad spent). A show without a ready ad throws as a real SDK does.
// Tests fire the events themselves with the Fire* operations, which keep the state true (an expired ad is
// no longer ready, a closed one no longer on screen). Timers belong to a root object "_FakeAdsSdk".

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/SceneObject.h"
#include "platform/ads/AdsSdk.h"

namespace Orvanta::Platform::Ads {

enum class InitOutcome { Succeed, Immediate, Late, Never, Throw };
enum class LoadOutcome { Succeed, Late, Fail, Never };
enum class ShowOutcome { Stay, Complete, CloseEarly, Throw };

struct InitScript {
    InitOutcome outcome = InitOutcome::Succeed;
    double seconds = 0;  // Late
};

struct LoadScript {
    LoadOutcome outcome = LoadOutcome::Succeed;
    double seconds = 0;  // Late
};

struct ShowScript {
    ShowOutcome outcome = ShowOutcome::Stay;
    std::string error = "scripted show failure";  // Throw
};

struct FormatScript {
    LoadScript load;
    ShowScript show;
    bool pluginsThrow = false;  // LoadPlugins throws AdsError for this format
    bool checksThrow = false;   // IsInterstitialReady / IsRewardedVideoAvailable throw AdsError
    std::string rewardLabel = "coins";
    int rewardAmount = 10;
};

class FakeAdsSdk final : public AdsSdk {
public:
    FakeAdsSdk() = default;
    ~FakeAdsSdk() override;

    InitScript init;
    FormatScript& Script(AdFormat format) { return scripts_[Index(format)]; }

    void Initialize() override;
    bool IsInitialized() const override { return initialized_; }
    void LoadPlugins(AdFormat format, const std::vector<std::string>& unitIds) override;

    void RequestBanner(const BannerRequest& request) override;
    void ShowBanner(const std::string& unitId) override;
    void HideBanner(const std::string& unitId) override;
    float BottomBannerHeight() const override { return bannerVisible_ ? bannerHeight : 0.0F; }

    void RequestInterstitial(const std::string& unitId, const std::vector<std::string>& keywords) override;
    bool IsInterstitialReady(const std::string& unitId) const override;
    void ShowInterstitial(const std::string& unitId) override;

    void RequestRewardedVideo(const std::string& unitId, const RewardedVideoOptions& options) override;
    bool IsRewardedVideoAvailable(const std::string& unitId) const override;
    void ShowRewardedVideo(const std::string& unitId, const std::optional<std::string>& customData) override;

    // --- the test's hand ---
    void FireInitialized();
    // Makes the format's ad ready (or a banner loaded) for `unitId` now, whatever the script says.
    void MakeReady(AdFormat format, const std::string& unitId);
    // Every ready ad of `format` expires (its expired event for each); returns how many did.
    int FireExpired(AdFormat format);
    // These name the unit shown last of their format and take that ad off the screen (the reward does
    // not: its close follows).
    void FireInterstitialDismissed();
    void FireRewardReceived();
    void FireRewardedVideoClosed();

    // --- what happened ---
    // Every call in order: "Initialize", "LoadPlugins Interstitial <unit>", "RequestBanner <unit>",
    // "ShowBanner <unit>", "HideBanner <unit>", "RequestInterstitial <unit>", "ShowInterstitial <unit>",
    // "RequestRewardedVideo <unit>", "ShowRewardedVideo <unit>". Checks of readiness are not recorded.
    const std::vector<std::string>& Calls() const { return calls_; }
    // Calls that start with `prefix`.
    int Count(std::string_view prefix) const;
    void ClearCalls() { calls_.clear(); }
    const std::vector<BannerRequest>& BannerRequests() const { return bannerRequests_; }
    const std::vector<RewardedVideoOptions>& RewardedRequests() const { return rewardedRequests_; }
    const std::vector<std::optional<std::string>>& RewardedCustomData() const { return customData_; }
    bool BannerVisible() const { return bannerVisible_; }
    float bannerHeight = 180;  // what BottomBannerHeight reports while the banner is visible
    // The full-screen ad on screen (Stay), if any.
    std::optional<AdFormat> Showing() const { return showing_; }
    bool HasPlugins(AdFormat format, const std::string& unitId) const;

private:
    struct Unit {
        std::string id;
        bool loading = false;
        bool ready = false;
    };
    static size_t Index(AdFormat format) { return static_cast<size_t>(format); }
    Engine::SceneObject* Host();
    Unit& UnitOf(AdFormat format, const std::string& unitId);
    const Unit* FindUnit(AdFormat format, const std::string& unitId) const;
    void Request(AdFormat format, const std::string& unitId);
    void Arrive(AdFormat format, const std::string& unitId);
    void BeginShow(AdFormat format, const std::string& unitId);
    void Later(std::function<void()> call, double seconds = 0);

    FormatScript scripts_[3];
    std::vector<Unit> units_[3];
    std::vector<std::pair<AdFormat, std::string>> plugins_;
    Engine::Handle<Engine::SceneObject> host_;
    bool initialized_ = false;
    bool bannerVisible_ = false;
    bool bannerWanted_ = false;
    std::optional<AdFormat> showing_;
    std::string lastShown_[3];
    std::vector<std::string> calls_;
    std::vector<BannerRequest> bannerRequests_;
    std::vector<RewardedVideoOptions> rewardedRequests_;
    std::vector<std::optional<std::string>> customData_;
};

}  // namespace Orvanta::Platform::Ads
