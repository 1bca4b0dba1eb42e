/*
 * Translates methods and transport errors to text, parses method names, looks up response headers
 * and supplies the waits a client inherits when it does not override them. One table serves both
 * directions of the method mapping. One case-blind comparison serves method parsing and header
 * look-up alike, so "get" parses as Get just as "Content-Type" finds "content-type".
 */
#include "platform/http/Http.h"

#include <array>
#include <cctype>
#include <thread>
#include <utility>

namespace Orvanta::Platform::Http {

namespace {

constexpr std::array<std::pair<Method, const char*>, 6> kMethods{{
    {Method::Get, "GET"},
    {Method::Post, "POST"},
    {Method::Put, "PUT"},
    {Method::Delete, "DELETE"},
    {Method::Patch, "PATCH"},
    {Method::Head, "HEAD"},
}};

// The length check comes first because the loop indexes both views by the length of `a`. The casts
// are needed because std::tolower is undefined for negative values, which a plain char above 127
// can be.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* MethodName(Method method) {
    for (const auto& [m, name] : kMethods) {
        if (m == method) {
            return name;
        }
    }
    // Reached only by a value without a row in the table.
    return "GET";
}

std::optional<Method> ParseMethod(std::string_view text) {
    for (const auto& [m, name] : kMethods) {
        if (SameName(text, name)) {
            return m;
        }
    }
    return std::nullopt;
}

const char* TransportErrorName(TransportError error) {
    switch (error) {
        case TransportError::None:
            return "none";
        case TransportError::ConnectFailed:
            return "connect failed";
        case TransportError::TimedOut:
            return "timed out";
        case TransportError::Tls:
            return "TLS";
        case TransportError::Other:
            break;
    }
    return "other";
}

void Client::DriveUntil(std::chrono::steady_clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
}

void Client::DriveFrameWait(std::chrono::steady_clock::time_point deadline) {
    // A virtual call, so a client that overrides only DriveUntil gets its own wait here too.
    DriveUntil(deadline);
}

std::string LowerName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

const std::string* Response::FindHeader(std::string_view name) const {
    for (const auto& header : headers) {
        if (SameName(header.name, name)) {
            return &header.value;
        }
    }
    return nullptr;
}

// The views point into this response's header strings and dangle once those are changed or
// destroyed. A name that is absent gives an empty vector.
std::vector<std::string_view> Response::HeaderValues(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& header : headers) {
        if (SameName(header.name, name)) {
            values.emplace_back(header.value);
        }
    }
    return values;
}

}  // namespace Orvanta::Platform::Http
