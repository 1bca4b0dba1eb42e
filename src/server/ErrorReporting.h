#pragma once
// Plain-text error reports to the game server's reporting endpoint ("logs/track/critical"), each with a
// fixed trailer naming the application, the device and the player. Reports are fire-and-forget: they
// bypass the request pipeline (no re-sends, no notice), their answer is ignored, and they are not echoed
// to the device log. The bearer token never appears in a report: the "User Token: " line carries its
// fingerprint (TokenTag).
//
// Install() connects the reporter to the HTTP client and the facts it reports; until then reports are
// dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/Http.h"
#include "server/CSRequestHelper.h"

namespace Orvanta {
struct UserProfile;
}
namespace Orvanta::Platform {
class QuitRequest;
}

namespace Orvanta::Api {

// The yes/no dialog of the low-disk check (the common dialogs implement it). `onAnswer` gets the button
// result: 1 for yes.
class DiskSpaceDialog {
public:
    virtual ~DiskSpaceDialog() = default;
    virtual void AskYesNo(const std::string& titleKey, const std::string& textKey,
                          std::function<void(int result)> onAnswer) = 0;
};

struct ErrorReportingServices {
    Platform::Http::Client* http = nullptr;  // nullptr: reports are built but not sent
    std::string appVersion;
    std::string deviceModel;
    std::string osVersion;
    // The current player, or nullptr before the first log-in.
    std::function<const UserProfile*()> currentUser;
    // Free space of the external storage in megabytes; nullopt when unknown.
    std::function<std::optional<int64_t>()> freeSpaceMb;
    DiskSpaceDialog* diskDialog = nullptr;
    Platform::QuitRequest* quit = nullptr;
    // Every report text, as sent (tests, the automation driver).
    std::function<void(const std::string& text)> onReport;
};

class ErrorReporting {
public:
    static constexpr std::string_view NEW_LINE = "\n";
    static constexpr int64_t LOW_DISK_MB = 9;

    ErrorReporting() = delete;

    static void Install(ErrorReportingServices services);
    static void Uninstall();

    // The full report text: `msg` and the trailer.
    static std::string BuildReport(std::string_view msg);

    static void Send(std::string_view msg);
    // About a pipeline request; `response` is nullptr when no answer arrived.
    static void Send(const CSRequestHelper& request, const Platform::Http::Response* response,
                     std::string_view errorType);
    static void Send(const CSRequestHelper& request, int64_t statusCode, std::string_view errorType,
                     const std::optional<std::string>& stringData);
    static void SendAssetCacheError(std::string_view errorType,
                                    const std::optional<std::string>& exceptionMessage);
    static void SendMediationException(std::string_view failureMessage, std::string_view adType);
    static std::string BuildSoftError_ExceptionInfo(const std::exception& exception);
    static void SendSoftErrorInfo(std::string_view error, std::string_view message);

    // When the free space is LOW_DISK_MB or less, asks whether to quit ("DISK_SPACE_ALERT_TITLE",
    // "DISK_SPACE_ALERT_TEXT"); yes quits. Any failure of the check is ignored.
    static void CheckDiskIfLow();

    // A request or answer body with its secrets (passwords, identity and access tokens, authorization
    // codes, bearer tokens) masked at any depth, as written on the "BODY: " and "Data: " lines. A body that
    // is not JSON is returned as it is.
    static std::string MaskSecrets(const std::string& body);
};

}  // namespace Orvanta::Api
