#pragma once
// The locale operations: the seven locales the settings screen offers, the device languages they stand
// for, the server's language ids, and the chosen locale kept in the stored settings ("_locale",
// "_localeId").
//
//   | Locale  | Language   | Server id |
//   | "en-US" | English    | 1 |   "fr-FR" French 2,  "de-DE" German 3,  "it-IT" Italian 5,
//   | "pt-PT" | Portuguese | 6 |   "ru-RU" Russian 7, "es-ES" Spanish 4
//
// "pt-BR" is also Portuguese. Every other locale or device language counts as English.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Orvanta::Helpers {

// A device language. Languages outside the table are kept apart only so that they read as English.
enum class SystemLanguage { English, French, German, Italian, Portuguese, Russian, Spanish, Unknown };

struct LocaleInfo {
    std::string_view code;
    SystemLanguage language;
    std::string_view name;
    int serverId;
};

class LocaleUtils {
public:
    LocaleUtils() = delete;

    static constexpr std::string_view LOCALE_KEY = "_locale";
    static constexpr std::string_view LOCALE_ID_KEY = "_localeId";
    static constexpr std::string_view DEFAULT_LOCALE = "en-US";

    // The seven locales in the order the settings screen offers them.
    static const std::array<LocaleInfo, 7>& Locales();

    // The device language of a two-letter language code ("fr", "pt"); Unknown for any other.
    static SystemLanguage LanguageFromCode(std::string_view twoLetterCode);
    // The device's system language (from the content host).
    static SystemLanguage DeviceLanguage();

    // "_locale" is stored.
    static bool IsLocaleAvailable();
    // The stored "_locale", else the locale of the device's system language.
    static std::string GetLocale();
    // The locale of a device language; "en-US" for any other.
    static std::string GetLocale(SystemLanguage language);
    // The device language of a locale ("pt-BR" and "pt-PT": Portuguese); English for anything else or none.
    static SystemLanguage GetLanguage(std::optional<std::string_view> code);
    // "English", "French", ... for the language of `code`.
    static std::string GetLanguageName(std::optional<std::string_view> code);
    // Stores "_locale" = code and "_localeId" = the server id of its language.
    static void SetLocale(std::string_view code);
    // SetLocale(GetLocale(language)), then stores the server id of `language` again.
    static void SetLocale(SystemLanguage language);
    // Stores "_localeId" = the server id of `language` (1 outside the table).
    static void SetLocaleID(SystemLanguage language);
    // The stored "_localeId", 1 when absent.
    static int GetLocaleID();

    // The server id of a device language (1 outside the table).
    static int ServerId(SystemLanguage language);
};

}  // namespace Orvanta::Helpers
