/*
 * Gives file operations on paths relative to one root folder. The operations taking such a path
 * first pass it through Resolve, which normalises it and refuses one that climbs out with "..",
 * and only then touch the disk. Writes go through WriteFileAtomically, and deletions sync the
 * containing folder afterwards. Errors from errno and from std::error_code are both turned into a
 * FileStatus, returned directly or stored through an optional pointer. The object holds only the
 * root, fixed at construction, and has no lock.
 */
#include "platform/DataFolder.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "json/Log.h"
#include "platform/AtomicFile.h"

namespace Orvanta::Platform {

namespace {

// Callers may pass null when they don't need the reason for a failure.
void Set(FileStatus* status, FileStatus value) {
    if (status != nullptr) {
        *status = std::move(value);
    }
}

FileStatus FromErrorCode(const std::error_code& ec, std::string_view what,
                         const std::filesystem::path& path) {
    // On Linux both categories carry errno numbers, so these can be classified; a value from
    // another category could mean something else and becomes Other.
    FileError kind = ec.category() == std::generic_category() || ec.category() == std::system_category()
                         ? FileErrorFromErrno(ec.value())
                         : FileError::Other;
    return {kind, std::string(what) + " " + path.string() + ": " + ec.message()};
}

FileStatus Refused(std::string_view relative) {
    return {FileError::InvalidPath,
            "refused path outside the data folder: \"" + std::string(relative) + "\""};
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, FileStatus* status) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, because building the message may itself change errno.
        int code = errno;
        Set(status, {FileErrorFromErrno(code), "cannot open " + path.string() + ": " + std::strerror(code)});
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal arrived before any data was read, so the same read is simply repeated.
            if (errno == EINTR) {
                continue;
            }
            int code = errno;
            ::close(fd);
            Set(status,
                {FileErrorFromErrno(code), "cannot read " + path.string() + ": " + std::strerror(code)});
            return std::nullopt;
        }
        // Zero marks the end of the file. The size is never asked for in advance, so files that
        // report no useful size, such as those under /sys, are read in full too.
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    Set(status, {});
    return content;
}

std::optional<int64_t> FreeSpaceMb(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // f_bavail: blocks available to an unprivileged user, which is what the client may still write.
    auto bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    // Division rounds down: 1000 free blocks of 4096 bytes are 4096000 bytes, which gives 3.
    return static_cast<int64_t>(bytes / (1024ULL * 1024ULL));
}

DataFolder::DataFolder(std::filesystem::path root) : root_(std::move(root)) {
    std::error_code ec;
    // Made absolute once, so a later change of the working directory does not move the data
    // folder.
    root_ = std::filesystem::absolute(root_, ec).lexically_normal();
    std::filesystem::create_directories(root_, ec);
    if (ec) {
        Log::Error("Data folder {} cannot be created: {}", root_.string(), ec.message());
    }
    // Clears leftovers of interrupted writes directly in the root; subfolders are not searched.
    // Since it would also delete the temporary file of a write in progress there, construct this
    // object before such writes begin.
    RemoveAtomicTemporaries(root_);
}

std::optional<std::filesystem::path> DataFolder::Resolve(std::string_view relative) const {
    // Joining an absolute path with operator/ would discard root_, so leading slashes have to go
    // first.
    while (!relative.empty() && relative.front() == '/') {
        relative.remove_prefix(1);
    }
    // Normalising folds inner ".." parts, so what remains of them stands at the front and means a
    // climb out. "a/../b" becomes "b" and is accepted; "a/../../b" becomes "../b" and is refused.
    std::filesystem::path rel = std::filesystem::path(relative).lexically_normal();
    for (const auto& part : rel) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    // Both "" and a path that cancels itself out, such as "a/..", mean the root. Callers that must
    // not act on the root compare the result with root_.
    if (rel.empty() || rel == ".") {
        return root_;
    }
    return root_ / rel;
}

