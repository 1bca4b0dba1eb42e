/*
 * Plays the part of an ads network with timers and an on-screen overlay. After Initialize, a
 * request that passes the plug-in check starts a delayed load; banners then go on screen through
 * UpdateBanner, while interstitials and rewarded videos wait in a slot until they are shown or
 * expire. BeginShow takes a ready slot and marks the one full-screen advert, and a close click or
 * the end of the countdown clears that mark before raising the events. Delayed calls run on a host
 * object; it and the overlay are created on demand, and again if they have been destroyed.
 */
#include "platform/ads/DesktopAdsSdk.h"

#include <algorithm>

#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Log.h"

namespace Orvanta::Platform::Ads {

namespace {

const char* AdName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded video";
    }
    return "advert";
}

}  // namespace

DesktopAdsSdk::DesktopAdsSdk() : DesktopAdsSdk(Options{}) {}

DesktopAdsSdk::DesktopAdsSdk(Options options) : options_(std::move(options)) {
    // At least one second, so the countdown never opens at 0 or below.
    options_.rewardedSeconds = std::max(options_.rewardedSeconds, 1);
}

DesktopAdsSdk::~DesktopAdsSdk() {
    // The close listeners capture `this`, so they are removed before the overlay is destroyed.
    if (TestAdvertsView* view = view_.Get()) {
        if (Engine::Button* close = view->interstitialClose.Get()) {
            close->onClick.RemoveAllListeners();
        }
        if (Engine::Button* close = view->rewardedClose.Get()) {
            close->onClick.RemoveAllListeners();
        }
        Engine::World::Destroy(&view->GetSceneObject());
    }
    Engine::World::Destroy(host_.Get());
}

Engine::SceneObject* DesktopAdsSdk::Host() {
    if (!host_.IsAlive()) {
        host_ = Engine::World::CreateObject("_DesktopAdsSdk");
    }
    return host_.Get();
}

// Returns the live overlay or builds one from the layout file. Gives null when that fails, which
// UpdateBanner passes over and BeginShow turns into an AdsError.
TestAdvertsView* DesktopAdsSdk::EnsureView() {
    if (view_.IsAlive()) {
        return view_.Get();
    }
    // A new overlay: whatever the old one showed is gone with it.
    fullScreen_.reset();
    fullScreenTimer_.Cancel();
    RegisterTestAdvertComponents();
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(options_.layout);
    if (!loaded) {
        Log::Error("Desktop ads: the test adverts did not load: {}", loaded.error);
        return nullptr;
    }
    auto* view = loaded.root->GetComponent<TestAdvertsView>();
    if (view == nullptr) {
        Log::Error("Desktop ads: {} has no TestAdvertsView at its root", options_.layout.string());
        Engine::World::Destroy(loaded.root);
        return nullptr;
    }
    view_ = view;
    if (Engine::Button* close = view->interstitialClose.Get()) {
        close->onClick.AddListener([this] { OnInterstitialCloseClickEvent(); });
    }
    if (Engine::Button* close = view->rewardedClose.Get()) {
        close->onClick.AddListener([this] { OnRewardedCloseClickEvent(); });
    }
    return view;
}

void DesktopAdsSdk::Initialize() {
    if (initialized_) {
        // The event is raised again for a repeated call, but through a delayed call, so that it
        // does not come inside the caller's own call.
        Engine::Invoke(Host(), 0, [this] { initialized.Raise(); });
        return;
    }
    if (initializing_) {
        return;
    }
    initializing_ = true;
    Log::Info("Desktop ads: starting (test adverts only)");
    Engine::Invoke(Host(), options_.initSeconds, [this] {
        initializing_ = false;
        initialized_ = true;
        Log::Info("Desktop ads: initialised");
        initialized.Raise();
    });
}

void DesktopAdsSdk::LoadPlugins(AdFormat format, const std::vector<std::string>& unitIds) {
    for (const std::string& unit : unitIds) {
        plugins_.emplace(format, unit);
        Log::Info("Desktop ads: {} plug-ins loaded for {}", FormatName(format), unit);
    }
}

bool DesktopAdsSdk::HasPlugin(AdFormat format, const std::string& unitId) const {
    return plugins_.contains({format, unitId});
}

// Every format but Interstitial gets the rewarded map, so callers keep Banner out.
std::map<std::string, DesktopAdsSdk::Slot>& DesktopAdsSdk::SlotsOf(AdFormat format) {
    return format == AdFormat::Interstitial ? interstitials_ : rewardedVideos_;
}

