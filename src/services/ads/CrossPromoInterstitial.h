#pragma once
// The cross-promotion interstitial: a house advert described by the game server ("ad/rewarded/backfill"),
// shown as a full-screen overlay with a headline, a picture, an action button and, after the server's
// countdown, a close button.
//
//   CrossPromoInterstitial::ShowInterstitial([](int result) { ... });  // BUTTON_YES or BUTTON_CANCEL
//
// The request goes through the request pipeline with the authorization headers; without an answer (the
// pipeline gave up), or with an answer that carries no advert, no overlay shows and the callback is never
// called. Otherwise the overlay is loaded from LAYOUT (its root "CrossPromoInterstitial-Canvas", no
// parent) and initialised with the answer. The picture comes through the asset cache: the landscape one
// when the display is wider than high, else the portrait one. The action button opens the advert's
// address through the URL opener (external targets only; the opener refuses anything but http(s),
// mailto and market addresses) and reports BUTTON_YES; the close button reports BUTTON_CANCEL. Either
// way the overlay is destroyed right after its callback.
//
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "server/Responses.h"

namespace Orvanta::Platform {
class UrlOpener;
}

namespace Orvanta::Services {

class CrossPromoInterstitial : public Engine::Cloneable<CrossPromoInterstitial> {
public:
    static constexpr int BUTTON_YES = 1;
    static constexpr int BUTTON_CANCEL = -1;
    static constexpr const char* LAYOUT = "layouts/services/cross_promo_interstitial.json";
    static constexpr const char* ROOT_NAME = "CrossPromoInterstitial-Canvas";

    enum class BackFillType { INTERNAL = 0, EXTERNAL = 1 };

    // How the overlay reaches what it needs (filled at start-up; tests plug in doubles).
    struct Hooks {
        // The authorization headers of the signed-in player. Empty: the request carries none.
        std::function<std::optional<std::map<std::string, std::string>>()> authHeaders;
        // Opens the advert's address. nullptr: the address is only logged.
        Platform::UrlOpener* urlOpener = nullptr;
    };
    static Hooks& Connections();

    // Asks the server for the house advert and shows it when it arrives.
    static void ShowInterstitial(std::function<void(int result)> onAdClosed);
    // An overlay is in the scene and its picture step has finished.
    static bool IsLoaded();

    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Image> adImage;
    Engine::Handle<Engine::Text> txtAction;
    Engine::Handle<Engine::Button> btnAction;
    Engine::Handle<Engine::Button> btnClose;
    Engine::Handle<Engine::SceneObject> timer;  // the countdown
    Engine::Handle<Engine::Text> txtTimer;

    Api::RewardedBackfillResponse::RootObject data;
    bool isLoaded = false;
    std::string adUrl;
    std::string imageUrl;
    BackFillType backfillTargetType = BackFillType::EXTERNAL;
    std::function<void(int)> OnAdClosed;
    // Game time the countdown started at; empty once it is over.
    std::optional<double> adShownAt;

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

    void Init(const Api::RewardedBackfillResponse::RootObject& backfillData,
              std::function<void(int)> onAdClosed);
    // The action button.
    void OnYesClick();
    // The close button.
    void OnNoClicked();

    // Whole seconds shown for `remaining` seconds of countdown: 5 while more than 4 remain, ... 1 in the
    // last.
    static int SecondsShown(double remaining);

protected:
    void Start() override { EnsureBound(); }
    void Update() override;
    void OnDestroy() override;

private:
    static void OnBackfillAnswer(const Api::RewardedBackfillResponse::RootObject& response, int statusCode,
                                 const std::function<void(int)>& onAdClosed);
    void EnsureBound();
    void OnImageFetched(bool success);
    void Close(int result);

    bool bound_ = false;
    bool closed_ = false;
    std::shared_ptr<Engine::Sprite> sprite_;
};

}  // namespace Orvanta::Services
