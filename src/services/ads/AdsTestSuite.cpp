/*
 * Runs a test page whose buttons trigger adverts by hand and whose text shows the outcome. Open()
 * reuses a live page or loads one and binds its buttons; the handlers for banner, interstitial and
 * rewarded video ask Unavailable() first, then call MediationManager and record the result through
 * AddLine(). Cross-promotion goes straight to CrossPromoInterstitial instead. Callbacks from
 * adverts hold a handle to the page, because the page can be closed before they run. Update()
 * keeps the state line current.
 */
#include "services/ads/AdsTestSuite.h"

#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Log.h"
#include "services/ads/CrossPromoInterstitial.h"
#include "services/ads/MediationManager.h"

namespace Orvanta::Services {

using Platform::Ads::AdFormat;

AdsTestSuite* AdsTestSuite::Open() {
    for (size_t i = 0; i < Engine::World::RootCount(); ++i) {
        Engine::SceneObject* root = Engine::World::Root(i);
        // A destroyed root can still be in the list, and another object may share the name, so
        // liveness and the component are checked too.
        if (root->IsAlive() && root->Name() == ROOT_NAME) {
            if (auto* open = root->GetComponent<AdsTestSuite>()) {
                // A hidden page comes back with its log and button bindings as they were.
                root->SetActive(true);
                return open;
            }
        }
    }
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(LAYOUT);
    if (!loaded) {
        Log::Error("Ads test suite: the page did not load: {}", loaded.error);
        return nullptr;
    }
    auto* suite = loaded.root->GetComponent<AdsTestSuite>();
    if (suite == nullptr) {
        Log::Error("Ads test suite: {} has no AdsTestSuite at its root", LAYOUT);
        // The layout has already been instantiated at this point and would otherwise stay in the
        // world.
        Engine::World::Destroy(loaded.root);
        return nullptr;
    }
    suite->EnsureBound();
    suite->AddLine("Ready");
    return suite;
}

// Copies the references only. The bound flag, log lines and listener ids are left out: a clone has
// to bind its own buttons, and copied ids would let it remove listeners that belong to the source
// page.
AdsTestSuite::AdsTestSuite(const AdsTestSuite& other)
    : Engine::Cloneable<AdsTestSuite>(other),
      btnBanner(other.btnBanner),
      btnHideBanner(other.btnHideBanner),
      btnInterstitial(other.btnInterstitial),
      btnRewarded(other.btnRewarded),
      btnCrossPromo(other.btnCrossPromo),
      btnClose(other.btnClose),
      txtState(other.txtState),
      txtStatus(other.txtStatus) {}

void AdsTestSuite::VisitReferences(Engine::ReferenceVisitor& visit) {
    visit(btnBanner);
    visit(btnHideBanner);
    visit(btnInterstitial);
    visit(btnRewarded);
    visit(btnCrossPromo);
    visit(btnClose);
    visit(txtState);
    visit(txtStatus);
}

void AdsTestSuite::EnsureBound() {
    // A second pass would add a second listener to each button, and one click would run its
    // handler twice.
    if (bound_) {
        return;
    }
    bound_ = true;
    const std::pair<Engine::Handle<Engine::Button>*, void (AdsTestSuite::*)()> bindings[] = {
        {&btnBanner, &AdsTestSuite::OnBannerClickEvent},
        {&btnHideBanner, &AdsTestSuite::OnHideBannerClickEvent},
        {&btnInterstitial, &AdsTestSuite::OnInterstitialClickEvent},
        {&btnRewarded, &AdsTestSuite::OnRewardedClickEvent},
        {&btnCrossPromo, &AdsTestSuite::OnCrossPromoClickEvent},
        {&btnClose, &AdsTestSuite::OnCloseClickEvent},
    };
    for (const auto& [button, handler] : bindings) {
        // A button the layout does not provide is skipped, and the others still work.
        if (Engine::Button* b = button->Get()) {
            // The init-capture copies the member pointer, since C++17 does not allow a structured
            // binding to be captured by name.
            b->onClick.AddListener([this, handler = handler] { (this->*handler)(); });
        }
    }
}

void AdsTestSuite::AddLine(std::string line) {
    // Must come before the move below, which leaves the line's content unspecified.
    Log::Info("Ads test suite: {}", line);
    lines_.push_back(std::move(line));
    if (lines_.size() > MAX_LINES) {
        // Drops the oldest lines and keeps the last MAX_LINES; one line over the limit erases
        // exactly one.
        lines_.erase(lines_.begin(), lines_.end() - static_cast<std::ptrdiff_t>(MAX_LINES));
    }
    if (Engine::Text* status = txtStatus.Get()) {
        std::string text;
        // Newest first: "Ready" followed by "Banner shown" is displayed as "Banner shown\nReady".
        for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
            text.append(text.empty() ? "" : "\n").append(*it);
        }
        status->SetText(std::move(text));
    }
}

// Returns the reason why a format cannot be tried, or an empty string when it can. The first
// failing check wins, so a missing SDK is reported before a format that is off.
std::string AdsTestSuite::Unavailable(AdFormat format) {
    MediationManager& manager = MediationManager::Instance();
    if (!manager.HasSdk()) {
        return "no ads SDK";
    }
    if (!manager.IsSdkInitialized()) {
        return "the SDK is not initialised";
    }
    if (!manager.IsEnabled(format)) {
        return "off for this player";
    }
    return {};
}

