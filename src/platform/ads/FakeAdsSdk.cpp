/*
 * Plays out scripted ad behaviour and logs what was asked of it, so that code above the ads
 * interface can be tested without a network. A request goes through Request, which marks a unit as
 * loading and schedules Arrive; Arrive makes the unit ready and BeginShow spends it. Full-screen
 * events then come from the Fire functions, run by a timer or called directly by a test. Logged
 * calls are written down before anything can fail, so a call that throws still counts.
 */
#include "platform/ads/FakeAdsSdk.h"

#include <algorithm>

#include "engine/Timers.h"
#include "engine/World.h"

namespace Orvanta::Platform::Ads {

// Scheduled callbacks capture `this` and their timers belong to the host object, so the host must
// not outlive the SDK.
FakeAdsSdk::~FakeAdsSdk() {
    Engine::World::Destroy(host_.Get());
}

// The host is created on first use, and again if the earlier one has been destroyed in the
// meantime.
Engine::SceneObject* FakeAdsSdk::Host() {
    if (!host_.IsAlive()) {
        host_ = Engine::World::CreateObject("_FakeAdsSdk");
    }
    return host_.Get();
}

void FakeAdsSdk::Later(std::function<void()> call, double seconds) {
    Engine::Invoke(Host(), seconds, std::move(call));
}

// Adds the unit when the id is new. The reference points into a vector, so adding another unit of
// the same format can invalidate it; do not hold it while event handlers run.
FakeAdsSdk::Unit& FakeAdsSdk::UnitOf(AdFormat format, const std::string& unitId) {
    auto& units = units_[Index(format)];
    auto it = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.id == unitId; });
    if (it != units.end()) {
        return *it;
    }
    units.push_back(Unit{.id = unitId});
    return units.back();
}

// Returns nullptr for an unknown id instead of adding a unit, which lets the readiness checks stay
// const and leave no trace.
const FakeAdsSdk::Unit* FakeAdsSdk::FindUnit(AdFormat format, const std::string& unitId) const {
    const auto& units = units_[Index(format)];
    auto it = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.id == unitId; });
    return it == units.end() ? nullptr : &*it;
}

// A plain prefix match: "Request" counts banner, interstitial and rewarded requests together, and
// a prefix ending in unit "a" also counts unit "ab".
int FakeAdsSdk::Count(std::string_view prefix) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const std::string& c) { return c.starts_with(prefix); }));
}

bool FakeAdsSdk::HasPlugins(AdFormat format, const std::string& unitId) const {
    return std::find(plugins_.begin(), plugins_.end(), std::make_pair(format, unitId)) != plugins_.end();
}

// After Never or Throw, initialized_ stays false and requests are logged but load nothing until a
// test calls FireInitialized.
void FakeAdsSdk::Initialize() {
    calls_.emplace_back("Initialize");
    switch (init.outcome) {
        case InitOutcome::Succeed:
            Later([this] { FireInitialized(); });
            break;
        case InitOutcome::Immediate:
            FireInitialized();
            break;
        case InitOutcome::Late:
            Later([this] { FireInitialized(); }, init.seconds);
            break;
        case InitOutcome::Never:
            break;
        case InitOutcome::Throw:
            throw AdsError("scripted initialisation failure");
    }
}

void FakeAdsSdk::FireInitialized() {
    // Set before the event, so that a handler can request ads at once; Request drops them while
    // the flag is false.
    initialized_ = true;
    initialized.Raise();
}

void FakeAdsSdk::LoadPlugins(AdFormat format, const std::vector<std::string>& unitIds) {
    for (const std::string& unit : unitIds) {
        calls_.push_back(std::string("LoadPlugins ") + FormatName(format) + " " + unit);
    }
    // Throwing between the two loops keeps it all or nothing: every unit is logged, but none is
    // recorded as having its plug-in.
    if (Script(format).pluginsThrow) {
        throw AdsError(std::string("scripted plug-in failure: ") + FormatName(format));
    }
    for (const std::string& unit : unitIds) {
        plugins_.emplace_back(format, unit);
    }
}

