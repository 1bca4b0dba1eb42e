/*
 * Fetches a house advert from the server, builds its overlay and runs it until one of the two
 * buttons closes it. Control goes from ShowInterstitial through OnBackfillAnswer to Init, which
 * fills the widgets and asks the asset cache for the picture; OnImageFetched then ends the
 * loading. Meanwhile Update counts down on the game clock and finally swaps the countdown for the
 * close button. Both buttons end in Close, which reports the result and destroys the scene object.
 */
#include "services/ads/CrossPromoInterstitial.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "content/AssetCache.h"
#include "content/Utils.h"
#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Canvas.h"
#include "json/Log.h"
#include "platform/UrlOpener.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"

namespace Orvanta::Services {

using Api::RewardedBackfillResponse::Payload;
using Api::RewardedBackfillResponse::RootObject;

// One set of hooks, made on the first call and shared by all overlays. It is handed out by
// reference, so a change counts from the next use.
CrossPromoInterstitial::Hooks& CrossPromoInterstitial::Connections() {
    static Hooks hooks;
    return hooks;
}

void CrossPromoInterstitial::ShowInterstitial(std::function<void(int result)> onAdClosed) {
    const Hooks& hooks = Connections();
    Api::CSRequestHelper request{.Uri = Api::RestApi::GetAPI_RewardedBackFill(), .Method = "GET"};
    if (hooks.authHeaders) {
        request.Headers = hooks.authHeaders();
    }
    Api::ClientServerManager::Instance().SendServerCall<RootObject>(
        std::move(request), [done = std::move(onAdClosed)](const RootObject& response, int statusCode) {
            OnBackfillAnswer(response, statusCode, done);
        });
}

// The callback also stays uncalled when the layout does not load or lacks the component at its
// root; only an overlay that reached Init can report a result.
void CrossPromoInterstitial::OnBackfillAnswer(const RootObject& response, int statusCode,
                                              const std::function<void(int)>& onAdClosed) {
    // An answer without an advert is treated as no answer: nothing to show, nothing to report.
    if (statusCode != 200 || !response.payload) {
        Log::Warning("Cross-promotion: no advert in the answer (status {})", statusCode);
        return;
    }
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(LAYOUT);
    if (!loaded) {
        Log::Error("Cross-promotion: the overlay did not load: {}", loaded.error);
        return;
    }
    auto* overlay = loaded.root->GetComponent<CrossPromoInterstitial>();
    if (overlay == nullptr) {
        Log::Error("Cross-promotion: {} has no CrossPromoInterstitial at its root", LAYOUT);
        // The layout has been built by now, so it has to be destroyed here or it would stay behind
        // with nothing to close it.
        Engine::World::Destroy(loaded.root);
        return;
    }
    overlay->Init(response, onAdClosed);
}

// Searches the children of every root, inactive ones included. The flag it looks for is also set
// when the picture is missing or failed, so true means that loading is over, not that a picture
// shows.
bool CrossPromoInterstitial::IsLoaded() {
    for (size_t i = 0; i < Engine::World::RootCount(); ++i) {
        for (CrossPromoInterstitial* overlay :
             Engine::World::Root(i)->GetComponentsInChildren<CrossPromoInterstitial>(
                 Engine::Inactive::Include)) {
            if (overlay->IsAlive() && overlay->isLoaded) {
                return true;
            }
        }
    }
    return false;
}

void CrossPromoInterstitial::VisitReferences(Engine::ReferenceVisitor& visit) {
    visit(txtTitle);
    visit(adImage);
    visit(txtAction);
    visit(btnAction);
    visit(btnClose);
    visit(timer);
    visit(txtTimer);
}

// Both Start and Init come through here, in either order. Without the guard each button would get
// two listeners.
void CrossPromoInterstitial::EnsureBound() {
    if (bound_) {
        return;
    }
    bound_ = true;
    if (Engine::Button* action = btnAction.Get()) {
        action->onClick.AddListener([this] { OnYesClick(); });
    }
    if (Engine::Button* close = btnClose.Get()) {
        close->onClick.AddListener([this] { OnNoClicked(); });
    }
}

// For example, 4.2 gives 5, and 4.0000005 gives 4 where a plain ceiling would give 5. Zero gives
// 0.
int CrossPromoInterstitial::SecondsShown(double remaining) {
    // A hair below a whole second counts as that second (the fixed-step clock sums sixtieths).
    return static_cast<int>(std::ceil(remaining - 1e-6));
}

void CrossPromoInterstitial::Init(const RootObject& backfillData, std::function<void(int)> onAdClosed) {
    EnsureBound();
    data = backfillData;
    OnAdClosed = std::move(onAdClosed);
    const Payload payload = data.payload.value_or(Payload{});

    if (Engine::Text* action = txtAction.Get()) {
        action->SetText(payload.button ? payload.button->text.value_or("") : "");
        action->SetColor(Helpers::Utils::GetColor(payload.button ? payload.button->color : std::nullopt));
    }
    // Only a target whose type is exactly "internal" counts as internal; another type, or no
    // target, makes it external.
    backfillTargetType = payload.target && payload.target->type == "internal" ? BackFillType::INTERNAL
                                                                              : BackFillType::EXTERNAL;
    const std::optional<Api::RewardedBackfillResponse::Url> url =
        payload.target ? payload.target->url : std::nullopt;
    // The adjust address comes first; the android one is used when adjust is missing or empty.
    // With neither, adUrl stays empty and the action button opens nothing.
    adUrl = url ? url->adjust.value_or("") : "";
    if (adUrl.empty() && url) {
        adUrl = url->android.value_or("");
    }
    // The orientation is read once, here; a square display counts as portrait.
    const bool landscape = Engine::Screen::Width() > Engine::Screen::Height();
    if (payload.media) {
        imageUrl = (landscape ? payload.media->landscape : payload.media->portrait).value_or("");
    }
    if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(payload.title.value_or(""));
    }

