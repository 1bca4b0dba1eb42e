/*
 * Keeps the preferences in a map in memory and mirrors them to a JSON file. Construction prepares
 * the folder and fills the map; after that the getters read memory only, and a setter or deletion
 * that changes something rewrites the whole file through Save. The flag mainFileGood_ links the
 * two directions: loading and saving set it, and Save reads it to decide whether the file on disk
 * may replace the backup.
 */
#include "platform/Settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "json/Json.h"
#include "json/Log.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

namespace Orvanta::Platform {

namespace {

// On disk: {"version": 1, "values": {"key": {"int": 5}, "other": {"text": "x"}, "f": {"float": 0.5}}}.
constexpr int kFormatVersion = 1;

}  // namespace

Settings::Settings(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // The failure is only logged, so construction goes on and the settings still work from memory.
    if (ec) {
        Log::Error("Settings folder {} cannot be created: {}", folder_.string(), ec.message());
    }
    RemoveAtomicTemporaries(folder_);
    Load();
}

// Fills values_ from one file, or returns false with the reason in `problem`. The map is cleared
// only after the document has proved to hold a "values" object, so a failed attempt leaves it as
// it was.
bool Settings::LoadFrom(const std::filesystem::path& path, std::string* problem) {
    FileStatus status;
    auto text = ReadWholeFile(path, &status);
    if (!text) {
        *problem = status.message;
        return false;
    }
    std::string error;
    auto document = Json::Parse(*text, &error);
    const Json::Value* values = document ? Json::Find(*document, "values") : nullptr;
    if (values == nullptr || !values->is_object()) {
        *problem = path.string() + " is not a settings file" + (error.empty() ? "" : ": " + error);
        return false;
    }
    values_.clear();
    for (const auto& [key, entry] : values->items()) {
        // The member name picks the type, so {"float": 2} loads as the float 2.0 and not as an
        // int. An entry with no member of a fitting type is skipped and the rest still load.
        if (const auto* i = Json::Find(entry, "int"); i != nullptr && i->is_number_integer()) {
            values_[key] = static_cast<int>(i->get<int64_t>());
        } else if (const auto* f = Json::Find(entry, "float"); f != nullptr && f->is_number()) {
            values_[key] = f->get<float>();
        } else if (const auto* t = Json::Find(entry, "text"); t != nullptr && t->is_string()) {
            values_[key] = t->get<std::string>();
        }
    }
    return true;
}

void Settings::Load() {
    const auto main = FilePath();
    const auto backup = folder_ / kBackupName;
    std::error_code ec;
    const bool mainExists = std::filesystem::exists(main, ec);
    const bool backupExists = std::filesystem::exists(backup, ec);
    if (!mainExists && !backupExists) {
        return;  // first start
    }
    std::string mainProblem;
    if (mainExists && LoadFrom(main, &mainProblem)) {
        mainFileGood_ = true;
        return;
    }
    std::string backupProblem;
    // mainFileGood_ stays false on this path, so the next Save does not move a damaged
    // settings.json over the copy just loaded.
    if (backupExists && LoadFrom(backup, &backupProblem)) {
        if (mainExists) {
            Log::Error("Stored settings unreadable ({}); using the last good copy", mainProblem);
        } else {
            // A write was interrupted after the backup was taken: the backup is the latest good state.
            Log::Warning("Stored settings missing; using the last good copy {}", backup.string());
        }
        return;
    }
    values_.clear();
    Log::Error("Stored settings unreadable ({}{}{}); starting with empty settings", mainProblem,
               mainProblem.empty() || backupProblem.empty() ? "" : "; ", backupProblem);
}

FileStatus Settings::Save() {
    Json::Ordered values = Json::Ordered::object();
    for (const auto& [key, value] : values_) {
        Json::Ordered entry = Json::Ordered::object();
        if (const int* i = std::get_if<int>(&value)) {
            entry["int"] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            // JSON has no NaN or infinity; they are stored as 0.
            entry["float"] = std::isfinite(*f) ? *f : 0.0F;
        } else {
            entry["text"] = std::get<std::string>(value);
        }
        values[key] = std::move(entry);
    }
    Json::Ordered document = {{"version", kFormatVersion}, {"values", std::move(values)}};
    // Bytes that are not valid UTF-8 become the replacement character; with the default handler
    // the dump would throw and nothing would be written.
    const std::string text = document.dump(1, '\t', false, Json::Ordered::error_handler_t::replace) + "\n";

    // The current file becomes the backup; if the write below is cut short, loading falls back to it.
    const auto main = FilePath();
    const auto backup = folder_ / kBackupName;
    // A damaged settings.json is not kept: the backup already holds the last good state.
    if (mainFileGood_ && std::rename(main.c_str(), backup.c_str()) != 0 && errno != ENOENT) {
        // ENOENT does not get here, as it only means there is no current file to keep. Any other
        // failure does not stop the write.
        Log::Warning("Stored settings: cannot keep a backup copy: {}", std::strerror(errno));
    }
    FileStatus status = WriteFileAtomically(main, text);
    // After a failed write the flag is false, so a later Save leaves the backup alone.
    mainFileGood_ = status.Ok();
    if (!status.Ok()) {
        Log::Error("Stored settings cannot be saved: {}", status.message);
    }
    return status;
}

int Settings::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    // get_if gives null when the entry holds another type, so a missing key and a type mismatch
    // reach the fallback the same way.
    const int* value = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
    return value != nullptr ? *value : fallback;
}

float Settings::GetFloat(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    const float* value = it == values_.end() ? nullptr : std::get_if<float>(&it->second);
    return value != nullptr ? *value : fallback;
}

std::string Settings::GetText(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    const std::string* value = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : std::string(fallback);
}

void Settings::Put(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) {
        return;  // unchanged: no write
    }
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        it->second = std::move(value);
    }
    Save();
}

void Settings::SetInt(std::string_view key, int value) {
    Put(key, value);
}
void Settings::SetFloat(std::string_view key, float value) {
    Put(key, value);
}
void Settings::SetText(std::string_view key, std::string_view value) {
    Put(key, std::string(value));
}

bool Settings::Has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void Settings::Delete(std::string_view key) {
    auto it = values_.find(key);
    // A key that is not there causes no write.
    if (it != values_.end()) {
        values_.erase(it);
        Save();
    }
}

void Settings::DeleteAll() {
    values_.clear();
    // Save has to come before the removal below, because it can move the old settings.json, with
    // the deleted values, to the backup name.
    Save();
    // The backup would otherwise bring deleted values back after a damaged write.
    std::error_code ec;
    std::filesystem::remove(folder_ / kBackupName, ec);
}

}  // namespace Orvanta::Platform
