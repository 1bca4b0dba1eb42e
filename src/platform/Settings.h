#pragma once
// Stored settings: the client's persistent key/value preferences (ints, floats and texts), kept in one
// file, settings.json, in the settings folder.
//
// Every change is written at once (atomically, see AtomicFile.h), so a value set before a crash is there on
// the next start. Before each write the previous file is kept as settings.json.bak. Loading falls back to
// that copy when settings.json is missing or unreadable, and to empty settings when both are; such a
// fallback is logged once, at load, and never throws. A write that fails is logged and the values stay in
// memory for the rest of the run.
//
// A key holds one value of one type; setting it with another type replaces it. Reading a key with another
// type than it holds gives the fallback, as for a missing key.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/FileStatus.h"

namespace Orvanta::Platform {

class Settings {
public:
    static constexpr std::string_view kFileName = "settings.json";
    static constexpr std::string_view kBackupName = "settings.json.bak";

    // Creates `folder` when missing and loads the stored values.
    explicit Settings(std::filesystem::path folder);

    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0F) const;
    std::string GetText(std::string_view key, std::string_view fallback = {}) const;

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetText(std::string_view key, std::string_view value);

    bool Has(std::string_view key) const;
    void Delete(std::string_view key);
    void DeleteAll();

    // Writes the values now (the setters already do; for callers that want to be sure on pause or quit).
    FileStatus Save();

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path FilePath() const { return folder_ / kFileName; }

private:
    using Value = std::variant<int, float, std::string>;

    void Load();
    bool LoadFrom(const std::filesystem::path& path, std::string* problem);
    void Put(std::string_view key, Value value);

    std::filesystem::path folder_;
    std::map<std::string, Value, std::less<>> values_;
    bool mainFileGood_ = false;  // settings.json holds a readable state worth keeping as the backup
};

}  // namespace Orvanta::Platform
