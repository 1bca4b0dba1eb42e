/*
 * Sends each message to up to three outputs in turn: a colored stderr logger, a rotating log file
 * when one is open, and the registered listeners. The outputs and their settings sit in one
 * process-wide registry that the free functions share. A capture is itself a listener: it
 * registers on construction, stores a copy of each message and unregisters on destruction.
 */
#include "json/Log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace Orvanta::Log {
namespace {

struct Registry {
    std::shared_ptr<spdlog::logger> console = spdlog::stderr_color_mt("orvanta");
    bool consoleEnabled = true;
    std::shared_ptr<spdlog::logger> file;  // the log file, when one is open
    int nextId = 1;
    std::vector<std::pair<int, Listener>> listeners;
};

// Built on the first call, so logging works even from another file's static initializer.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

spdlog::level::level_enum ToSpd(Level level) {
    switch (level) {
        case Level::Info:
            return spdlog::level::info;
        case Level::Warning:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

const char* LevelName(Level level) {
    switch (level) {
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "info";
}

void Write(Level level, std::string_view message) {
    Registry& r = GetRegistry();
    if (r.consoleEnabled) {
        // The message goes in as an argument, not as the format string, so braces in it are
        // printed as they stand.
        r.console->log(ToSpd(level), "{}", message);
    }
    if (r.file) {
        r.file->log(ToSpd(level), "{}", message);
    }
    // A listener may add or remove listeners; walk a copy.
    auto listeners = r.listeners;
    // A listener removed during this walk still gets this message; one added during it misses this
    // one.
    for (auto& [id, listener] : listeners) {
        listener(level, message);
    }
}

int AddListener(Listener listener) {
    Registry& r = GetRegistry();
    // Ids are not reused: after 1 and 2 are given out and 1 is removed, the next is 3.
    int id = r.nextId++;
    r.listeners.emplace_back(id, std::move(listener));
    return id;
}

void RemoveListener(int id) {
    auto& listeners = GetRegistry().listeners;
    // An unknown id removes nothing.
    std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
}

void SetConsoleOutput(bool enabled) {
    GetRegistry().consoleEnabled = enabled;
}

bool OpenLogFile(const std::filesystem::path& file, size_t maxBytes, size_t keptFiles, std::string* error) {
    try {
        auto sink =
            std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), maxBytes, keptFiles);
        auto logger = std::make_shared<spdlog::logger>("orvanta", std::move(sink));
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::info);  // what a crash would cut off is already on disk
        // Assigned only once the sink has opened, so a failure above leaves the former file in
        // use.
        GetRegistry().file = std::move(logger);
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
}

void CloseLogFile() {
    GetRegistry().file.reset();
}

Capture::Capture()
    : id_(AddListener([this](Level level, std::string_view message) {
          entries_.push_back(Entry{level, std::string(message)});
      })) {}

Capture::~Capture() {
    // Runs before entries_ is destroyed, as the listener writes to it through this.
    RemoveListener(id_);
}

bool Capture::Contains(Level level, std::string_view text) const {
    // The match is case-sensitive, and an empty text matches any entry at the level.
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.level == level && e.message.find(text) != std::string::npos;
    });
}

size_t Capture::Count(Level level) const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.level == level; }));
}

}  // namespace Orvanta::Log