    // Starts the countdown: Update does nothing while this is empty.
    adShownAt = Engine::World::GetClock().Time();
    if (Engine::SceneObject* countdown = timer.Get()) {
        countdown->SetActive(true);
    }
    if (Engine::Text* seconds = txtTimer.Get()) {
        // A negative timer from the server is shown as 0.
        seconds->SetText(std::to_string(std::max(SecondsShown(payload.timer), 0)));
    }
    if (Engine::Button* close = btnClose.Get()) {
        close->GetSceneObject().SetActive(false);
    }

    if (imageUrl.empty()) {
        Log::Warning("Cross-promotion: the advert has no {} picture", landscape ? "landscape" : "portrait");
        // Having no picture still finishes the loading, otherwise IsLoaded would stay false for
        // this overlay.
        isLoaded = true;
        return;
    }
    // The overlay may be destroyed before the picture arrives, so the callback holds a handle and
    // checks it instead of capturing this.
    Engine::Handle<CrossPromoInterstitial> self(this);
    Helpers::AssetCache::Instance().EnqueueOneResAndWait(
        imageUrl, imageUrl,
        [self](bool success) {
            if (CrossPromoInterstitial* overlay = self.Get(); overlay != nullptr && overlay->IsAlive()) {
                overlay->OnImageFetched(success);
            }
        },
        Helpers::EXPIRATION_DEFAULT, "M");
}

void CrossPromoInterstitial::OnImageFetched(bool success) {
    try {
        Engine::Image* image = adImage.Get();
        if (success && image != nullptr && image->GetSceneObject().ActiveInHierarchy()) {
            Helpers::AssetCache& cache = Helpers::AssetCache::Instance();
            if (sprite_) {
                cache.RemoveFromMemory(sprite_);
            }
            // The sprite is kept so that a later fetch or OnDestroy can take it out of the cache's
            // memory.
            sprite_ = cache.LoadSpriteIntoImage(image, imageUrl, nullptr, true);
        }
    } catch (const std::exception& e) {
        Log::Warning("Cross-promotion: the picture cannot be shown: {}", e.what());
    }
    // Reached after success, failure and a caught exception alike, since the overlay is usable
    // without its picture.
    isLoaded = true;
}

void CrossPromoInterstitial::Update() {
    Engine::SceneObject* countdown = timer.Get();
    if (!adShownAt || countdown == nullptr || !countdown->ActiveSelf()) {
        return;
    }
    // A timer of 5 started at 10 ends at 15: at 12.5 the text reads 3, and from 15 on the
    // countdown is hidden and the close button appears. Clearing adShownAt makes that switch
    // happen once.
    const double end = *adShownAt + (data.payload ? data.payload->timer : 0);
    const double now = Engine::World::GetClock().Time();
    if (now < end) {
        if (Engine::Text* seconds = txtTimer.Get()) {
            seconds->SetText(std::to_string(SecondsShown(end - now)));
        }
        return;
    }
    adShownAt.reset();
    countdown->SetActive(false);
    if (Engine::Button* close = btnClose.Get()) {
        close->GetSceneObject().SetActive(true);
    }
}

void CrossPromoInterstitial::OnYesClick() {
    if (closed_) {
        return;
    }
    // An internal target opens nothing here; the caller learns of the click through BUTTON_YES.
    if (backfillTargetType == BackFillType::EXTERNAL) {
        if (Platform::UrlOpener* opener = Connections().urlOpener; opener != nullptr && !adUrl.empty()) {
            opener->Open(adUrl);
        } else {
            Log::Warning("Cross-promotion: nothing opens \"{}\"", adUrl);
        }
    }
    Close(BUTTON_YES);
}

void CrossPromoInterstitial::OnNoClicked() {
    if (closed_) {
        return;
    }
    Close(BUTTON_CANCEL);
}

void CrossPromoInterstitial::Close(int result) {
    // Set before the callback runs, so a click handled during it cannot report a second result.
    closed_ = true;
    // A copy, so the function being run stays intact even if the callback replaces OnAdClosed. An
    // exception from it is caught so that the overlay is still destroyed.
    const std::function<void(int)> callback = OnAdClosed;
    if (callback) {
        try {
            callback(result);
        } catch (const std::exception& e) {
            Log::Error("Cross-promotion: the closing callback failed: {}", e.what());
        }
    }
    Engine::World::Destroy(&GetSceneObject());
}

void CrossPromoInterstitial::OnDestroy() {
    if (sprite_) {
        // The cache may already be gone at this point; then only the overlay's own reference is
        // dropped.
        if (Helpers::AssetCache* cache = Helpers::AssetCache::Existing()) {
            cache->RemoveFromMemory(sprite_);
        }
        sprite_.reset();
    }
}

}  // namespace Orvanta::Services
