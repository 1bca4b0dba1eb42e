/*
 * Runs banners, interstitials and rewarded videos through one mediation SDK. Setup supplies the
 * services and has to come before Init, which reads the unit ids, starts the SDK and subscribes to
 * its events. OnSdkInitialized makes the first load requests; from then on the dismissed, closed,
 * expired and reward events ask for the next advert, so that one can be ready when the game wants
 * it. Showing and loading both depend on IsSdkInitialized and on the player's advertising profile.
 * Exceptions from those SDK calls are caught here, and the caller sees false or no effect.
 */
#include "services/ads/MediationManager.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "app/Config.h"
#include "app/GameData.h"
#include "engine/Singleton.h"
#include "json/Log.h"
#include "platform/Settings.h"
#include "server/ErrorReporting.h"

namespace Orvanta::Services {

using Platform::Ads::AdFormat;
using Platform::Ads::AdsSdk;

namespace {

// The enumerator's value is the slot in pluginsLoaded_, so a new format needs a slot there too.
size_t Index(AdFormat format) {
    return static_cast<size_t>(format);
}

// Listeners of the manager's own events run inside SDK callbacks; one that throws must not keep the
// next ad from being asked for.
void RaiseSafely(const ActionEvent& event, const char* name) {
    try {
        event.Raise();
    } catch (const std::exception& e) {
        Log::Error("Ads: a listener of {} failed: {}", name, e.what());
    }
}

}  // namespace

MediationManager& MediationManager::Instance() {
    return Engine::Singleton<MediationManager>::Instance();
}

MediationManager* MediationManager::Existing() {
    return Engine::Singleton<MediationManager>::Existing();
}

// Each step of the chain may be missing; a default-constructed profile is returned then.
AppData::Ads MediationManager::AdProfileOf(const GameData& game) {
    if (game.appData && game.appData->userAdProfile && game.appData->userAdProfile->ads) {
        return *game.appData->userAdProfile->ads;
    }
    return {};
}

// A copy starts with the same services and nothing subscribed or started.
MediationManager::MediationManager(const MediationManager& other)
    : Engine::Cloneable<MediationManager>(other),
      services_(other.services_),
      sdkLifetime_(other.sdkLifetime_) {}

// The comparison and Unsubscribe must come before services_ is replaced, because the listeners
// have to be removed from the old SDK. Passing the same SDK again keeps the subscriptions and the
// loaded plugins. bannerWanted_ survives a change of SDK, so a banner asked for earlier is shown
// once the new one has initialised.
void MediationManager::Setup(MediationServices services) {
    if (services.sdk != Sdk()) {
        Unsubscribe();
        initRan_ = false;
        isRequested_ = false;
        for (bool& loaded : pluginsLoaded_) {
            loaded = false;
        }
    }
    services_ = std::move(services);
    // Only a weak reference, so holding it does not keep the SDK alive.
    sdkLifetime_ = services_.sdk != nullptr ? services_.sdk->Lifetime() : std::weak_ptr<const void>();
}

// The supplier is called for every check and nothing is cached here, so a changed profile counts
// from the next check. A missing or throwing supplier gives the default profile.
AppData::Ads MediationManager::Profile() const {
    if (!services_.adProfile) {
        return {};
    }
    try {
        return services_.adProfile();
    } catch (const std::exception& e) {
        Log::Error("Ads: the advertising profile cannot be read: {}", e.what());
        return {};
    }
}

bool MediationManager::IsEnabled(AdFormat format) const {
    const AppData::Ads profile = Profile();
    switch (format) {
        case AdFormat::Banner:
            return profile.banner;
        case AdFormat::Interstitial:
            return profile.interstitial;
        case AdFormat::Rewarded:
            return profile.rewarded;
    }
    return false;
}

// An SDK that is already running does not count until Init has run here, because the unit ids are
// empty before that.
bool MediationManager::IsSdkInitialized() const {
    AdsSdk* sdk = Sdk();
    if (sdk == nullptr || !initRan_) {
        return false;
    }
    try {
        return sdk->IsInitialized();
    } catch (const std::exception& e) {
        Log::Error("Ads: the SDK's state cannot be read: {}", e.what());
        return false;
    }
}

// May be called again, for instance after a new sign-in: the ids are read afresh, while the start,
// the plugins and the subscriptions are each guarded against being done twice.
void MediationManager::Init() {
    AdsSdk* sdk = Sdk();
    if (sdk == nullptr) {
        Log::Warning("Ads: no mediation SDK; adverts are off");
        return;
    }
    try {
        adIdBanner_ = Config::GetString("adsBanner_android");
        adIdInterstitial_ = Config::GetString("adsInterstitial_android");
        adIdRewardedVideo_ = Config::GetString("adsRewardedVideo_android");
        initRan_ = true;

        // True while a start is under way (the listener is still set) or once the SDK is running.
        // In the first case OnSdkInitialized will make the load requests; in the second nothing
        // else would, so the end of this block makes them. The value is taken before starting, so
        // an SDK that initialises within Initialize is not asked twice.
        const bool alreadyStarted = initializedListener_ != 0 || sdk->IsInitialized();
        if (!alreadyStarted) {
            Engine::Handle<MediationManager> self(this);
            // Added before Initialize is called, so an event raised during that call is not
            // missed.
            initializedListener_ = sdk->initialized.Add([self] {
                if (MediationManager* manager = self.Get(); manager != nullptr && manager->IsAlive()) {
                    manager->OnSdkInitialized();
                }
            });
            try {
                sdk->Initialize();
            } catch (...) {
                // Not started: a later Init may try again.
                sdk->initialized.Remove(initializedListener_);
                initializedListener_ = 0;
                throw;
            }
        }

        const struct {
            AdFormat format;
            const std::string& unit;
        } formats[] = {{AdFormat::Banner, adIdBanner_},
                       {AdFormat::Interstitial, adIdInterstitial_},
                       {AdFormat::Rewarded, adIdRewardedVideo_}};
        for (const auto& [format, unit] : formats) {
            // A format the profile allows only later gets its plugins from a later Init. The flag
            // is set after the call, so a load that throws is tried again.
            if (IsEnabled(format) && !pluginsLoaded_[Index(format)]) {
                sdk->LoadPlugins(format, {unit});
                pluginsLoaded_[Index(format)] = true;
            }
        }

        SubscribeAdEvents();

        // Started before (a new sign-in): ask for what the profile now allows.
        if (alreadyStarted && initializedListener_ == 0) {
            RequestInterstitialLoad();
            RequestRewardedVideoLoad();
        }
    } catch (const std::exception& e) {
        Log::Error("Ads: starting the mediation SDK failed: {}", e.what());
    }
}

// Needs a live SDK; Init has checked for one. A non-zero id means the listener is already in
// place, so repeated calls add only what is missing.
void MediationManager::SubscribeAdEvents() {
    AdsSdk* sdk = Sdk();
    Engine::Handle<MediationManager> self(this);
    // Runs `act` on the manager while it lives.
    auto on = [self](auto act) {
        // Takes and ignores whatever arguments an event carries, so one wrapper fits events with
        // different signatures. The handle guards against an event that arrives after the manager
        // is destroyed.
        return [self, act](const auto&...) {
            if (MediationManager* manager = self.Get(); manager != nullptr && manager->IsAlive()) {
                act(*manager);
            }
        };
    };
    if (interstitialDismissedListener_ == 0) {
        interstitialDismissedListener_ =
            sdk->interstitialDismissed.Add(on([](MediationManager& m) { m.RequestInterstitialLoad(); }));
    }
    if (interstitialExpiredListener_ == 0) {
        interstitialExpiredListener_ =
            sdk->interstitialExpired.Add(on([](MediationManager& m) { m.RequestInterstitialLoad(); }));
    }
    if (rewardedClosedListener_ == 0) {
        rewardedClosedListener_ = sdk->rewardedVideoClosed.Add(on([](MediationManager& m) {
            // The game's listeners hear of the closing before the next video is requested.
            RaiseSafely(m.OnRewardedVideoClosed, "OnRewardedVideoClosed");
            m.RequestRewardedVideoLoad();
        }));
    }
    if (rewardedExpiredListener_ == 0) {
        rewardedExpiredListener_ =
            sdk->rewardedVideoExpired.Add(on([](MediationManager& m) { m.RequestRewardedVideoLoad(); }));
    }
    if (rewardReceivedListener_ == 0) {
        // The label and the amount are the network's; the game pays its own reward.
        rewardReceivedListener_ = sdk->rewardReceived.Add(on([](MediationManager& m) {
            RaiseSafely(m.OnRewardedVideoWatchedCompletely, "OnRewardedVideoWatchedCompletely");
            m.RequestRewardedVideoLoad();
        }));
    }
}

// Removing the listener keeps this to one run per start, and the zero id tells Init that the start
// is over. The banner comes last, and only if ShowBanner was called without a HideBanner since.
void MediationManager::OnSdkInitialized() {
    if (AdsSdk* sdk = Sdk(); sdk != nullptr && initializedListener_ != 0) {
        sdk->initialized.Remove(initializedListener_);
        initializedListener_ = 0;
    }
    Log::Info("Ads: the mediation SDK is initialised");
    RequestInterstitialLoad();
    RequestRewardedVideoLoad();
    if (bannerWanted_) {
        ShowBanner();
    }
}

// Each id is zeroed even when the SDK is gone, otherwise SubscribeAdEvents would take the old id
// for a live subscription and skip the new SDK's event.
void MediationManager::Unsubscribe() {
    AdsSdk* sdk = Sdk();  // nullptr: the SDK is gone, and its listeners with it
    auto drop = [](auto* event, ListenerId& id) {
        if (id != 0 && event != nullptr) {
            event->Remove(id);
        }
        id = 0;
    };
    drop(sdk ? &sdk->initialized : nullptr, initializedListener_);
    drop(sdk ? &sdk->interstitialDismissed : nullptr, interstitialDismissedListener_);
    drop(sdk ? &sdk->interstitialExpired : nullptr, interstitialExpiredListener_);
    drop(sdk ? &sdk->rewardedVideoClosed : nullptr, rewardedClosedListener_);
    drop(sdk ? &sdk->rewardedVideoExpired : nullptr, rewardedExpiredListener_);
    drop(sdk ? &sdk->rewardReceived : nullptr, rewardReceivedListener_);
}

void MediationManager::OnDestroy() {
    Unsubscribe();
}

// The first successful call requests the banner from the SDK; later ones only show the banner
// already requested.
void MediationManager::ShowBanner() {
    // A chapter that starts before the SDK has initialised still gets its banner once the SDK is ready.
    bannerWanted_ = true;
    if (!IsSdkInitialized() || !Profile().banner) {
        return;
    }
    try {
        if (isRequested_) {
            Sdk()->ShowBanner(adIdBanner_);
            return;
        }
        Sdk()->RequestBanner({.unitId = adIdBanner_,
                              .position = Platform::Ads::BannerPosition::BottomCenter,
                              .maxSize = {.fullWidth = true, .height = BANNER_MAX_HEIGHT},
                              .keywords = {}});
        // Set after the request, so if that throws the next call requests again instead of showing
        // a banner that was never created.
        isRequested_ = true;
    } catch (const std::exception& e) {
        Log::Error("Ads: the banner cannot be shown: {}", e.what());
    }
}

void MediationManager::HideBanner() {
    // Cleared before the checks, so hiding during the SDK's start also cancels the banner that
    // OnSdkInitialized would have shown.
    bannerWanted_ = false;
    if (!IsSdkInitialized() || !Profile().banner || adIdBanner_.empty()) {
        return;
    }
    try {
        Sdk()->HideBanner(adIdBanner_);
    } catch (const std::exception& e) {
        Log::Error("Ads: the banner cannot be hidden: {}", e.what());
    }
}

// Asks the SDK directly, without the initialisation and profile checks, and turns a negative
// height into 0. BannerInset calls it in every Update.
float MediationManager::BottomBannerHeight() const {
    AdsSdk* sdk = Sdk();
    if (sdk == nullptr) {
        return 0.0F;
    }
    try {
        return std::max(0.0F, sdk->BottomBannerHeight());
    } catch (const std::exception& e) {
        Log::Error("Ads: the banner's height cannot be read: {}", e.what());
        return 0.0F;
    }
}

// Does not look at the profile, so it can be true for a player whose interstitials are off;
// ShowInterstitial checks that itself.
bool MediationManager::IsInterstitialLoaded() const {
    if (!IsSdkInitialized()) {
        return false;
    }
    try {
        return Sdk()->IsInterstitialReady(adIdInterstitial_);
    } catch (const std::exception& e) {
        Log::Error("Ads: whether an interstitial is ready cannot be told: {}", e.what());
        return false;
    }
}

// Makes no request while an interstitial is ready, so events and failed shows may call it freely.
void MediationManager::RequestInterstitialLoad() {
    if (!IsSdkInitialized() || !Profile().interstitial) {
        return;
    }
    try {
        if (!Sdk()->IsInterstitialReady(adIdInterstitial_)) {
            Sdk()->RequestInterstitial(adIdInterstitial_, {});
        }
    } catch (const std::exception& e) {
        Log::Error("Ads: an interstitial cannot be requested: {}", e.what());
    }
}

void MediationManager::RequestRewardedVideoLoad() {
    if (!IsSdkInitialized() || !Profile().rewarded) {
        return;
    }
    try {
        if (!Sdk()->IsRewardedVideoAvailable(adIdRewardedVideo_)) {
            Sdk()->RequestRewardedVideo(adIdRewardedVideo_, {});
        }
    } catch (const std::exception& e) {
        Log::Error("Ads: a rewarded video cannot be requested: {}", e.what());
    }
}

// True means the SDK accepted the call, not that the advert has been watched or closed. On false
// with interstitials allowed, a load has been asked for, also after a show that threw, so a later
// attempt may succeed. After a successful show the dismissed event asks for the next one.
bool MediationManager::ShowInterstitial() {
    if (!IsSdkInitialized() || !Profile().interstitial) {
        return false;
    }
    if (IsInterstitialLoaded()) {
        try {
            Sdk()->ShowInterstitial(adIdInterstitial_);
            return true;
        } catch (const std::exception& e) {
            Api::ErrorReporting::SendMediationException(e.what(), AD_TYPE_INTERSTITIAL);
        }
    }
    RequestInterstitialLoad();
    return false;
}

bool MediationManager::IsRewardedVideoAvailable() const {
    if (!IsSdkInitialized()) {
        return false;
    }
    try {
        return Sdk()->IsRewardedVideoAvailable(adIdRewardedVideo_);
    } catch (const std::exception& e) {
        Log::Error("Ads: whether a rewarded video is available cannot be told: {}", e.what());
        return false;
    }
}

// The result only tells whether the show call went through; the closing and the reward arrive
// through OnRewardedVideoClosed and OnRewardedVideoWatchedCompletely.
bool MediationManager::ShowRewardedVideo() {
    if (IsSdkInitialized() && Profile().rewarded && IsRewardedVideoAvailable()) {
        try {
            Sdk()->ShowRewardedVideo(adIdRewardedVideo_, std::nullopt);
            return true;
        } catch (const std::exception& e) {
            Api::ErrorReporting::SendMediationException(e.what(), AD_TYPE_REWARDED_VIDEO);
        }
    }
    // Also reached when the SDK is not ready or the profile forbids rewarded videos;
    // RequestRewardedVideoLoad repeats both checks and then does nothing.
    RequestRewardedVideoLoad();
    return false;
}

bool MediationManager::IsEUConsentTaken() const {
    return services_.settings != nullptr && services_.settings->Has(EU_CONSENT_KEY);
}

// Without stored settings, or with no answer in them, this returns true. Use IsEUConsentTaken to
// tell a given answer from that default.
bool MediationManager::EUConsent() const {
    return services_.settings == nullptr || services_.settings->GetInt(EU_CONSENT_KEY, 1) == 1;
}

void MediationManager::SetEUConsent(bool consent) {
    if (services_.settings == nullptr) {
        Log::Warning("Ads: no stored settings; the consent answer is not kept");
        return;
    }
    // A refusal is stored as 0 rather than removed, so it still counts as an answer for
    // IsEUConsentTaken while EUConsent returns false.
    services_.settings->SetInt(EU_CONSENT_KEY, consent ? 1 : 0);
}

}  // namespace Orvanta::Services