void DesktopAdsSdk::RequestBanner(const BannerRequest& request) {
    if (!initialized_) {
        Log::Warning("Desktop ads: banner {} requested before initialisation; ignored", request.unitId);
        return;
    }
    if (!HasPlugin(AdFormat::Banner, request.unitId)) {
        Log::Warning("Desktop ads: no banner plug-ins for {}; request ignored", request.unitId);
        return;
    }
    Banner& banner = banners_[request.unitId];
    banner.request = request;
    banner.wanted = true;
    bannerUnit_ = request.unitId;
    // Runs before the load starts: a banner already loaded appears at once, and one of another
    // unit leaves the screen, as bannerUnit_ has changed.
    UpdateBanner();
    if (banner.loaded || banner.loading) {
        return;
    }
    banner.loading = true;
    Engine::Invoke(Host(), options_.loadSeconds, [this, unit = request.unitId] {
        // The banner counts as loaded even if it was hidden or another unit took over meanwhile;
        // UpdateBanner then keeps it off the screen.
        Banner& loaded = banners_[unit];
        loaded.loading = false;
        loaded.loaded = true;
        UpdateBanner();
    });
}

void DesktopAdsSdk::ShowBanner(const std::string& unitId) {
    auto it = banners_.find(unitId);
    if (it == banners_.end()) {
        Log::Warning("Desktop ads: no banner was requested for {}", unitId);
        return;
    }
    it->second.wanted = true;
    bannerUnit_ = unitId;
    UpdateBanner();
}

void DesktopAdsSdk::HideBanner(const std::string& unitId) {
    auto it = banners_.find(unitId);
    if (it == banners_.end()) {
        return;
    }
    it->second.wanted = false;
    UpdateBanner();
}

// Makes the overlay match the state: only the banner of bannerUnit_ can be on screen, and only
// when it is both loaded and wanted. Hiding goes through view_ directly, so no overlay is built
// just to hide nothing.
void DesktopAdsSdk::UpdateBanner() {
    auto it = banners_.find(bannerUnit_);
    const bool show = it != banners_.end() && it->second.loaded && it->second.wanted;
    if (!show) {
        if (TestAdvertsView* view = view_.Get()) {
            view->HideBanner();
        }
        return;
    }
    TestAdvertsView* view = EnsureView();
    if (view == nullptr) {
        return;
    }
    const BannerRequest& request = it->second.request;
    // A height of 0 or less counts as no limit and gives BANNER_POINTS. A larger limit is cut to
    // that too, so only a smaller one shrinks the banner. Points then become UI units.
    const int maxHeight = request.maxSize.height > 0 ? request.maxSize.height : BANNER_POINTS;
    const float height = static_cast<float>(std::min(maxHeight, BANNER_POINTS)) * UNITS_PER_POINT;
    view->ShowBanner(request.unitId, request.position, height);
}

float DesktopAdsSdk::BottomBannerHeight() const {
    const TestAdvertsView* view = view_.Get();
    return view != nullptr ? view->BottomBannerHeight() : 0.0F;
}

bool DesktopAdsSdk::IsBannerVisible() const {
    const TestAdvertsView* view = view_.Get();
    return view != nullptr && view->BannerShown();
}

// A slot goes from empty to loading to ready, and back to empty when its advert is shown or
// expires. A request while loading or ready does nothing, so a unit holds at most one advert of a
// format.
void DesktopAdsSdk::RequestFullScreen(AdFormat format, const std::string& unitId) {
    if (!initialized_) {
        Log::Warning("Desktop ads: {} {} requested before initialisation; ignored", AdName(format), unitId);
        return;
    }
    if (!HasPlugin(format, unitId)) {
        Log::Warning("Desktop ads: no {} plug-ins for {}; request ignored", FormatName(format), unitId);
        return;
    }
    Slot& slot = SlotsOf(format)[unitId];
    if (slot.loading || slot.ready) {
        return;
    }
    slot.loading = true;
    slot.load = Engine::Invoke(Host(), options_.loadSeconds, [this, format, unitId] {
        Slot& loaded = SlotsOf(format)[unitId];
        loaded.loading = false;
        loaded.ready = true;
        loaded.expiry = Engine::Invoke(Host(), options_.adLifetimeSeconds,
                                       [this, format, unitId] { ExpireSlot(format, unitId); });
    });
}

void DesktopAdsSdk::ExpireSlot(AdFormat format, const std::string& unitId) {
    Slot& slot = SlotsOf(format)[unitId];
    if (!slot.ready) {
        return;
    }
    // Cleared before the event, so a listener can request the next advert at once; with the slot
    // still ready that request would be ignored.
    slot.ready = false;
    slot.expiry.Cancel();
    Log::Info("Desktop ads: the {} of {} expired", AdName(format), unitId);
    if (format == AdFormat::Interstitial) {
        interstitialExpired.Raise(unitId);
    } else {
        rewardedVideoExpired.Raise(unitId);
    }
}

void DesktopAdsSdk::Expire(AdFormat format) {
    if (format == AdFormat::Banner) {
        return;
    }
    // Collected first, because a listener of the expiry events may request adverts and so change
    // the map during the walk.
    std::vector<std::string> units;
    for (const auto& [unit, slot] : SlotsOf(format)) {
        if (slot.ready) {
            units.push_back(unit);
        }
    }
    for (const std::string& unit : units) {
        ExpireSlot(format, unit);
    }
}

