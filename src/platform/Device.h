#pragma once
// Facts about the device and the application, as the client reports them to the server and uses them in
// layout: a stable device identifier, model, operating system, system language, screen size and safe area,
// and the application's version, package identifier and product name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Orvanta::Platform {

struct AppFacts {
    std::string version = ORVANTA_APP_VERSION;  // "0.1.0"
    std::string packageIdentifier = ORVANTA_PACKAGE_IDENTIFIER;
    std::string productName = ORVANTA_PRODUCT_NAME;
};

// Insets of the area the system keeps for itself (a notch, rounded corners), in screen pixels.
struct SafeArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const SafeArea&) const = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

struct DeviceOptions {
    // Where the device identifier is kept (the settings folder). It is generated on first use and kept for
    // the life of the installation; deleting the stored settings or the data folder's content leaves it.
    std::filesystem::path identifierFolder;
    AppFacts app{};
    // Environment lookup for the system language; tests pass their own. Defaults to getenv.
    std::optional<std::string> (*getEnvironment)(const char* name) = nullptr;
};

class Device {
public:
    static constexpr std::string_view kIdentifierFileName = "device_id";

    explicit Device(DeviceOptions options);

    // A UUID-like text (8-4-4-4-12 lower-case hexadecimal digits), the same on every start. When it cannot
    // be stored, a fresh one serves for this run and the failure is logged.
    const std::string& UniqueIdentifier() const { return identifier_; }
    // The hardware model ("Dell Inc. XPS 13 9310"), or "Linux PC <machine>" when the firmware does not say.
    const std::string& Model() const { return model_; }
    // The operating system: system name, release and machine ("Linux 6.1.0-13-amd64 x86_64").
    const std::string& OperatingSystem() const { return operatingSystem_; }
    // The two-letter code of the system language from LC_ALL, LC_MESSAGES or LANG ("fr" for "fr_FR.UTF-8");
    // "en" when none is set or the setting is "C" or "POSIX".
    const std::string& SystemLanguage() const { return language_; }

    const AppFacts& App() const { return options_.app; }

    // The screen (window) size; the rendering backend sets it once the window exists and when it changes.
    ScreenSize Screen() const { return screen_; }
    void SetScreen(ScreenSize size) { screen_ = size; }

    // Desktop windows have no notch: the safe area is empty unless a backend or a test sets one.
    SafeArea SafeAreaInsets() const { return safeArea_; }
    void SetSafeAreaInsets(SafeArea insets) { safeArea_ = insets; }
    bool HasNotch() const { return safeArea_ != SafeArea{}; }

    // The language code of a locale text ("pt_BR.UTF-8" -> "pt"); "en" for "", "C" and "POSIX".
    static std::string LanguageOfLocale(std::string_view locale);
    // A new random UUID (version 4) in the form above.
    static std::string NewIdentifier();
    // Whether `text` has the form NewIdentifier gives (8-4-4-4-12 hexadecimal digits).
    static bool IsIdentifier(std::string_view text);

private:
    std::string LoadOrCreateIdentifier() const;

    DeviceOptions options_;
    std::string identifier_;
    std::string model_;
    std::string operatingSystem_;
    std::string language_;
    ScreenSize screen_{};
    SafeArea safeArea_{};
};

}  // namespace Orvanta::Platform