void FakeAdsSdk::Request(AdFormat format, const std::string& unitId) {
    if (!initialized_) {
        return;
    }
    Unit& unit = UnitOf(format, unitId);
    if (unit.loading || unit.ready) {
        return;
    }
    const LoadScript& load = Script(format).load;
    switch (load.outcome) {
        case LoadOutcome::Succeed:
            unit.loading = true;
            Later([this, format, unitId] { Arrive(format, unitId); });
            break;
        case LoadOutcome::Late:
            unit.loading = true;
            Later([this, format, unitId] { Arrive(format, unitId); }, load.seconds);
            break;
        // Fail leaves `loading` false, so the next request follows the script again. Never sets
        // it, so later requests stop at the check above until MakeReady ends the wait.
        case LoadOutcome::Fail:
            break;
        case LoadOutcome::Never:
            unit.loading = true;
            break;
    }
}

void FakeAdsSdk::Arrive(AdFormat format, const std::string& unitId) {
    Unit& unit = UnitOf(format, unitId);
    unit.loading = false;
    unit.ready = true;
    // A banner hidden while it was loading becomes ready but stays off screen until ShowBanner.
    // The flag is shared by all banner units.
    if (format == AdFormat::Banner && bannerWanted_) {
        bannerVisible_ = true;
    }
}

// Skips the checks in Request, so it works before initialisation and for a unit that was never
// requested.
void FakeAdsSdk::MakeReady(AdFormat format, const std::string& unitId) {
    Arrive(format, unitId);
}

void FakeAdsSdk::RequestBanner(const BannerRequest& request) {
    calls_.push_back("RequestBanner " + request.unitId);
    bannerRequests_.push_back(request);
    bannerWanted_ = true;
    Request(AdFormat::Banner, request.unitId);
}

void FakeAdsSdk::ShowBanner(const std::string& unitId) {
    calls_.push_back("ShowBanner " + unitId);
    bannerWanted_ = true;
    const Unit* unit = FindUnit(AdFormat::Banner, unitId);
    // When the banner has not arrived yet this stays false, and Arrive makes it visible later
    // because bannerWanted_ is now set.
    bannerVisible_ = unit != nullptr && unit->ready;
}

void FakeAdsSdk::HideBanner(const std::string& unitId) {
    calls_.push_back("HideBanner " + unitId);
    bannerWanted_ = false;
    bannerVisible_ = false;
}

void FakeAdsSdk::RequestInterstitial(const std::string& unitId, const std::vector<std::string>& keywords) {
    (void)keywords;
    calls_.push_back("RequestInterstitial " + unitId);
    Request(AdFormat::Interstitial, unitId);
}

bool FakeAdsSdk::IsInterstitialReady(const std::string& unitId) const {
    // Reads scripts_ directly because Script() is not const.
    if (scripts_[Index(AdFormat::Interstitial)].checksThrow) {
        throw AdsError("scripted check failure");
    }
    const Unit* unit = FindUnit(AdFormat::Interstitial, unitId);
    return unit != nullptr && unit->ready;
}

void FakeAdsSdk::BeginShow(AdFormat format, const std::string& unitId) {
    const ShowScript& show = Script(format).show;
    Unit& unit = UnitOf(format, unitId);
    // Tested before readiness, so the scripted error is the one thrown even when nothing was
    // loaded.
    if (show.outcome == ShowOutcome::Throw) {
        unit.ready = false;  // a failed show spends the ad, as networks do
        throw AdsError(show.error);
    }
    if (!unit.ready) {
        throw AdsError(std::string("nothing loaded to show: ") + FormatName(format));
    }
    // Reached only by a show that succeeds; a failed one leaves showing_ and lastShown_ as they
    // were.
    unit.ready = false;
    showing_ = format;
    lastShown_[Index(format)] = unitId;
}