std::string AdsTestSuite::DescribeState() {
    MediationManager& manager = MediationManager::Instance();
    if (!manager.HasSdk()) {
        return "SDK: none";
    }
    if (!manager.IsSdkInitialized()) {
        return "SDK: not initialised";
    }
    auto state = [&manager](AdFormat format, bool ready) -> const char* {
        if (!manager.IsEnabled(format)) {
            return "off";
        }
        return ready ? "ready" : "not ready";
    };
    // Gives, for example, "SDK: initialised · Interstitial: ready · Rewarded video: off · Banner:
    // on". A disabled format reads "off" whether or not an advert is loaded, and the banner has no
    // ready state.
    return std::string("SDK: initialised \u00B7 Interstitial: ") +
           state(AdFormat::Interstitial, manager.IsInterstitialLoaded()) +
           " \u00B7 Rewarded video: " + state(AdFormat::Rewarded, manager.IsRewardedVideoAvailable()) +
           " \u00B7 Banner: " + (manager.IsEnabled(AdFormat::Banner) ? "on" : "off");
}

void AdsTestSuite::Update() {
    if (Engine::Text* state = txtState.Get()) {
        std::string text = DescribeState();
        // The text element is written only when the state has changed.
        if (text != state->GetText()) {
            state->SetText(std::move(text));
        }
    }
}

void AdsTestSuite::OnBannerClickEvent() {
    if (std::string why = Unavailable(AdFormat::Banner); !why.empty()) {
        AddLine("Banner not available: " + why);
        return;
    }
    MediationManager::Instance().ShowBanner();
    AddLine("Banner shown");
}

void AdsTestSuite::OnHideBannerClickEvent() {
    if (std::string why = Unavailable(AdFormat::Banner); !why.empty()) {
        AddLine("Banner not available: " + why);
        return;
    }
    MediationManager::Instance().HideBanner();
    AddLine("Banner hidden");
}

void AdsTestSuite::OnInterstitialClickEvent() {
    if (std::string why = Unavailable(AdFormat::Interstitial); !why.empty()) {
        AddLine("Interstitial not available: " + why);
        return;
    }
    if (MediationManager::Instance().ShowInterstitial()) {
        AddLine("Interstitial shown");
    } else {
        AddLine("Interstitial not ready: loading one");
    }
}

void AdsTestSuite::OnRewardedClickEvent() {
    if (std::string why = Unavailable(AdFormat::Rewarded); !why.empty()) {
        AddLine("Rewarded video not available: " + why);
        return;
    }
    MediationManager& manager = MediationManager::Instance();
    // Listeners from an earlier click may still be registered; overwriting their ids would leave
    // no way to remove them.
    RemoveRewardedListeners();
    Engine::Handle<AdsTestSuite> self(this);
    // Both listeners are added before the video is shown, so an event raised during that call is
    // not missed. Whichever event comes first removes both, so a video that is watched and then
    // closed logs only "watched completely".
    watchedListener_ = manager.OnRewardedVideoWatchedCompletely.Add([self] {
        if (AdsTestSuite* suite = self.Get(); suite != nullptr && suite->IsAlive()) {
            suite->RemoveRewardedListeners();
            suite->AddLine("Rewarded video: watched completely");
        }
    });
    closedListener_ = manager.OnRewardedVideoClosed.Add([self] {
        if (AdsTestSuite* suite = self.Get(); suite != nullptr && suite->IsAlive()) {
            suite->RemoveRewardedListeners();
            suite->AddLine("Rewarded video: closed");
        }
    });
    if (manager.ShowRewardedVideo()) {
        AddLine("Rewarded video shown");
    } else {
        // Nothing was shown, so the listeners must not stay behind to report a video started
        // elsewhere.
        RemoveRewardedListeners();
        AddLine("Rewarded video not ready: loading one");
    }
}

void AdsTestSuite::RemoveRewardedListeners() {
    // Teardown may happen when there is no manager; then only the ids are cleared. An id of 0
    // means not registered, which makes repeated calls harmless.
    if (MediationManager* manager = MediationManager::Existing()) {
        if (watchedListener_ != 0) {
            manager->OnRewardedVideoWatchedCompletely.Remove(watchedListener_);
        }
        if (closedListener_ != 0) {
            manager->OnRewardedVideoClosed.Remove(closedListener_);
        }
    }
    watchedListener_ = 0;
    closedListener_ = 0;
}

void AdsTestSuite::OnCrossPromoClickEvent() {
    AddLine("Cross-promotion: asking the server");
    Engine::Handle<AdsTestSuite> self(this);
    CrossPromoInterstitial::ShowInterstitial([self](int result) {
        if (AdsTestSuite* suite = self.Get(); suite != nullptr && suite->IsAlive()) {
            // Any result other than BUTTON_YES is logged as closed.
            suite->AddLine(result == CrossPromoInterstitial::BUTTON_YES ? "Cross-promotion: action"
                                                                        : "Cross-promotion: closed");
        }
    });
}

void AdsTestSuite::OnCloseClickEvent() {
    RemoveRewardedListeners();
    Engine::World::Destroy(&GetSceneObject());
}

void AdsTestSuite::OnDestroy() {
    // Covers a page destroyed by other means than its close button; after a normal close the ids
    // are already 0 and this does nothing.
    RemoveRewardedListeners();
}

}  // namespace Orvanta::Services
