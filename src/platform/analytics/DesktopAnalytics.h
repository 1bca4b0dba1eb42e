#pragma once
// The analytics SDK roles on a desktop: there is no analytics service to send to, so every call becomes one
// line of the analytics event log (AnalyticsEventLog.h), where a developer can follow what the game tracks.
//
// Lifetime: each role borrows the log, which must outlive it. Main thread only.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/analytics/AnalyticsEventLog.h"
#include "platform/analytics/AnalyticsSdk.h"

namespace Orvanta::Platform {

struct DesktopAttributionOptions {
    // Where the attribution device id is kept between runs (written atomically). Empty: a fresh id each run.
    std::filesystem::path idFile;
};

// Logs the start (environment, log level; never the app token) and every event with its callback
// parameters. The device id is a random UUID, known from Start on. A desktop install has no attribution, so
// the deferred deep-link handler is never called; links given on the command line go to the analytics
// manager directly.
class DesktopAttribution final : public AttributionSdk {
public:
    DesktopAttribution(AnalyticsEventLog& log, DesktopAttributionOptions options = {});
    // The id file of the data folder's analytics folder.
    static DesktopAttributionOptions OptionsFor(const AnalyticsEventLogOptions& logOptions);

    void Start(const AttributionConfig& config) override;
    std::optional<std::string> DeviceId() const override { return deviceId_; }
    void TrackEvent(const AttributionEvent& event) override;

private:
    AnalyticsEventLog& log_;
    DesktopAttributionOptions options_;
    std::optional<std::string> deviceId_;
};

class DesktopGameAnalytics final : public GameAnalyticsSdk {
public:
    explicit DesktopGameAnalytics(AnalyticsEventLog& log) : log_(log) {}

    void Initialize() override;
    void DesignEvent(std::string_view eventName, std::optional<double> value) override;
    void AdEvent(AdAction action, AdType type, std::string_view sdkName, std::string_view placement) override;

private:
    AnalyticsEventLog& log_;
};

// Nothing to check on a desktop: the dependency check answers "available" at once, inside the call.
class DesktopAppAnalytics final : public AppAnalyticsSdk {
public:
    explicit DesktopAppAnalytics(AnalyticsEventLog& log) : log_(log) {}

    void CheckAndFixDependencies(DependencyAnswer answer) override;
    void LogEvent(std::string_view eventName) override;

private:
    AnalyticsEventLog& log_;
};

}  // namespace Orvanta::Platform
