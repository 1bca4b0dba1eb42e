#pragma once
// The three analytics SDK roles the client talks to, written from what the analytics manager needs:
//   AttributionSdk    install attribution, deferred deep links and tokenised events
//   GameAnalyticsSdk  design events (a name and an optional value) and advert events
//   AppAnalyticsSdk   named events, once its dependency check has answered "available"
//
// Desktop implementations (DesktopAnalytics.h) append every call to the data folder's analytics file; the
// scriptable doubles (AnalyticsDoubles.h) serve the tests. Everything is called on the main thread; the one
// exception is the answer of AppAnalyticsSdk::CheckAndFixDependencies, which may arrive on any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvanta::Platform {

// --- attribution ---

enum class AttributionEnvironment { Production, Sandbox };
enum class AttributionLogLevel { Verbose, Suppress };

const char* AttributionEnvironmentName(AttributionEnvironment environment);  // "production", "sandbox"
const char* AttributionLogLevelName(AttributionLogLevel level);              // "verbose", "suppress"

// Receives the address of a deferred deep link (main thread).
using DeferredDeeplinkHandler = std::function<void(const std::string& deeplinkUrl)>;

struct AttributionConfig {
    std::string appToken;
    AttributionEnvironment environment = AttributionEnvironment::Production;
    AttributionLogLevel logLevel = AttributionLogLevel::Suppress;
    // Whether the SDK itself opens a deferred deep link after handing it to the handler.
    bool launchDeferredDeeplink = true;
    DeferredDeeplinkHandler deferredDeeplink;  // may be empty
};

struct AttributionEvent {
    std::string token;
    // Callback parameters in the order they were added.
    std::vector<std::pair<std::string, std::string>> callbackParameters;
};

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;
    // Configures and starts the SDK. The deferred deep-link handler may run later, or never.
    virtual void Start(const AttributionConfig& config) = 0;
    // The SDK's identifier of this device; nullopt until the SDK knows it.
    virtual std::optional<std::string> DeviceId() const = 0;
    virtual void TrackEvent(const AttributionEvent& event) = 0;
};

// --- game analytics ---

enum class AdAction { Request, Loaded, Show, FailedShow, Clicked, RewardReceived };
enum class AdType { Banner, Interstitial, RewardedVideo };

const char* AdActionName(AdAction action);  // "request", "loaded", "show", "failed_show", ...
const char* AdTypeName(AdType type);        // "banner", "interstitial", "rewarded_video"

class GameAnalyticsSdk {
public:
    virtual ~GameAnalyticsSdk() = default;
    virtual void Initialize() = 0;
    // A design event named `eventName`; without a value when `value` is nullopt.
    virtual void DesignEvent(std::string_view eventName, std::optional<double> value) = 0;
    virtual void AdEvent(AdAction action, AdType type, std::string_view sdkName,
                         std::string_view placement) = 0;
};

// --- app analytics ---

enum class DependencyStatus {
    Available,
    Missing,    // a component the SDK needs is not installed
    Disabled,   // it is installed but switched off
    Updating,   // it is being updated
    Cancelled,  // the check was cancelled before it finished
    Other,      // the check failed for another reason
};

const char* DependencyStatusName(DependencyStatus status);  // "available", "missing", ...

// May run on any thread, at most once per check, and possibly never. It must only touch state that is safe
// to write from another thread.
using DependencyAnswer = std::function<void(DependencyStatus status)>;

class AppAnalyticsSdk {
public:
    virtual ~AppAnalyticsSdk() = default;
    // Checks (and where it can, fixes) what the SDK depends on and answers through `answer`.
    virtual void CheckAndFixDependencies(DependencyAnswer answer) = 0;
    // Only meaningful after an "available" answer.
    virtual void LogEvent(std::string_view eventName) = 0;
};

}  // namespace Orvanta::Platform
