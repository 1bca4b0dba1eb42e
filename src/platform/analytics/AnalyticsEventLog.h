#pragma once
// The desktop's analytics record: one JSON object per line in `<data folder>/analytics/events.jsonl`, the
// file a developer reads (or tails) to see what the game tracked. Every line carries "time" (UTC,
// ISO 8601 with milliseconds), "sdk" (the role: "attribution", "game", "app") and "kind", then what the
// event has of "name", "value" and "parameters".
//
// Each line is appended with one write, and a line that could not be written whole is cut off again, so a
// reader never meets a torn line; a torn tail left by a crash in the middle of a write is removed the first
// time the log appends. When a line would take the file past `maxBytes`, the file is first renamed to
// events.jsonl.1 (replacing the previous one), so the two files together stay below twice the cap.
//
// Nothing secret goes in: parameter values of keys that name a credential ("authorization", "password",
// "secret", anything ending in "token") and any text that starts with "Bearer " are written as
// "[redacted]". Texts are cut to MAX_TEXT_BYTES and parameters to MAX_PARAMETERS.
//
// A failure to write is logged (once until a write succeeds again) and only reported as false: analytics
// must not stop the game.
// Main thread only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/Json.h"

namespace Orvanta::Platform {

class DataFolder;

struct AnalyticsEventLogOptions {
    // The folder holding events.jsonl; created when missing.
    std::filesystem::path folder;
    uint64_t maxBytes = uint64_t{1024} * 1024;
    // The current date and time. Empty: the wall-clock date when the log was created, moved on by the engine
    // clock's unscaled time (the client reads the wall clock nowhere else).
    std::function<std::chrono::system_clock::time_point()> now;
};

// One event as the SDK roles describe it.
struct AnalyticsRecord {
    std::string sdk;   // "attribution", "game", "app"
    std::string kind;  // "start", "event", "design", "ad", "initialize", "dependencies", ...
    std::optional<std::string> name;
    std::optional<double> value;
    std::vector<std::pair<std::string, std::string>> parameters;  // written as one object, in this order
};

class AnalyticsEventLog {
public:
    static constexpr std::string_view FILE_NAME = "events.jsonl";
    static constexpr std::string_view ROTATED_FILE_NAME = "events.jsonl.1";
    static constexpr size_t MAX_TEXT_BYTES = 512;
    static constexpr size_t MAX_PARAMETERS = 32;
    static constexpr std::string_view REDACTED = "[redacted]";

    explicit AnalyticsEventLog(AnalyticsEventLogOptions options);
    // The log of the data folder: `<root>/analytics/events.jsonl`.
    static AnalyticsEventLogOptions OptionsFor(const DataFolder& dataFolder);

    AnalyticsEventLog(const AnalyticsEventLog&) = delete;
    AnalyticsEventLog& operator=(const AnalyticsEventLog&) = delete;

    // Appends one line; false when it could not be written (logged).
    bool Append(const AnalyticsRecord& record);

    std::filesystem::path FilePath() const { return options_.folder / FILE_NAME; }
    std::filesystem::path RotatedFilePath() const { return options_.folder / ROTATED_FILE_NAME; }

    // The line `record` becomes, without its line end (secrets redacted, texts bounded).
    std::string Format(const AnalyticsRecord& record) const;

    // Whether a parameter of this key holds a credential.
    static bool IsSecretKey(std::string_view key);

private:
    bool Prepare();
    bool Rotate();
    std::chrono::system_clock::time_point Now() const;

    AnalyticsEventLogOptions options_;
    std::chrono::system_clock::time_point anchor_;
    double anchorUnscaled_ = 0;
    bool prepared_ = false;
    bool reportedFailure_ = false;
};

// "2026-12-25T08:21:52.123Z"
std::string FormatUtcTime(std::chrono::system_clock::time_point time);

}  // namespace Orvanta::Platform