std::optional<std::string> DataFolder::ReadText(std::string_view relative, FileStatus* status) const {
    auto path = Resolve(relative);
    if (!path) {
        Set(status, Refused(relative));
        return std::nullopt;
    }
    return ReadWholeFile(*path, status);
}

FileStatus DataFolder::WriteText(std::string_view relative, std::string_view text) const {
    auto path = Resolve(relative);
    // The root is a folder and cannot be replaced by a file.
    if (!path || *path == root_) {
        return Refused(relative);
    }
    std::error_code ec;
    // WriteFileAtomically puts its temporary file in this folder and fails if it is missing.
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) {
        return FromErrorCode(ec, "cannot create the folder of", *path);
    }
    return WriteFileAtomically(*path, text);
}

bool DataFolder::Exists(std::string_view relative) const {
    auto path = Resolve(relative);
    std::error_code ec;
    return path && std::filesystem::exists(*path, ec);
}

bool DataFolder::IsFolder(std::string_view relative) const {
    auto path = Resolve(relative);
    std::error_code ec;
    return path && std::filesystem::is_directory(*path, ec);
}

std::optional<uint64_t> DataFolder::FileSize(std::string_view relative) const {
    auto path = Resolve(relative);
    std::error_code ec;
    // A folder gives nullopt here, as does a missing file.
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        return std::nullopt;
    }
    auto size = std::filesystem::file_size(*path, ec);
    return ec ? std::nullopt : std::optional<uint64_t>(size);
}

FileStatus DataFolder::Delete(std::string_view relative) const {
    auto path = Resolve(relative);
    // Paths such as "" or "a/.." resolve to the root, and remove_all would take the whole data
    // folder with them.
    if (!path || *path == root_) {
        return Refused(relative);
    }
    std::error_code ec;
    std::filesystem::remove_all(*path, ec);
    if (ec) {
        return FromErrorCode(ec, "cannot delete", *path);
    }
    // Without this sync, the deleted entry could reappear after a power loss.
    return SyncFolder(path->parent_path());
}

FileStatus DataFolder::DeleteAllContent() const {
    std::error_code ec;
    FileStatus result;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code one;
        std::filesystem::remove_all(it->path(), one);
        // One entry that cannot be removed does not stop the rest; only the first such failure is
        // kept for the caller.
        if (one && result.Ok()) {
            result = FromErrorCode(one, "cannot delete", it->path());
        }
    }
    // Failing to walk the folder takes precedence over a failure on a single entry.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return FromErrorCode(ec, "cannot list", root_);
    }
    if (!result.Ok()) {
        return result;
    }
    return SyncFolder(root_);
}

FileStatus DataFolder::MakeFolders(std::string_view relative) const {
    auto path = Resolve(relative);
    if (!path) {
        return Refused(relative);
    }
    std::error_code ec;
    std::filesystem::create_directories(*path, ec);
    if (ec) {
        return FromErrorCode(ec, "cannot create", *path);
    }
    return {};
}

std::vector<DataFolder::Entry> DataFolder::List(std::string_view relative, FileStatus* status) const {
    std::vector<Entry> entries;
    auto path = Resolve(relative);
    if (!path) {
        Set(status, Refused(relative));
        return entries;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(*path, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsAtomicTemporaryName(name)) {
            continue;
        }
        // Kept apart from ec so that an entry whose type cannot be read doesn't end the listing;
        // it appears with isFolder false.
        std::error_code typeError;
        entries.push_back({std::move(name), it->is_directory(typeError)});
    }
    // Directory iteration has no defined order. Names compare by byte value, so "B" comes before
    // "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Entries gathered before an error are still returned, so a caller needing the full list must
    // check the status.
    Set(status, ec ? FromErrorCode(ec, "cannot list", *path) : FileStatus{});
    return entries;
}

std::optional<int64_t> DataFolder::FreeSpaceMb() const {
    return Platform::FreeSpaceMb(root_);
}

}  // namespace Orvanta::Platform