// The shared start of both kinds of show. Each check throws before the slot is touched, so a ready
// advert that could not be shown stays ready.
TestAdvertsView& DesktopAdsSdk::BeginShow(AdFormat format, const std::string& unitId) {
    if (!initialized_) {
        throw AdsError("the SDK is not initialised");
    }
    // A mark left from an overlay that has been destroyed does not block a new show: EnsureView
    // clears it when it builds the next overlay.
    if (fullScreen_ && view_.IsAlive()) {
        throw AdsError("another advert is on screen");
    }
    auto& slots = SlotsOf(format);
    auto it = slots.find(unitId);
    if (it == slots.end() || !it->second.ready) {
        throw AdsError(std::string("no ") + AdName(format) + " is loaded for " + unitId);
    }
    TestAdvertsView* view = EnsureView();
    if (view == nullptr) {
        throw AdsError("the test adverts cannot be shown");
    }
    it->second.ready = false;
    it->second.expiry.Cancel();
    // Set after EnsureView, which resets fullScreen_ when it builds an overlay.
    fullScreen_ = format;
    fullScreenUnit_ = unitId;
    return *view;
}

void DesktopAdsSdk::RequestInterstitial(const std::string& unitId, const std::vector<std::string>& keywords) {
    (void)keywords;  // no targeting for test adverts
    RequestFullScreen(AdFormat::Interstitial, unitId);
}

bool DesktopAdsSdk::IsInterstitialReady(const std::string& unitId) const {
    auto it = interstitials_.find(unitId);
    return it != interstitials_.end() && it->second.ready;
}

void DesktopAdsSdk::ShowInterstitial(const std::string& unitId) {
    TestAdvertsView& view = BeginShow(AdFormat::Interstitial, unitId);
    view.ShowInterstitial(unitId);
    // The handle is kept so that closing the advert cancels the call, which could otherwise act on
    // a later interstitial.
    fullScreenTimer_ = Engine::Invoke(Host(), options_.interstitialCloseDelay, [this] {
        if (TestAdvertsView* shown = view_.Get()) {
            shown->ShowInterstitialClose();
        }
    });
}

void DesktopAdsSdk::OnInterstitialCloseClickEvent() {
    if (fullScreen_ != AdFormat::Interstitial) {
        return;
    }
    fullScreenTimer_.Cancel();
    fullScreen_.reset();
    if (TestAdvertsView* view = view_.Get()) {
        view->HideInterstitial();
    }
    // Copied because a listener may show another advert, and BeginShow then overwrites
    // fullScreenUnit_ while the event still refers to the unit.
    const std::string unit = fullScreenUnit_;
    interstitialDismissed.Raise(unit);
}

void DesktopAdsSdk::RequestRewardedVideo(const std::string& unitId, const RewardedVideoOptions& options) {
    (void)options;  // no targeting for test adverts
    RequestFullScreen(AdFormat::Rewarded, unitId);
}

bool DesktopAdsSdk::IsRewardedVideoAvailable(const std::string& unitId) const {
    auto it = rewardedVideos_.find(unitId);
    return it != rewardedVideos_.end() && it->second.ready;
}

void DesktopAdsSdk::ShowRewardedVideo(const std::string& unitId,
                                      const std::optional<std::string>& customData) {
    (void)customData;  // no ad network to hand it to
    TestAdvertsView& view = BeginShow(AdFormat::Rewarded, unitId);
    // With rewardedSeconds at 3 the view opens on 3, the first two ticks set 2 and 1, and the
    // third ends the video after three seconds.
    secondsLeft_ = options_.rewardedSeconds;
    view.ShowRewarded(unitId, secondsLeft_);
    fullScreenTimer_ = Engine::InvokeRepeating(Host(), 1.0, 1.0, [this] { OnRewardedTick(); });
}

void DesktopAdsSdk::OnRewardedTick() {
    if (fullScreen_ != AdFormat::Rewarded) {
        fullScreenTimer_.Cancel();
        return;
    }
    --secondsLeft_;
    TestAdvertsView* view = view_.Get();
    if (secondsLeft_ > 0) {
        if (view != nullptr) {
            view->SetSecondsLeft(secondsLeft_);
        }
        return;
    }
    // Watched to the end: the reward, then the close, as a network's SDK reports them.
    fullScreenTimer_.Cancel();
    fullScreen_.reset();
    if (view != nullptr) {
        view->HideRewarded();
    }
    // Both events must name the same unit, even if a reward listener starts another show in
    // between.
    const std::string unit = fullScreenUnit_;
    rewardReceived.Raise(
        Reward{.unitId = unit, .label = options_.rewardLabel, .amount = options_.rewardAmount});
    rewardedVideoClosed.Raise(unit);
}

// The early close does the same clean-up as the last tick, without the reward. Cancelling the
// timer keeps the old countdown from ticking into a later video.
void DesktopAdsSdk::OnRewardedCloseClickEvent() {
    if (fullScreen_ != AdFormat::Rewarded) {
        return;
    }
    fullScreenTimer_.Cancel();
    fullScreen_.reset();
    if (TestAdvertsView* view = view_.Get()) {
        view->HideRewarded();
    }
    const std::string unit = fullScreenUnit_;
    rewardedVideoClosed.Raise(unit);
}

}  // namespace Orvanta::Platform::Ads
