/*
 * Reports the opening of a notification and logs the server's answer with credentials masked.
 * Report vets the id before anything else, because Send builds the request address from it, then
 * passes it to the hook or to Send. MaskCredentials and MaskTree call each other: text that parses
 * as a JSON object or array is walked as a tree, and strings in it that hold "bearer " go back
 * through MaskCredentials.
 */
#include "services/notifications/NotificationOpening.h"

#include <cctype>
#include <string>

#include "json/Json.h"
#include "json/Log.h"
#include "json/Text.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"

namespace Orvanta::Services {
namespace {

constexpr const char* kRedacted = "[redacted]";

// Compares a lower-case copy, so "Authorization" and "accessToken" match. "token" counts only at
// the end of a key, so "tokenType" does not match; the length test keeps size() - 5 from wrapping
// around on shorter keys.
bool IsCredentialKey(std::string_view key) {
    const std::string lower = Text::ToLowerAscii(key);
    return lower == "authorization" || lower.find("password") != std::string::npos ||
           lower.find("secret") != std::string::npos ||
           (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, "token") == 0);
}

void MaskTree(Json::Value& value, int depth) {
    if (depth > 64) {
        return;
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Numbers and booleans are replaced as well as strings. A null stays null, so the log
            // still shows that no value came.
            if (IsCredentialKey(it.key()) && !it.value().is_structured() && !it.value().is_null()) {
                it.value() = kRedacted;
            } else {
                MaskTree(it.value(), depth + 1);
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value) {
            MaskTree(item, depth + 1);
        }
    } else if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (Text::ToLowerAscii(text).find("bearer ") != std::string::npos) {
            value = NotificationOpening::MaskCredentials(text);
        }
    }
}

}  // namespace

bool NotificationOpening::IsSafeId(std::string_view id) {
    if (id.empty() || id.size() > MAX_ID_BYTES) {
        return false;
    }
    for (char c : id) {
        // The cast is needed because isalnum is undefined for negative char values, which bytes
        // above 127 can be.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_' && c != '.' &&
            c != '~') {
            return false;
        }
    }
    return true;
}

void NotificationOpening::Report(std::string_view id, const OpenNotificationHook& hook) {
    if (!IsSafeId(id)) {
        Log::Warning("Notification opened with an id that cannot go into an address; not reported ({} bytes)",
                     id.size());
        return;
    }
    const std::string text(id);
    if (hook) {
        hook(text);
    } else {
        Send(text);
    }
}

void NotificationOpening::Send(const std::string& id) {
    const std::string uri = Api::RestApi::GetAPI_Notification(id);
    Log::Info("Notification opened: {}", uri);
    // The callback captures its own copy of uri, so it does not depend on this call's locals.
    Api::ClientServerManager::Instance().SendServerCall<std::string>(
        {.Uri = uri, .Method = "GET"}, [uri](const std::string& body, int statusCode) {
            Log::Info("Notification open answer ({}) {}: {}", statusCode, uri, MaskCredentials(body));
        });
}

std::string NotificationOpening::MaskCredentials(const std::string& text) {
    if (std::optional<Json::Value> parsed = Json::Parse<Json::Value>(text);
        parsed && parsed->is_structured()) {
        MaskTree(*parsed, 0);
        // The replace handler swaps invalid UTF-8 for a substitute character; the default one
        // would throw from a mere log call.
        return parsed->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Not JSON: cut every "Bearer <credential>".
    std::string out;
    // Positions found in the lower-case copy are used on the original, so lower-casing must keep
    // every byte in its place.
    const std::string lower = Text::ToLowerAscii(text);
    size_t at = 0;
    while (at < text.size()) {
        const size_t found = lower.find("bearer ", at);
        if (found == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        // 7 is the length of "bearer ". For "x Bearer abc, y", found is 2, "x Bearer " is copied,
        // end moves from 9 to the comma at 12, and the next round copies ", y".
        out.append(text, at, found + 7 - at);
        out += kRedacted;
        size_t end = found + 7;
        // Without skipping extra spaces first, the next loop would stop at once and the credential
        // would be copied out.
        while (end < text.size() && text[end] == ' ') {
            ++end;
        }
        while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) == 0 &&
               text[end] != '"' && text[end] != '\'' && text[end] != ',') {
            ++end;
        }
        at = end;
    }
    return out;
}

}  // namespace Orvanta::Services
