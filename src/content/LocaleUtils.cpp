/*
 * Translates between locale codes, system languages and server ids by scanning one fixed table,
 * and keeps the chosen locale in the stored settings. Lookups fall back to English instead of
 * failing. Reading the locale prefers the stored text and otherwise goes from the host's language
 * code to a language and from there to a table row. Choosing a locale writes the code and the
 * server id together, so the two keys describe the same language.
 */
#include "content/LocaleUtils.h"

#include "content/ContentHost.h"
#include "json/Log.h"
#include "platform/Settings.h"

namespace Orvanta::Helpers {

namespace {

const LocaleInfo& Of(SystemLanguage language) {
    for (const auto& info : LocaleUtils::Locales()) {
        if (info.language == language) {
            return info;
        }
    }
    // Unknown has no row and ends up here, so the English row has to stay first in the table.
    return LocaleUtils::Locales().front();  // English
}

Platform::Settings* StoredSettings() {
    Platform::Settings* settings = Host().settings;
    if (settings == nullptr) {
        Log::Error("LocaleUtils: no stored settings are set up");
    }
    return settings;
}

}  // namespace

const std::array<LocaleInfo, 7>& LocaleUtils::Locales() {
    // Server ids do not follow the row order (Spanish is last but has id 4), so an id must be read
    // from its row and not derived from the position.
    static const std::array<LocaleInfo, 7> table{{
        {"en-US", SystemLanguage::English, "English", 1},
        {"fr-FR", SystemLanguage::French, "French", 2},
        {"de-DE", SystemLanguage::German, "German", 3},
        {"it-IT", SystemLanguage::Italian, "Italian", 5},
        {"pt-PT", SystemLanguage::Portuguese, "Portuguese", 6},
        {"ru-RU", SystemLanguage::Russian, "Russian", 7},
        {"es-ES", SystemLanguage::Spanish, "Spanish", 4},
    }};
    return table;
}

SystemLanguage LocaleUtils::LanguageFromCode(std::string_view code) {
    std::string lower;
    for (char c : code.substr(0, 2)) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // Only a separator may follow the two letters: "PT_br" is read as "pt" and gives Portuguese,
    // while "eng" gives Unknown instead of passing for "en".
    if (code.size() > 2 && code[2] != '-' && code[2] != '_' && code[2] != '.') {
        return SystemLanguage::Unknown;
    }
    static constexpr std::pair<std::string_view, SystemLanguage> codes[] = {
        {"en", SystemLanguage::English}, {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
        {"it", SystemLanguage::Italian}, {"pt", SystemLanguage::Portuguese}, {"ru", SystemLanguage::Russian},
        {"es", SystemLanguage::Spanish},
    };
    for (const auto& [c, language] : codes) {
        if (lower == c) {
            return language;
        }
    }
    return SystemLanguage::Unknown;
}

SystemLanguage LocaleUtils::DeviceLanguage() {
    return LanguageFromCode(Host().systemLanguage);
}

bool LocaleUtils::IsLocaleAvailable() {
    Platform::Settings* settings = StoredSettings();
    return settings != nullptr && settings->Has(LOCALE_KEY);
}

std::string LocaleUtils::GetLocale() {
    if (IsLocaleAvailable()) {
        // The pointer can be used unchecked because IsLocaleAvailable returns true only when
        // settings exist. The text is returned as stored, even if the table has no such code.
        return Host().settings->GetText(LOCALE_KEY);
    }
    return GetLocale(DeviceLanguage());
}

std::string LocaleUtils::GetLocale(SystemLanguage language) {
    return std::string(Of(language).code);
}

SystemLanguage LocaleUtils::GetLanguage(std::optional<std::string_view> code) {
    if (!code) {
        return SystemLanguage::English;
    }
    // Has no row of its own, so it is matched before the scan. Comparison is exact here, unlike in
    // LanguageFromCode: "pt-br" falls through to English.
    if (*code == "pt-BR") {
        return SystemLanguage::Portuguese;
    }
    for (const auto& info : Locales()) {
        if (info.code == *code) {
            return info.language;
        }
    }
    return SystemLanguage::English;
}

std::string LocaleUtils::GetLanguageName(std::optional<std::string_view> code) {
    return std::string(Of(GetLanguage(code)).name);
}

void LocaleUtils::SetLocale(std::string_view code) {
    if (Platform::Settings* settings = StoredSettings()) {
        // The code is stored unchecked: "nl-NL" is kept as text while its id becomes 1, the
        // English one.
        settings->SetText(LOCALE_KEY, code);
        settings->SetInt(LOCALE_ID_KEY, ServerId(GetLanguage(code)));
    }
}

void LocaleUtils::SetLocale(SystemLanguage language) {
    SetLocale(GetLocale(language));
    SetLocaleID(language);
}

void LocaleUtils::SetLocaleID(SystemLanguage language) {
    if (Platform::Settings* settings = StoredSettings()) {
        settings->SetInt(LOCALE_ID_KEY, ServerId(language));
    }
}

int LocaleUtils::GetLocaleID() {
    Platform::Settings* settings = StoredSettings();
    return settings == nullptr ? 1 : settings->GetInt(LOCALE_ID_KEY, 1);
}

int LocaleUtils::ServerId(SystemLanguage language) {
    return Of(language).serverId;
}

}  // namespace Orvanta::Helpers
