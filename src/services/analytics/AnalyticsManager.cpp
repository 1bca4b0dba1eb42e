/*
 * Forwards tracking calls to three borrowed SDK roles, testing each pointer where it is used, so
 * one missing role leaves the others working. Init must run after Setup, because it starts only
 * the roles present at that moment. The app-analytics answer travels through the shared state: a
 * success sets the flag that TrackAppEvent tests, a failure leaves a status that the next Update
 * takes and logs. Deep links, from the SDK or passed in by hand, end in the same parser, which
 * writes the two public result fields.
 */
#include "services/analytics/AnalyticsManager.h"

#include <limits>
#include <optional>
#include <utility>

#include "app/Config.h"
#include "engine/Singleton.h"
#include "json/Json.h"
#include "json/Log.h"

namespace Orvanta::Services {
namespace {

// The whole text as a decimal integer (surrounding blanks and a sign allowed), else 0.
int ReadDecimal(std::string_view text) {
    // The parser yields 64 bits, so the range is tested before the narrowing cast: "3000000000"
    // fits int64_t but not int and gives 0.
    const std::optional<int64_t> value = Json::ParseWholeNumber(text);
    return value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max()
               ? static_cast<int>(*value)
               : 0;
}

}  // namespace

AnalyticsManager& AnalyticsManager::Instance() {
    return Engine::Singleton<AnalyticsManager>::Instance();
}
AnalyticsManager* AnalyticsManager::Existing() {
    return Engine::Singleton<AnalyticsManager>::Existing();
}

void AnalyticsManager::Init() {
    const bool devMode = Config::IS_DEV_MODE();
    if (services_.attribution != nullptr) {
        Platform::AttributionConfig config;
        config.appToken = Config::GetString("attribution_appKey");
        config.environment = devMode ? Platform::AttributionEnvironment::Sandbox
                                     : Platform::AttributionEnvironment::Production;
        config.logLevel =
            devMode ? Platform::AttributionLogLevel::Verbose : Platform::AttributionLogLevel::Suppress;
        config.launchDeferredDeeplink = true;
        // The SDK may answer after the manager is gone (World::Reset): reach it through its handle.
        config.deferredDeeplink = [self = Engine::Handle<AnalyticsManager>(this)](const std::string& url) {
            if (AnalyticsManager* manager = self.Get()) {
                manager->DeferredDeeplinkCallback(url);
            }
        };
        services_.attribution->Start(config);
    } else {
        Log::Warning("AnalyticsManager: no attribution SDK; attribution is off");
    }

    if (services_.gameAnalytics != nullptr) {
        services_.gameAnalytics->Initialize();
    } else {
        Log::Warning("AnalyticsManager: no game-analytics SDK; design and ad events are off");
    }

    if (services_.appAnalytics != nullptr) {
        // Possibly on another thread: only the shared atomics are touched here.
        services_.appAnalytics->CheckAndFixDependencies([state = state_](Platform::DependencyStatus status) {
            if (status == Platform::DependencyStatus::Available) {
                state->isAppAnalyticsInit.store(true);
            } else {
                state->failedStatus.store(static_cast<int>(status));
            }
        });
    } else {
        Log::Warning("AnalyticsManager: no app-analytics SDK; app events are off");
    }
}

void AnalyticsManager::Update() {
    // One atomic exchange both takes the status and resets it to -1, so a failure is logged once.
    // With a separate load and store, a status written by the other thread between the two would
    // be lost.
    const int failed = state_->failedStatus.exchange(-1);
    if (failed >= 0) {
        Log::Error("Could not resolve all app-analytics dependencies: {}",
                   Platform::DependencyStatusName(static_cast<Platform::DependencyStatus>(failed)));
    }
}

std::optional<std::string> AnalyticsManager::GetAttributionID() const {
    if (services_.attribution == nullptr) {
        return std::nullopt;
    }
    return services_.attribution->DeviceId();
}

void AnalyticsManager::TrackAttributionEvent(std::string_view eventToken, std::string_view key1,
                                             std::string_view val1, std::string_view key2,
                                             std::string_view val2) {
    if (services_.attribution == nullptr) {
        Log::Info("AnalyticsManager: attribution event {} not sent (no SDK)", eventToken);
        return;
    }
    Platform::AttributionEvent event;
    event.token = std::string(eventToken);
    // Only the key decides: a key with an empty value is still sent, and the second pair does not
    // depend on the first being present.
    if (!key1.empty()) {
        event.callbackParameters.emplace_back(key1, val1);
    }
    if (!key2.empty()) {
        event.callbackParameters.emplace_back(key2, val2);
    }
    services_.attribution->TrackEvent(event);
}

void AnalyticsManager::TrackDesignEvent(std::string_view eventName, float eventValue) {
    if (services_.gameAnalytics == nullptr) {
        Log::Info("AnalyticsManager: design event {} not sent (no SDK)", eventName);
        return;
    }
    // An unset optional tells the SDK that there is no value. Negative values differ from 0 and
    // are passed on.
    std::optional<double> value;
    if (eventValue != 0.0F) {
        value = eventValue;
    }
    services_.gameAnalytics->DesignEvent(eventName, value);
}

void AnalyticsManager::TrackAdEvent(Platform::AdAction adStatus, Platform::AdType adType) {
    if (services_.gameAnalytics == nullptr) {
        Log::Info("AnalyticsManager: ad event not sent (no SDK)");
        return;
    }
    services_.gameAnalytics->AdEvent(adStatus, adType, "", "");
}

void AnalyticsManager::TrackAppEvent(std::string_view eventName) {
    // An event that comes before the dependency answer is dropped, not queued. The pointer is
    // tested as well because Setup can replace the services after the flag was set.
    if (!IsAppAnalyticsInit() || services_.appAnalytics == nullptr) {
        return;
    }
    services_.appAnalytics->LogEvent(eventName);
}

void AnalyticsManager::DeferredDeeplinkCallback(std::string_view deeplinkURL) {
    Log::Info("Deeplink URL: {}", deeplinkURL);
    std::string_view marker;
    // "event" is tested first, so an address holding both words counts as an event. The keyword is
    // stored before the marker is searched for, so it can change while `id` keeps its earlier
    // number.
    if (deeplinkURL.find("event") != std::string_view::npos) {
        keyword = "event";
        marker = "event_";
    } else if (deeplinkURL.find("match") != std::string_view::npos) {
        keyword = "match";
        marker = "match_";
    } else {
        return;
    }
    const size_t at = deeplinkURL.rfind(marker);
    if (at == std::string_view::npos) {
        return;
    }
    std::string_view rest = deeplinkURL.substr(at + marker.size());
    rest = rest.substr(0, rest.find('?'));
    const int number = ReadDecimal(rest);
    Log::Info("Deeplink {} id: {}", keyword, number);
    id = number;
}

}  // namespace Orvanta::Services
