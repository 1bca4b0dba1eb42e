/*
 * Implements the three analytics roles for the desktop by turning their calls into records in an
 * AnalyticsEventLog, and spells the enums as the text those records hold. The attribution role
 * also keeps a device id in a file, so that the id can survive a restart. The log is not copyable
 * and is used by every later call, so it has to outlive these objects. The results of Append are
 * dropped, so a failed log write does not reach the callers.
 */
#include "platform/analytics/DesktopAnalytics.h"

#include <cctype>
#include <utility>

#include "json/Log.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/Device.h"

namespace Orvanta::Platform {
namespace {

constexpr const char* kAttribution = "attribution";
constexpr const char* kGame = "game";
constexpr const char* kApp = "app";

}  // namespace

// Anything but Sandbox reads as "production".
const char* AttributionEnvironmentName(AttributionEnvironment environment) {
    return environment == AttributionEnvironment::Sandbox ? "sandbox" : "production";
}

const char* AttributionLogLevelName(AttributionLogLevel level) {
    return level == AttributionLogLevel::Verbose ? "verbose" : "suppress";
}

const char* AdActionName(AdAction action) {
    switch (action) {
        case AdAction::Request:
            return "request";
        case AdAction::Loaded:
            return "loaded";
        case AdAction::Show:
            return "show";
        case AdAction::FailedShow:
            return "failed_show";
        case AdAction::Clicked:
            return "clicked";
        case AdAction::RewardReceived:
            return "reward_received";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new enumerator has no name here.
    return "unknown";
}

const char* AdTypeName(AdType type) {
    switch (type) {
        case AdType::Banner:
            return "banner";
        case AdType::Interstitial:
            return "interstitial";
        case AdType::RewardedVideo:
            return "rewarded_video";
    }
    return "unknown";
}

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "available";
        case DependencyStatus::Missing:
            return "missing";
        case DependencyStatus::Disabled:
            return "disabled";
        case DependencyStatus::Updating:
            return "updating";
        case DependencyStatus::Cancelled:
            return "cancelled";
        case DependencyStatus::Other:
            return "other";
    }
    // Unlike the advert names, an out-of-range status shares the text of a real one, Other.
    return "other";
}

// --- attribution ---

DesktopAttribution::DesktopAttribution(AnalyticsEventLog& log, DesktopAttributionOptions options)
    : log_(log), options_(std::move(options)) {}

// Puts the id beside the event file, so deleting that folder also discards the stored id.
DesktopAttributionOptions DesktopAttribution::OptionsFor(const AnalyticsEventLogOptions& logOptions) {
    return {.idFile = logOptions.folder / "attribution_id"};
}

void DesktopAttribution::Start(const AttributionConfig& config) {
    // The id comes from memory first, then the file, then a new one. A second Start on the same
    // object keeps its id and does not read the file again. An empty idFile means the id is
    // neither read nor stored.
    if (!deviceId_ && !options_.idFile.empty()) {
        FileStatus status;
        std::optional<std::string> stored = ReadWholeFile(options_.idFile, &status);
        if (stored && Device::IsIdentifier(*stored)) {  // only a stored id of the right shape is taken back
            deviceId_ = *stored;
        }
    }
    if (!deviceId_) {
        deviceId_ = Device::NewIdentifier();
        if (!options_.idFile.empty()) {
            std::error_code ec;
            // Needed on a first run, when Start can come before the log has created the folder in
            // its own Prepare.
            std::filesystem::create_directories(options_.idFile.parent_path(), ec);
            if (!WriteFileAtomically(options_.idFile, *deviceId_).Ok()) {
                Log::Warning("Attribution: the device id could not be stored; a new one serves for this run");
            }
        }
    }
    // Logged after the id is settled, because deviceId_ is dereferenced here. The app token is
    // left out of the line, and the deferred link handler is not called.
    log_.Append({.sdk = kAttribution,
                 .kind = "start",
                 .parameters = {{"environment", AttributionEnvironmentName(config.environment)},
                                {"logLevel", AttributionLogLevelName(config.logLevel)},
                                {"deviceId", *deviceId_}}});
}

void DesktopAttribution::TrackEvent(const AttributionEvent& event) {
    // The token becomes the line's name, and the callback parameters keep their order.
    log_.Append(
        {.sdk = kAttribution, .kind = "event", .name = event.token, .parameters = event.callbackParameters});
}

// --- game analytics ---

void DesktopGameAnalytics::Initialize() {
    log_.Append({.sdk = kGame, .kind = "initialize"});
}

void DesktopGameAnalytics::DesignEvent(std::string_view eventName, std::optional<double> value) {
    log_.Append({.sdk = kGame, .kind = "design", .name = std::string(eventName), .value = value});
}

void DesktopGameAnalytics::AdEvent(AdAction action, AdType type, std::string_view sdkName,
                                   std::string_view placement) {
    // The line has no name or value; all four facts go in as parameters, in this order.
    log_.Append({.sdk = kGame,
                 .kind = "ad",
                 .parameters = {{"action", AdActionName(action)},
                                {"adType", AdTypeName(type)},
                                {"sdkName", std::string(sdkName)},
                                {"placement", std::string(placement)}}});
}

// --- app analytics ---

void DesktopAppAnalytics::CheckAndFixDependencies(DependencyAnswer answer) {
    log_.Append(
        {.sdk = kApp, .kind = "dependencies", .name = DependencyStatusName(DependencyStatus::Available)});
    // The answer runs inside this call, on the caller's thread and after the log line, so the
    // caller must be ready for it before the check returns. An empty answer is accepted.
    if (answer) {
        answer(DependencyStatus::Available);
    }
}

void DesktopAppAnalytics::LogEvent(std::string_view eventName) {
    log_.Append({.sdk = kApp, .kind = "event", .name = std::string(eventName)});
}

}  // namespace Orvanta::Platform
