#pragma once
// Starts the three analytics SDKs and forwards the events the server asks for (tracking callbacks) to them:
// the attribution SDK (install attribution, deferred deep links, tokenised events), the game-analytics SDK
// (design and advert events) and the app-analytics SDK (named events). Nothing else talks to these SDKs.
//
// The application hands the SDK roles over once with Setup (the desktop ones, or doubles in tests); every
// pointer may be null, and a call for a missing role is only logged. The roles are borrowed and must outlive
// the manager.
//
// One manager, created on first use as the persistent object "_AnalyticsManager". Main thread only, except
// the app-analytics dependency answer, which may arrive on any thread and only writes atomics; a status
// other than "available" is logged by the next Update on the main thread.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "platform/analytics/AnalyticsSdk.h"

namespace Orvanta::Services {

struct AnalyticsServices {
    Platform::AttributionSdk* attribution = nullptr;
    Platform::GameAnalyticsSdk* gameAnalytics = nullptr;
    Platform::AppAnalyticsSdk* appAnalytics = nullptr;
};

class AnalyticsManager final : public Engine::Cloneable<AnalyticsManager> {
public:
    static AnalyticsManager& Instance();
    static AnalyticsManager* Existing();

    void Setup(AnalyticsServices services) { services_ = services; }
    const AnalyticsServices& Services() const { return services_; }

    // Starts the attribution SDK ("attribution_appKey"; the sandbox with verbose logging when IS_DEV_MODE,
    // else production with logging suppressed; deferred links to DeferredDeeplinkCallback), initialises the
    // game-analytics SDK and asks the app-analytics SDK to check its dependencies.
    void Init();

    // The attribution SDK's device id; nullopt until it knows one.
    std::optional<std::string> GetAttributionID() const;

    // An attribution event; each non-empty key adds a callback parameter with its value.
    void TrackAttributionEvent(std::string_view eventToken, std::string_view key1 = {},
                               std::string_view val1 = {}, std::string_view key2 = {},
                               std::string_view val2 = {});
    // A design event; a value of 0 is sent as an event without value.
    void TrackDesignEvent(std::string_view eventName, float eventValue = 0);
    // An advert event, with empty SDK and placement names.
    void TrackAdEvent(Platform::AdAction adStatus, Platform::AdType adType);
    // Logged with the app-analytics SDK once its dependencies are known to be available; before (or after a
    // failed check) nothing is sent.
    void TrackAppEvent(std::string_view eventName);

    // The same as the deferred handler: a link that arrived another way (the command line).
    void ProcessDeeplink(std::string_view deeplinkURL) { DeferredDeeplinkCallback(deeplinkURL); }
    // Logs "Deeplink URL: " + the address. An address containing "event" sets `keyword` to "event" and reads
    // the number after the last "event_" (else "match" and "match_"; else nothing), up to the first "?":
    // the number (0 when the text is not one) goes to `id`. Without the marker `id` stays as it was.
    void DeferredDeeplinkCallback(std::string_view deeplinkURL);

    bool IsAppAnalyticsInit() const { return state_->isAppAnalyticsInit.load(); }

    // The kind ("event" or "match") and number of the last deferred deep link.
    std::string keyword;
    int id = 0;

protected:
    void Update() override;

private:
    // Shared with the dependency answer, which may outlive the manager and run on another thread.
    struct DependencyState {
        std::atomic<bool> isAppAnalyticsInit{false};
        std::atomic<int> failedStatus{-1};  // a DependencyStatus not yet logged, -1: none
    };

    AnalyticsServices services_;
    std::shared_ptr<DependencyState> state_ = std::make_shared<DependencyState>();
};

}  // namespace Orvanta::Services
