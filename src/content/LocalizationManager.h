#pragma once
// Fixed texts of the interface, looked up by key in one dictionary per language.
//
// Where the dictionary comes from (LoadDictionary): the copy packaged with the application
// ("LangDictionaries/<locale>.json" under the packaged resources), a copy downloaded earlier
// ("res2/<locale>.json" in the persistent data folder), or a fresh download from the server. The server's
// per-key overrides are applied to whichever was loaded, and OnLocalizationInitialized is raised whenever a
// load ends. Unreadable sources fall down the chain: stored -> packaged locale -> packaged "en-US".
//
// GetValueForKey: an absent key shows "missing_key"; a key the dictionary lacks shows the key itself.
//
// Lifetime: one manager, created on first use as the persistent object "_LocalizationManager"; at creation
// it subscribes to the language-changed event through the content host, which drops the dictionary. Main
// thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Component.h"

namespace Orvanta::Localization {

using Dictionary = std::unordered_map<std::string, std::string>;

class LocalizationManager : public Engine::Cloneable<LocalizationManager> {
public:
    static constexpr std::string_view UPDATED_AT_KEY = "_localized_json_updatedAt";
    static constexpr std::string_view PACKAGED_FOLDER = "LangDictionaries/";
    static constexpr std::string_view STORED_FOLDER = "res2/";

    static LocalizationManager& Instance();
    // Whether the manager exists, without creating it.
    static bool IsInstanceNotNull();
    static LocalizationManager* Existing();

    LocalizationManager() = default;
    LocalizationManager(const LocalizationManager& other);

    // Loads the dictionary of the current locale; `lastUpdateAt` is the server's stamp (none: packaged).
    // When a dictionary is already loaded, only raises OnLocalizationInitialized.
    void LoadDictionary(std::optional<std::string> lastUpdateAt);
    // Reads `relativeFile` of the data folder, applies the overrides, raises the event; falls back to the
    // packaged dictionary when it cannot be read.
    void LoadLocalDictionary(const std::string& relativeFile);
    void LoadStreamingAssetsDictionary();
    bool StreamingAssetDictionaryExists() const;

    // The text of `key`, upper-cased when `shouldCapitalize`; the key itself when missing; "missing_key"
    // for an absent key.
    std::string GetValueForKey(std::optional<std::string_view> key, bool shouldCapitalize = false) const;

    void ClearMemory() { localTextDictionary.reset(); }
    bool IsDictionaryLoaded() const { return localTextDictionary.has_value(); }
    const std::optional<Dictionary>& LoadedDictionary() const { return localTextDictionary; }

    // The event raised whenever a load ends. Returns an id for RemoveInitializedListener.
    int AddInitializedListener(std::function<void()> listener);
    void RemoveInitializedListener(int id);

    // The stored file of a locale, relative to the data folder ("res2/fr-FR.json").
    static std::string StoredFileName(std::string_view locale);
    // Reads a dictionary text: a JSON object whose string members are the texts (other members skipped).
    static std::optional<Dictionary> ParseDictionary(std::string_view text);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::optional<Dictionary> ReadPackaged(std::string_view locale) const;
    void ApplyOverrides(Dictionary& dictionary) const;
    void RaiseInitialized();
    void OnLanguageChanged() { localTextDictionary.reset(); }

    std::optional<Dictionary> localTextDictionary;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 1;
    std::function<void()> unsubscribeLanguage_;
};

// Upper-cases UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters; the rest unchanged.
std::string ToUpperUtf8(std::string_view text);

}  // namespace Orvanta::Localization
