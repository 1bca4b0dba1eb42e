/*
 * Assembles plain-text error reports and posts them to the reporting endpoint as a JSON object
 * with the single key "message". The specialised senders format their own lines and end in
 * Send(msg), which has BuildReport add the trailer, hands the text to the onReport observer and
 * then posts it when an HTTP client is installed. The installed services live in one shared static
 * that the methods read afresh on each call. Pipeline request and answer bodies go through
 * MaskSecrets on their way into a report. The low-disk check uses the same services but sends no
 * report.
 */
#include "server/ErrorReporting.h"

#include <algorithm>
#include <array>

#include "app/StackTrace.h"
#include "app/UserProfile.h"
#include "json/Json.h"
#include "json/Log.h"
#include "platform/System.h"
#include "server/RestApi.h"

namespace Orvanta::Api {
namespace {

// Constructed on first use, so a call before Install() finds null pointers and empty functions.
// The methods below therefore test each pointer or function before using it.
ErrorReportingServices& S() {
    static ErrorReportingServices services;
    return services;
}

std::string Nl() {
    return std::string(ErrorReporting::NEW_LINE);
}

// Replaces every non-empty text held under a secret's name, at any depth, by "***"; true when one was.
// "token" is the bearer token of the sign-in and account-link answers.
bool MaskSecretMembers(Json::Ordered& value) {
    // Names are matched whole and case-sensitively. A secret travelling under a new key is masked
    // only once that key is added here, and the array size has to grow with it.
    static constexpr std::array<std::string_view, 5> SECRET_KEYS = {"password", "identity_token", "auth_code",
                                                                    "access_token", "token"};
    bool masked = false;
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            // A number, object or array under one of these names is not replaced but goes to the
            // recursion below, which still masks secrets nested inside it.
            if (member.is_string() && !member.get_ref<const std::string&>().empty() &&
                std::find(SECRET_KEYS.begin(), SECRET_KEYS.end(), key) != SECRET_KEYS.end()) {
                member = "***";
                masked = true;
            } else {
                // The recursive call must stay on the left of ||. Swapped, short-circuiting would
                // skip later members once one was masked: in {"password":"x","data":{"token":"y"}}
                // the "y" would stay readable.
                masked = MaskSecretMembers(member) || masked;
            }
        }
    } else if (value.is_array()) {
        for (Json::Ordered& element : value) {
            masked = MaskSecretMembers(element) || masked;
        }
    }
    return masked;
}

}  // namespace

void ErrorReporting::Install(ErrorReportingServices services) {
    S() = std::move(services);
}
void ErrorReporting::Uninstall() {
    // Drops the borrowed pointers and the callbacks. Call it before the HTTP client, dialog or
    // quit object is destroyed, since none of them is owned here.
    S() = ErrorReportingServices{};
}

std::string ErrorReporting::BuildReport(std::string_view msg) {
    const ErrorReportingServices& s = S();
    // "Failed" and "Failed\n" both become "Failed\n\n"; an empty message still gives two newlines.
    std::string text(msg);
    // The message, then one empty line, whether or not the message ends its last line itself.
    text += (!text.empty() && text.back() == '\n') ? Nl() : Nl() + Nl();
    text += "App Version: " + s.appVersion + Nl();
    text += "Device: " + s.deviceModel + Nl();
    text += "OS Version: " + s.osVersion + Nl();
    text += Nl() + "buildVersion: " + s.appVersion;
    const UserProfile* user = s.currentUser ? s.currentUser() : nullptr;
    if (user != nullptr) {
        // The buildVersion line has no line end of its own, so the first newline ends it and the
        // second leaves an empty line before the player block.
        text += Nl() + Nl() + "User ID: " + std::to_string(user->UserID) + Nl();
        text += "UDID: " + user->UDID.value_or("") + Nl();
        // The token itself would put a credential into the server's logs: its fingerprint serves to match
        // reports of one player.
        text +=
            "User Token: " + (user->AuthToken && !user->AuthToken->empty() ? TokenTag(*user->AuthToken) : "");
    }
    return text;
}

