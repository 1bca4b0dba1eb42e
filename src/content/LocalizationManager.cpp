/*
 * Holds the key-to-text dictionary of the current locale and answers lookups from it. Loading
 * picks a source by comparing the server's stamp with the packaged and the stored one: the
 * packaged file, the copy in the data folder, or a download that is saved and then read back like
 * any stored copy. Both final loading steps apply the server's overrides and set the dictionary
 * before they notify listeners, so a listener that refreshes its label finds the finished texts.
 * The upper-case helpers at the end serve lookups that ask for capitals.
 */
#include "content/LocalizationManager.h"

#include <utility>

#include "content/ContentHost.h"
#include "content/LocaleUtils.h"
#include "engine/Singleton.h"
#include "engine/ui/TextLayout.h"
#include "json/Json.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"

namespace Orvanta::Localization {

using Helpers::Host;
using Helpers::LocaleUtils;

LocalizationManager& LocalizationManager::Instance() {
    return Engine::Singleton<LocalizationManager>::Instance();
}
LocalizationManager* LocalizationManager::Existing() {
    return Engine::Singleton<LocalizationManager>::Existing();
}
bool LocalizationManager::IsInstanceNotNull() {
    return Existing() != nullptr;
}

// A copy (Instantiate) starts without a dictionary and without listeners.
LocalizationManager::LocalizationManager(const LocalizationManager& other)
    : Engine::Cloneable<LocalizationManager>(other) {}

void LocalizationManager::Awake() {
    if (Host().subscribeLanguageChanged) {
        // The callback holds a handle instead of this, so an event that arrives after the manager
        // is destroyed finds null and does nothing.
        Engine::Handle<LocalizationManager> self(this);
        unsubscribeLanguage_ = Host().subscribeLanguageChanged([self] {
            if (LocalizationManager* manager = self.Get()) {
                manager->OnLanguageChanged();
            }
        });
    }
}

void LocalizationManager::OnDestroy() {
    if (unsubscribeLanguage_) {
        unsubscribeLanguage_();
        unsubscribeLanguage_ = nullptr;
    }
}

std::string LocalizationManager::StoredFileName(std::string_view locale) {
    // No separator is inserted, so the file lands inside the folder only if STORED_FOLDER ends
    // with one.
    return std::string(STORED_FOLDER) + std::string(locale) + ".json";
}

std::optional<Dictionary> LocalizationManager::ParseDictionary(std::string_view text) {
    auto parsed = Json::Parse<Json::Value>(text);
    // An array or a plain value is refused, while an empty object gives a valid, empty dictionary.
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    Dictionary dictionary;
    dictionary.reserve(parsed->size());
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // An entry that AsText cannot turn into text is left out, so looking it up later returns
        // the key itself.
        if (auto value = Json::AsText(it.value())) {
            dictionary.emplace(it.key(), std::move(*value));
        }
    }
    return dictionary;
}

std::optional<Dictionary> LocalizationManager::ReadPackaged(std::string_view locale) const {
    auto text =
        Platform::ReadWholeFile(Host().packagedRoot / PACKAGED_FOLDER / (std::string(locale) + ".json"));
    if (!text) {
        return std::nullopt;
    }
    return ParseDictionary(*text);
}

bool LocalizationManager::StreamingAssetDictionaryExists() const {
    // Reads and parses the whole file, so a packaged file that is present but broken counts as
    // absent.
    return ReadPackaged(LocaleUtils::GetLocale()).has_value();
}

void LocalizationManager::ApplyOverrides(Dictionary& dictionary) const {
    if (!Host().localizationOverrides) {
        return;
    }
    if (auto overrides = Host().localizationOverrides()) {
        for (auto& [key, value] : *overrides) {
            // Assignment adds keys the dictionary lacks and replaces those it has; when the list
            // names a key twice, the later entry wins.
            dictionary[key] = value;
        }
    }
}