void FakeAdsSdk::ShowInterstitial(const std::string& unitId) {
    calls_.push_back("ShowInterstitial " + unitId);
    BeginShow(AdFormat::Interstitial, unitId);
    // The script is read at the time of the show, so changing it afterwards does not alter an
    // event already scheduled.
    const ShowOutcome outcome = Script(AdFormat::Interstitial).show.outcome;
    if (outcome == ShowOutcome::Complete || outcome == ShowOutcome::CloseEarly) {
        Later([this] { FireInterstitialDismissed(); });
    }
}

void FakeAdsSdk::RequestRewardedVideo(const std::string& unitId, const RewardedVideoOptions& options) {
    calls_.push_back("RequestRewardedVideo " + unitId);
    rewardedRequests_.push_back(options);
    Request(AdFormat::Rewarded, unitId);
}

bool FakeAdsSdk::IsRewardedVideoAvailable(const std::string& unitId) const {
    if (scripts_[Index(AdFormat::Rewarded)].checksThrow) {
        throw AdsError("scripted check failure");
    }
    const Unit* unit = FindUnit(AdFormat::Rewarded, unitId);
    return unit != nullptr && unit->ready;
}

void FakeAdsSdk::ShowRewardedVideo(const std::string& unitId, const std::optional<std::string>& customData) {
    calls_.push_back("ShowRewardedVideo " + unitId);
    customData_.push_back(customData);
    BeginShow(AdFormat::Rewarded, unitId);
    switch (Script(AdFormat::Rewarded).show.outcome) {
        case ShowOutcome::Complete:
            // One callback raises both events, which guarantees that the reward comes before the
            // close.
            Later([this] {
                FireRewardReceived();
                FireRewardedVideoClosed();
            });
            break;
        case ShowOutcome::CloseEarly:
            Later([this] { FireRewardedVideoClosed(); });
            break;
        case ShowOutcome::Stay:
        case ShowOutcome::Throw:
            break;
    }
}

// Banners are spent and counted too, but no event is raised for them. With three interstitial
// units of which two are ready, two events are raised and 2 is returned.
int FakeAdsSdk::FireExpired(AdFormat format) {
    std::vector<std::string> expired;
    for (Unit& unit : units_[Index(format)]) {
        if (unit.ready) {
            unit.ready = false;
            expired.push_back(unit.id);
        }
    }
    // Events wait until every flag is cleared and work from copied ids, because a handler may
    // request a new unit and so grow the vector the first loop walks.
    for (const std::string& unit : expired) {
        if (format == AdFormat::Interstitial) {
            interstitialExpired.Raise(unit);
        } else if (format == AdFormat::Rewarded) {
            rewardedVideoExpired.Raise(unit);
        }
    }
    return static_cast<int>(expired.size());
}

void FakeAdsSdk::FireInterstitialDismissed() {
    // Cleared before the event, so a handler sees a free screen and may show the next ad. The
    // format check keeps a rewarded video on record if this is fired while one is showing.
    if (showing_ == AdFormat::Interstitial) {
        showing_.reset();
    }
    // A copy, because a handler that shows another interstitial overwrites lastShown_ during the
    // event.
    const std::string unit = lastShown_[Index(AdFormat::Interstitial)];
    interstitialDismissed.Raise(unit);
}

// Label and amount are read when the reward fires, not when the video was shown. showing_ is left
// alone, so the video still counts as on screen during the event.
void FakeAdsSdk::FireRewardReceived() {
    const FormatScript& script = Script(AdFormat::Rewarded);
    rewardReceived.Raise(Reward{.unitId = lastShown_[Index(AdFormat::Rewarded)],
                                .label = script.rewardLabel,
                                .amount = script.rewardAmount});
}

void FakeAdsSdk::FireRewardedVideoClosed() {
    if (showing_ == AdFormat::Rewarded) {
        showing_.reset();
    }
    const std::string unit = lastShown_[Index(AdFormat::Rewarded)];
    rewardedVideoClosed.Raise(unit);
}

}  // namespace Orvanta::Platform::Ads
