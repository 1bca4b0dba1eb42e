#pragma once
// Developer logging through spdlog, at three levels. Messages go to standard error, to the log file when
// one is open, and to every listener; tests read what was logged through Log::Capture, tools
// (orvanta-story) forward it as they need.

#include <spdlog/fmt/fmt.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanta::Log {

enum class Level { Info, Warning, Error };

const char* LevelName(Level level);  // "info", "warning", "error"

void Write(Level level, std::string_view message);

inline void Info(std::string_view message) {
    Write(Level::Info, message);
}
inline void Warning(std::string_view message) {
    Write(Level::Warning, message);
}
inline void Error(std::string_view message) {
    Write(Level::Error, message);
}

template <class... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
    Write(Level::Info, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void Warning(fmt::format_string<Args...> format, Args&&... args) {
    Write(Level::Warning, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
    Write(Level::Error, fmt::format(format, std::forward<Args>(args)...));
}

using Listener = std::function<void(Level, std::string_view)>;

// Adds a listener for every message from now on; returns an id for RemoveListener.
int AddListener(Listener listener);
void RemoveListener(int id);

// Whether messages also go to standard error (on by default; tools that own stdout/stderr turn it off).
void SetConsoleOutput(bool enabled);

// Also writes every message, with its time and level, to `file` (its folder must exist). The file is
// rotated when it would grow past `maxBytes`: "name.log" becomes "name.1.log" and so on, `keptFiles` older
// files are kept. Each line reaches the file as it is logged. Replaces the file opened before; false with
// the reason in `error` when the file cannot be opened (messages then go where they went before).
bool OpenLogFile(const std::filesystem::path& file, size_t maxBytes, size_t keptFiles,
                 std::string* error = nullptr);
// Stops writing to the log file and closes it.
void CloseLogFile();

struct Entry {
    Level level;
    std::string message;
};

// Records every message logged while it lives.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    const std::vector<Entry>& Entries() const { return entries_; }
    // Whether a message at `level` contains `text`.
    bool Contains(Level level, std::string_view text) const;
    size_t Count(Level level) const;
    void Clear() { entries_.clear(); }

private:
    int id_;
    std::vector<Entry> entries_;
};

}  // namespace Orvanta::Log