void LocalizationManager::RaiseInitialized() {
    // Copied: a listener may add or remove listeners (a label created or destroyed by a refresh).
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners) {
        // Checked against the live map: a listener removed by an earlier one in this round is
        // skipped, and one added during the round waits for the next.
        if (listeners_.contains(id) && listener) {
            listener();
        }
    }
}

int LocalizationManager::AddInitializedListener(std::function<void()> listener) {
    int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void LocalizationManager::RemoveInitializedListener(int id) {
    listeners_.erase(id);
}

void LocalizationManager::LoadDictionary(std::optional<std::string> lastUpdateAt) {
    // Once a dictionary is loaded the stamp is not compared; listeners are simply told again.
    if (IsDictionaryLoaded()) {
        RaiseInitialized();
        return;
    }
    Platform::Settings* settings = Host().settings;
    // The packaged file is used when there is no stamp, or when the stamp equals the packaged one
    // and this locale's file can be parsed. The costly file check comes last, so it runs only for
    // equal stamps.
    if (!lastUpdateAt ||
        (*lastUpdateAt == Host().localizationInStreamingAssets && StreamingAssetDictionaryExists())) {
        LoadStreamingAssetsDictionary();
        if (settings != nullptr) {
            settings->SetText(UPDATED_AT_KEY, lastUpdateAt.value_or(""));
        }
        return;
    }
    std::string locale = LocaleUtils::GetLocale();
    std::string stored = StoredFileName(locale);
    Platform::DataFolder* folder = Host().dataFolder;
    // One stamp serves all locales, so the file must be checked too: after a French download the
    // stamp may match while the German file does not exist yet, and German then has to be
    // downloaded.
    if (settings != nullptr && folder != nullptr && settings->GetText(UPDATED_AT_KEY) == *lastUpdateAt &&
        folder->Exists(stored)) {
        LoadLocalDictionary(stored);
        return;
    }
    if (!Host().downloadDictionary) {
        Log::Error("LocalizationManager: no dictionary download is set up; the packaged dictionary is used");
        LoadStreamingAssetsDictionary();
        return;
    }
    Engine::Handle<LocalizationManager> self(this);
    // The file name and stamp are captured by value because the answer may arrive after this call
    // has returned. The body is thus filed under the locale that was requested, even if the player
    // has switched since.
    Host().downloadDictionary(locale, [self, stored, stamp = *lastUpdateAt](std::optional<std::string> body) {
        LocalizationManager* manager = self.Get();
        if (manager == nullptr) {
            return;
        }
        if (!body) {
            Log::Warning(
                "LocalizationManager: the dictionary download failed; the copy on the device is used");
        } else if (*body != "[]") {
            // A dictionary that does not parse is not stored; the copy on the device stays as it was.
            if (auto dictionary = ParseDictionary(*body)) {
                manager->ApplyOverrides(*dictionary);
                Platform::DataFolder* data = Host().dataFolder;
                if (data != nullptr) {
                    data->MakeFolders(STORED_FOLDER);
                    // The body is written as received, without overrides; LoadLocalDictionary
                    // applies the current ones after reading it. The stamp follows only a
                    // successful write, otherwise it would vouch for a file that was not updated
                    // and block the next download.
                    if (data->WriteText(stored, *body).Ok() && Host().settings != nullptr) {
                        Host().settings->SetText(UPDATED_AT_KEY, stamp);
                    }
                }
            } else {
                Log::Warning("LocalizationManager: the downloaded dictionary is not a JSON object");
            }
        }
        // Reached after success and failure alike, so listeners are notified either way; without a
        // usable stored file this falls back to the packaged dictionary.
        manager->LoadLocalDictionary(stored);
    });
}

void LocalizationManager::LoadLocalDictionary(const std::string& relativeFile) {
    std::optional<Dictionary> dictionary;
    if (Platform::DataFolder* folder = Host().dataFolder) {
        if (auto text = folder->ReadText(relativeFile)) {
            dictionary = ParseDictionary(*text);
        }
    }
    // Covers a missing data folder, an unreadable file and text that does not parse.
    if (!dictionary) {
        LoadStreamingAssetsDictionary();
        return;
    }
    ApplyOverrides(*dictionary);
    localTextDictionary = std::move(dictionary);
    RaiseInitialized();
}

void LocalizationManager::LoadStreamingAssetsDictionary() {
    std::optional<Dictionary> dictionary = ReadPackaged(LocaleUtils::GetLocale());
    if (!dictionary) {
        // A locale without a usable packaged file, say "de-DE", gets the "en-US" texts.
        dictionary = ReadPackaged(LocaleUtils::DEFAULT_LOCALE);
    }
    if (!dictionary) {
        Log::Error("LocalizationManager: no packaged dictionary can be read");
        // An empty dictionary lets loading finish and listeners run; apart from overrides, lookups
        // then show the keys.
        dictionary.emplace();
    }
    ApplyOverrides(*dictionary);
    localTextDictionary = std::move(dictionary);
    RaiseInitialized();
}

std::string LocalizationManager::GetValueForKey(std::optional<std::string_view> key,
                                                bool shouldCapitalize) const {
    if (!key) {
        Log::Error("Key sent to LocalizationManager.GetValueForKey is null");
        return "missing_key";
    }
    if (localTextDictionary) {
        if (auto it = localTextDictionary->find(std::string(*key)); it != localTextDictionary->end()) {
            return shouldCapitalize ? ToUpperUtf8(it->second) : it->second;
        }
    }
    Log::Warning("Localization Text for key: {} is missing.", *key);
    // The key is returned unchanged, even when capitals were asked for, so a missing text shows up
    // on screen under its key.
    return std::string(*key);
}

// --- upper case ---

namespace {

char32_t UpperOf(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return c - 32;
    }
    // 0xE9 (é) becomes 0xC9 (É). 0xF7 is the division sign, not a letter, and would turn into the
    // multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 32;
    }
    if (c == 0xFF) {
        // The capital of ÿ lies outside Latin-1, so the offset of 32 does not apply.
        return 0x178;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A: pairs of capital (even) and small (odd), except the ranges that pair the other
        // way.
        bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // In these ranges the capital is odd and the small letter even: 0x144 (ń) becomes 0x143
        // (Ń).
        if (oddPairs) {
            return (c % 2 == 0) ? c - 1 : c;
        }
        // These have no capital directly below them; subtracting 1 from 0x131 (ı) would give 0x130
        // (İ), a different letter.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) {
            return c;
        }
        return (c % 2 == 1) ? c - 1 : c;
    }
    // 0x3C2 is the final sigma; 32 below it there is no letter, so it stays small.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return c - 32;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return c - 32;
    }
    // This Cyrillic block lies 80 above its capitals, not 32: 0x451 (ё) becomes 0x401 (Ё).
    if (c >= 0x450 && c <= 0x45F) {
        return c - 80;
    }
    return c;
}

}  // namespace

std::string ToUpperUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length; 0 marks a stray continuation
        // byte or an impossible lead.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // The length test also catches a sequence cut off at the end of the text, so the loop
        // below cannot read past it.
        if (length == 0 || i + length > text.size()) {
            out += text[i];  // not UTF-8: kept as it is
            ++i;
            continue;
        }
        // The shifted mask strips the length bits. For é, bytes C3 A9: 0xC3 & 0x1F is 3, and 3 <<
        // 6 joined with 0x29 gives 0xE9.
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        bool valid = true;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Only the lead byte is copied, and scanning resumes at the next one: in C3 61 the C3 is
        // kept and the "a" still becomes "A".
        if (!valid) {
            out += text[i];
            ++i;
            continue;
        }
        Engine::AppendUtf8(out, UpperOf(c));
        i += length;
    }
    return out;
}

}  // namespace Orvanta::Localization
