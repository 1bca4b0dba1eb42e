/*
 * Turns analytics records into JSON lines and appends them to a size-capped file. Append is the
 * way in: Prepare makes the folder and repairs the tail before the first write, Format builds the
 * redacted and bounded line, Rotate makes room, and a write that stops halfway is rolled back.
 * prepared_ and reportedFailure_ carry state between appends: the first is dropped when the tail
 * needs repair again, the second holds back repeated error messages.
 */
#include "platform/analytics/AnalyticsEventLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

#include "engine/World.h"
#include "json/Log.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

namespace Orvanta::Platform {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Leading blanks are skipped and case is ignored. The word must end there: " Bearer abc" and a
// bare "bearer" match, "bearers" does not.
bool StartsWithBearer(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text.size() >= 6 && Lower(text.substr(0, 6)) == "bearer" &&
           (text.size() == 6 || text[6] == ' ' || text[6] == '\t');
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string Bounded(std::string_view text, size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    size_t cut = limit;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte. With
    // limit 512 and a three-byte character at 511 to 513, text[512] is a continuation, cut becomes
    // 511 and the whole character is dropped. text[cut] is in range because text is longer than
    // limit.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    return std::string(text.substr(0, cut));
}

std::string Clean(std::string_view text) {
    if (StartsWithBearer(text)) {
        return std::string(AnalyticsEventLog::REDACTED);
    }
    return Bounded(text, AnalyticsEventLog::MAX_TEXT_BYTES);
}

// Reads up to `size` bytes at `offset`; false on a read error.
bool ReadAt(int fd, char* buffer, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file before size bytes counts as failure too, so a true result means the buffer
        // is full.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Cuts a torn last line (a write cut off by a crash) from the file at `path`. A missing file is fine.
bool RepairTail(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    off_t end = ok ? st.st_size : 0;
    if (ok && end > 0) {
        std::array<char, 4096> chunk{};
        off_t keep = 0;  // bytes up to and including the last line end
        off_t pos = end;
        bool found = false;
        // Searches backwards in blocks of up to 4096 bytes. For a 10000-byte file whose last line
        // end is at offset 8999, the first block starts at 5904, i stops at 3096 and keep becomes
        // 9000, so 1000 bytes are cut. Without a line end, keep stays 0 and the file is emptied.
        while (ok && pos > 0 && !found) {
            const off_t start = std::max<off_t>(0, pos - static_cast<off_t>(chunk.size()));
            const auto length = static_cast<size_t>(pos - start);
            ok = ReadAt(fd, chunk.data(), length, start);
            for (size_t i = length; ok && i > 0; --i) {
                if (chunk[i - 1] == '\n') {
                    keep = start + static_cast<off_t>(i);
                    found = true;
                    break;
                }
            }
            pos = start;
        }
        if (ok && keep != end) {
            Log::Warning("Analytics log: removed a torn last line ({} bytes) of {}", end - keep,
                         path.string());
            ok = ::ftruncate(fd, keep) == 0;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::string FormatUtcTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    long millis = static_cast<long>(ms % 1000);
    // The division truncates towards zero, so times before 1970 can leave a negative remainder.
    // For -1 ms, seconds 0 and millis -1 become -1 and 999, which prints 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text.data();
}

AnalyticsEventLog::AnalyticsEventLog(AnalyticsEventLogOptions options)
    : options_(std::move(options)),
      anchor_(std::chrono::system_clock::now()),
      anchorUnscaled_(Engine::World::GetClock().UnscaledTime()) {}

AnalyticsEventLogOptions AnalyticsEventLog::OptionsFor(const DataFolder& dataFolder) {
    return {.folder = dataFolder.Root() / "analytics"};
}

bool AnalyticsEventLog::IsSecretKey(std::string_view key) {
    const std::string lower = Lower(key);
    // "accessToken" matches by its ending while "tokenCount" does not; "authorization" has to be
    // the whole key.
    return lower == "authorization" || lower.find("password") != std::string::npos ||
           lower.find("secret") != std::string::npos ||
           (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, "token") == 0);
}

std::chrono::system_clock::time_point AnalyticsEventLog::Now() const {
    if (options_.now) {
        return options_.now();
    }
    // Clamped so that a clock reading below the one taken at construction yields the anchor, not
    // an earlier time.
    const double elapsed = std::max(0.0, Engine::World::GetClock().UnscaledTime() - anchorUnscaled_);
    return anchor_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                         std::chrono::duration<double>(elapsed));
}

std::string AnalyticsEventLog::Format(const AnalyticsRecord& record) const {
    Json::Ordered line = Json::Ordered::object();
    line["time"] = FormatUtcTime(Now());
    line["sdk"] = Clean(record.sdk);
    line["kind"] = Clean(record.kind);
    if (record.name) {
        line["name"] = Clean(*record.name);
    }
    if (record.value) {
        // JSON has no NaN or infinity.
        line["value"] = std::isfinite(*record.value) ? Json::Ordered(*record.value) : Json::Ordered(nullptr);
    }
    if (!record.parameters.empty()) {
        Json::Ordered parameters = Json::Ordered::object();
        size_t count = 0;
        for (const auto& [key, value] : record.parameters) {
            if (count++ == MAX_PARAMETERS) {
                break;
            }
            // The uncut key is tested, so an ending beyond the text limit still counts.
            parameters[Clean(key)] = IsSecretKey(key) ? std::string(REDACTED) : Clean(value);
        }
        line["parameters"] = std::move(parameters);
    }
    // Bytes that are not UTF-8 become U+FFFD rather than failing the line.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool AnalyticsEventLog::Prepare() {
    if (prepared_) {
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(options_.folder, ec);
    if (ec) {
        if (!reportedFailure_) {
            Log::Error("Analytics log: cannot create {}: {}", options_.folder.string(), ec.message());
            reportedFailure_ = true;
        }
        // prepared_ stays false, so the next append tries again.
        return false;
    }
    // Has to precede the first append, or the new line would be joined to the torn one.
    RepairTail(FilePath());
    prepared_ = true;
    return true;
}

bool AnalyticsEventLog::Rotate() {
    std::error_code ec;
    std::filesystem::rename(FilePath(), RotatedFilePath(), ec);
    if (ec) {
        Log::Error("Analytics log: cannot rotate {}: {}", FilePath().string(), ec.message());
        return false;
    }
    SyncFolder(options_.folder);
    return true;
}

bool AnalyticsEventLog::Append(const AnalyticsRecord& record) {
    if (!Prepare()) {
        return false;
    }
    std::string line = Format(record);
    line.push_back('\n');
    if (line.size() > options_.maxBytes) {
        Log::Warning("Analytics log: a {} event of {} bytes is larger than the file cap; not written",
                     record.kind, line.size());
        return false;
    }
    std::error_code ec;
    const uint64_t size =
        std::filesystem::exists(FilePath(), ec) ? std::filesystem::file_size(FilePath(), ec) : 0;
    // A failed size query sets ec and yields a huge size, so ec is tested first and rotation is
    // skipped. At the default cap of 1048576, a file of 1048500 bytes and a line of 100 make
    // 1048600 and rotate. If rotation fails, the line is given up so the file stays within the
    // cap.
    if (!ec && size > 0 && size + line.size() > options_.maxBytes && !Rotate()) {
        return false;
    }

    int fd = ::open(FilePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (!reportedFailure_) {
            Log::Error("Analytics log: cannot open {}: {}", FilePath().string(), std::strerror(errno));
            reportedFailure_ = true;
        }
        return false;
    }
    struct stat st {};
    // -1 means the old length is unknown, and the rollback below is then skipped.
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    size_t done = 0;
    int error = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Saved now because ftruncate and close can overwrite errno. A write of 0 bytes sets
            // no errno, so ENOSPC stands in and the loop still ends as a failure.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error != 0 && done > 0 && before >= 0) {
        // Only some of the line went out: take it back so the file ends with a whole line.
        if (::ftruncate(fd, before) != 0) {
            prepared_ = false;  // the next append repairs the tail
        }
    }
    ::close(fd);
    if (error != 0) {
        if (!reportedFailure_) {
            Log::Error("Analytics log: cannot write {}: {}", FilePath().string(), std::strerror(error));
            reportedFailure_ = true;
        }
        return false;
    }
    // A whole line went out, so the next failure is logged again.
    reportedFailure_ = false;
    return true;
}

}  // namespace Orvanta::Platform
