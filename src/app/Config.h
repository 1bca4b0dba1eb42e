#pragma once
// The application's build-time configuration: one fixed table of text keys and text values with typed
// readers. The table is built on the first read (whichever reader that is) and never changes afterwards;
// server-driven settings travel separately, in the application data record.
//
// Values are stored as text: booleans "true"/"false", numbers in decimal with "." as the decimal point,
// colours as six hexadecimal digits without "#".
//
// Readers of an absent key return their neutral value (empty text, 0, 0.0, false, transparent black) and
// log nothing. A present value that does not parse as the reader's type raises FormatError; GetColor never
// raises and returns the transparent fallback for text that is not a hexadecimal colour.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Math.h"

namespace Orvanta {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Config {
public:
    Config() = delete;

    // Device identifiers allowed to open the debug console (nothing in the client reads them).
    static constexpr std::array<std::string_view, 4> debugConsoleIdsAllowed = {
        "3f9c2a7e41b05d86c7e2f1a09b4d63e8a5c71f20",
        "9b1e4c7a2d5f08e3b6a94c1d7e2f50a8",
        "c04d8e2b7a19f3e65d0b8a4c2e7f1d93",
        "6E2B9A4C-1D7F-4E08-B3A5-9C2D7E1F0A64",
    };

    // Builds the table when it is not built yet; later calls do nothing.
    static void InitJsonDict();

    static std::string GetString(std::string_view key);
    static int GetInt(std::string_view key);
    static bool GetBool(std::string_view key);
    static float GetFloat(std::string_view key);
    static Engine::Color GetColor(std::string_view key);
    static bool IS_DEV_MODE() { return GetBool("devMode"); }

    // Every key with its value, in the order the table was built.
    static const std::vector<std::pair<std::string, std::string>>& Entries();
    // The settings of this build's platform SDKs (provider addresses and application ids), kept apart from
    // the default table above and read by the same readers: "fbAppId", "fbAuthorizeUrl", "fbTokenUrl",
    // "fbGraphUrl", "fbShareUrl", "appleServiceId", "appleAuthorizeUrl", "appleTokenUrl",
    // "appleProfileUrl", "socialLoginTimeout", "reviewStorePage".
    static const std::vector<std::pair<std::string, std::string>>& SdkEntries();

    // The desktop game starts its embedded server on a free port and points the client at it. Replaces
    // "apiUrlBase" and "apiUrlReporting" in the table about to be built; returns false (and changes
    // nothing) once the table exists. The address must end in "/".
    static bool OverrideApiBase(std::string url);

    // The base address compiled into this build: the reference server in a development build, the
    // production server in a release build.
    static std::string_view CompiledApiBase();
};

}  // namespace Orvanta