void ErrorReporting::Send(std::string_view msg) {
    const ErrorReportingServices& s = S();
    std::string text = BuildReport(msg);
    // Runs before the HTTP check, so an observer receives reports even when no client is
    // installed.
    if (s.onReport) {
        s.onReport(text);
    }
    if (s.http == nullptr) {
        return;
    }
    Platform::Http::Request request;
    request.method = Platform::Http::Method::Post;
    request.url = RestApi::PostAPI_ReportError();
    request.headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
    const UserProfile* user = s.currentUser ? s.currentUser() : nullptr;
    // The real token goes only into this header, while the text carries its fingerprint. Without a
    // player or token the report is posted without the header.
    if (user != nullptr && user->AuthToken && !user->AuthToken->empty()) {
        request.headers.push_back({"Authorization", "Bearer " + *user->AuthToken});
    }
    // With the default error handler, dump() throws on invalid UTF-8. Replacing the bad bytes lets
    // a report that quotes a binary body still go out.
    request.body =
        Json::Ordered{{"message", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.connectTimeout = std::chrono::seconds(60);
    s.http->Send(std::move(request), [](Platform::Http::Response&&) {});
}

void ErrorReporting::Send(const CSRequestHelper& request, const Platform::Http::Response* response,
                          std::string_view errorType) {
    std::string type(errorType);
    // A response that never arrived is treated like a null one: its error text is added below the
    // error type, then the status is reported as 0 and the data as "null".
    if (response != nullptr && !response->Arrived()) {
        type += Nl() + "HTTPRequest.Exception: " + response->errorText;
        response = nullptr;
    }
    if (response == nullptr) {
        Send(request, 0, type, std::nullopt);
    } else {
        Send(request, response->status, type, response->body);
    }
}

void ErrorReporting::Send(const CSRequestHelper& request, int64_t statusCode, std::string_view errorType,
                          const std::optional<std::string>& stringData) {
    std::string text;
    text += "URL: " + request.Uri + Nl();
    text += "BODY: " + MaskSecrets(request.BodyString) + Nl();
    text += "METHOD: " + request.Method + Nl();
    text += "Status Code: " + std::to_string(statusCode) + Nl();
    text += "Error Type: " + std::string(errorType) + Nl();
    text += "Data: " + Nl();
    // "null" marks the lack of an answer, whereas an answer with an empty body leaves this line
    // empty.
    text += (stringData ? MaskSecrets(*stringData) : "null") + Nl();
    Send(text);
}

void ErrorReporting::SendAssetCacheError(std::string_view errorType,
                                         const std::optional<std::string>& exceptionMessage) {
    Send("Resulting Exception: " + Nl() + exceptionMessage.value_or("null") + Nl() +
         "Error Type: " + std::string(errorType) + Nl());
}

void ErrorReporting::SendMediationException(std::string_view failureMessage, std::string_view adType) {
    Send("***Mediation Exception***" + Nl() + "Failure Reason: " + std::string(failureMessage) + Nl() +
         "Ad Type: " + std::string(adType) + Nl());
}

std::string ErrorReporting::BuildSoftError_ExceptionInfo(const std::exception& exception) {
    return "Exception: " + std::string(exception.what()) + "\nStacktrace: " + Helpers::CurrentStackTrace() +
           "\n";
}

void ErrorReporting::SendSoftErrorInfo(std::string_view error, std::string_view message) {
    Send("Try/Catch error: " + std::string(error) + "\n" + std::string(message));
}

void ErrorReporting::CheckDiskIfLow() {
    const ErrorReportingServices& s = S();
    try {
        if (!s.freeSpaceMb) {
            return;
        }
        std::optional<int64_t> free = s.freeSpaceMb();
        // An unknown amount counts as enough space. The limit is inclusive: 9 MB asks, 10 MB does
        // not.
        if (!free || *free > LOW_DISK_MB || s.diskDialog == nullptr) {
            return;
        }
        // The pointer is copied because the answer may come after the services were replaced; the
        // object behind it must still exist then.
        Platform::QuitRequest* quit = s.quit;
        s.diskDialog->AskYesNo("DISK_SPACE_ALERT_TITLE", "DISK_SPACE_ALERT_TEXT", [quit](int result) {
            if (result == 1 && quit != nullptr) {
                quit->Request();
            }
        });
    } catch (const std::exception& e) {
        Log::Warning("Disk space check failed: {}", e.what());
    }
}

std::string ErrorReporting::MaskSecrets(const std::string& body) {
    auto parsed = Json::Parse<Json::Ordered>(body);
    // Without a masked member the body is returned byte for byte, keeping its spacing; only a
    // masked body is written anew in compact form.
    if (!parsed || !MaskSecretMembers(*parsed)) {
        return body;
    }
    return parsed->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Orvanta::Api
