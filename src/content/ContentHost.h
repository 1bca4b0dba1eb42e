#pragma once
// What the content managers (asset cache, localization, audio) need from the application around them.
//
// The content layer sits below the application core and the server layer, so it never includes them: the
// application fills this host once at start-up (the data folder, the stored settings, the HTTP client, the
// configuration values, and the hooks that reach error reports, dialogs and the request pipeline), and tests
// fill it with their own folders and doubles. Every hook may stay empty; an empty hook does the least that
// keeps the feature usable (a log line instead of a report or a dialog).
//
// Lifetime: the pointers are borrowed; whoever fills the host keeps those objects alive for as long as a
// content manager may use them (the whole run, or the test). Main thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvanta::Platform {
class DataFolder;
class Settings;
namespace Http {
class Client;
}
}  // namespace Orvanta::Platform

namespace Orvanta::Helpers {

using LocalizationOverrides = std::vector<std::pair<std::string, std::string>>;

struct ContentHost {
    // --- platform ---
    Platform::DataFolder* dataFolder = nullptr;  // the persistent data folder
    // The asset cache's own folder (its "res2/" and index go inside); empty: the data folder.
    Platform::DataFolder* cacheFolder = nullptr;
    Platform::Settings* settings = nullptr;  // the stored settings
    Platform::Http::Client* http = nullptr;  // downloads of pictures and sounds
    // Packaged resources ("LangDictionaries/en-US", "GameAssets/..."), read as files below this folder.
    std::filesystem::path packagedRoot;
    // The device's system language as a two-letter code ("fr"); "en" when unknown.
    std::string systemLanguage = "en";

    // --- configuration (the application copies these from its configuration table) ---
    int assetsExpirationDefault = 30;       // days for assets created with the default expiry
    int assetsExpirationDaysForThumbs = 7;  // days for thumbnails, whatever was asked
    std::string localizationInStreamingAssets = "2019-08-25 23:20:00";  // stamp of the packaged dictionaries
    // Time allowed to connect and for a whole download; a download that takes longer fails as a time-out.
    std::chrono::milliseconds downloadConnectTimeout{60'000};
    std::chrono::milliseconds downloadTotalTimeout{300'000};

    // --- time ---
    // The current date and time of the device. Empty: the date at which the host was first used, moved on
    // by the engine clock's unscaled time, so expiry follows the fixed-step clock in tests and headless runs.
    std::function<std::chrono::system_clock::time_point()> now;

    // --- reports and dialogs ---
    // A failed download ("Error loading asset: " + address, the transport's text or nullopt).
    std::function<void(std::string_view errorType, std::optional<std::string_view> message)>
        sendAssetCacheError;
    // A caught failure ("AssetCache:LoadImage(III)", details).
    std::function<void(std::string_view error, std::string_view message)> sendSoftErrorInfo;
    // The low-disk check before a downloaded file is written.
    std::function<void()> checkDiskIfLow;
    // The OK dialog with a title and a text (already localized).
    std::function<void(std::string title, std::string text)> showOkDialog;

    // --- localization ---
    // Sends the dictionary download of the current locale through the request pipeline (GET, no
    // authorization) and calls `answer` once: with the body when it succeeds, with nullopt when the server
    // answers with an error or every attempt fails (the copy on the device, else the packaged one, is used
    // then: the game never waits for ever on its texts).
    std::function<void(std::string locale, std::function<void(std::optional<std::string> body)> answer)>
        downloadDictionary;
    // The server's per-key overrides ("config"."localizations" of the application data), in order; nullopt
    // when the application data has no such list.
    std::function<std::optional<LocalizationOverrides>()> localizationOverrides;
    // Subscribes `handler` to the language-changed event; returns the call that unsubscribes it.
    std::function<std::function<void()>(std::function<void()> handler)> subscribeLanguageChanged;
};

// The one host of this process. Filled by the application at start-up (and by tests).
ContentHost& Host();

// The device's current date and time through the host (see ContentHost::now).
std::chrono::system_clock::time_point Now();

}  // namespace Orvanta::Helpers
