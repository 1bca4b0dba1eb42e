/*
 * Replaces files by way of a temporary sibling. WriteFileAtomically drives a TemporaryFile through
 * create, write, fsync, close and rename, then syncs the folder; the data must be synced before
 * the rename, or a power loss could leave the new name on incomplete content. TemporaryFile owns a
 * descriptor and a path, each cleared once given up, so its destructor removes just what is still
 * owned. The observer is one unsynchronised pointer shared by the whole process.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace Orvanta::Platform {

namespace {

constexpr std::string_view kTemporaryMarker = ".tmp.";

AtomicWriteObserver observer = nullptr;

void Done(AtomicWriteStep step) {
    if (observer != nullptr) {
        observer(step);
    }
}

FileStatus Failure(int code, std::string_view what, const std::filesystem::path& path) {
    return {FileErrorFromErrno(code), std::string(what) + " " + path.string() + ": " + std::strerror(code)};
}

// Writes all of `content` to `fd`, retrying short writes and interruptions.
int WriteAll(int fd, std::string_view content) {
    const char* data = content.data();
    size_t left = content.size();
    // Empty content skips the loop and succeeds, leaving an empty file.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A short write moves on by what was taken: if 4 of 10 bytes went out, the next call
        // starts at byte 4 with 6 left.
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

// Folds errno values into the few kinds callers tell apart. DataFolder.cpp uses it too, so a
// change here alters its reports as well.
FileError FileErrorFromErrno(int code) {
    switch (code) {
        case 0:
            return FileError::None;
        case ENOENT:
        case ENOTDIR:
            return FileError::NotFound;
        case ENOSPC:
        case EDQUOT:
            return FileError::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileError::Denied;
        default:
            return FileError::Other;
    }
}

FileStatus SyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Failure(errno, "cannot open folder", folder);
    }
    int rc = ::fsync(fd);
    // Saved before close, which may overwrite errno. The value has meaning only when rc is
    // non-zero.
    int code = errno;
    ::close(fd);
    // Some file systems do not sync folders (EINVAL); the rename is then as durable as they make it.
    if (rc != 0 && code != EINVAL) {
        return Failure(code, "cannot sync folder", folder);
    }
    return {};
}

TemporaryFile::~TemporaryFile() {
    Discard();
}

// The source is left with -1 and an empty path, so its destructor neither closes the descriptor
// nor unlinks the file now owned here.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed and deleted first; overwriting the members would leak its
        // descriptor and leave it on disk.
        Discard();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

// Descriptor and path are handled separately because after Close the file is still owned though no
// longer open. Both are reset, so a second call does nothing.
void TemporaryFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

FileStatus TemporaryFile::Create(const std::filesystem::path& target) {
    Discard();
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // ".<name>.tmp.XXXXXX": hidden, in the same folder (so the rename cannot cross file systems), unique.
    std::string pattern =
        (folder / ("." + target.filename().string() + std::string(kTemporaryMarker))).string();
    // mkostemp requires these six characters at the end and overwrites them in place. For
    // "/d/a.json" the pattern is "/d/.a.json.tmp.XXXXXX".
    pattern += "XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return Failure(errno, "cannot create a temporary file for", target);
    }
    // The members are set only after success, so a failed Create leaves nothing to discard.
    fd_ = fd;
    path_ = std::move(pattern);
    return {};
}

FileStatus TemporaryFile::Append(std::string_view bytes) {
    if (int code = WriteAll(fd_, bytes); code != 0) {
        return Failure(code, "cannot write", path_);
    }
    return {};
}

FileStatus TemporaryFile::Close() {
    if (fd_ < 0) {
        return {};
    }
    // The member becomes -1 before the result is known: Linux releases the descriptor even when
    // close reports an error, and a second close could hit a number another thread has since been
    // given.
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0) {
        return Failure(errno, "cannot close", path_);
    }
    return {};
}

FileStatus TemporaryFile::MoveTo(const std::filesystem::path& target) {
    FileStatus status = Close();
    if (!status) {
        Discard();
        return status;
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        // Discard calls close and unlink, which may change errno, so the cause is kept first.
        const int code = errno;
        Discard();
        return Failure(code, "cannot replace", target);
    }
    // The temporary name no longer exists after the rename; forgetting it stops the destructor
    // from unlinking that name.
    path_.clear();
    return {};
}

std::filesystem::path TemporaryFile::Release() {
    Close();
    // Emptying the path passes the duty to delete the file to the caller.
    return std::exchange(path_, {});
}

FileStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
    TemporaryFile file;
    if (FileStatus created = file.Create(path); !created) {
        return created;
    }
    // On any failure the temporary file is closed and removed as `file` goes.
    auto fail = [&](int code, std::string_view what) { return Failure(code, what, path); };
    // mkostemp creates 0600; settings and data files are private to the user anyway, but keep the usual mode.
    if (::fchmod(file.Descriptor(), 0644) != 0) {
        return fail(errno, "cannot set the mode of");
    }
    if (int code = WriteAll(file.Descriptor(), content); code != 0) {
        return fail(code, "cannot write");
    }
    Done(AtomicWriteStep::Write);
    if (::fsync(file.Descriptor()) != 0) {
        return fail(errno, "cannot sync");
    }
    Done(AtomicWriteStep::SyncFile);
    // Closing here gives the step its own report; the Close inside MoveTo then finds no descriptor
    // and returns success.
    if (FileStatus closed = file.Close(); !closed) {
        return closed;
    }
    Done(AtomicWriteStep::Close);
    if (FileStatus moved = file.MoveTo(path); !moved) {
        return moved;
    }
    Done(AtomicWriteStep::Rename);
    // The target already shows the new content, so an error from here on concerns only whether the
    // rename is durable.
    std::filesystem::path folder = path.parent_path();
    FileStatus synced = SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
    if (synced.Ok()) {
        Done(AtomicWriteStep::SyncFolder);
    }
    return synced;
}

void SetAtomicWriteObserver(AtomicWriteObserver next) {
    observer = next;
}

bool IsAtomicTemporaryName(std::string_view name) {
    // The shortest match is 12 characters: the dot, the 5 of the marker and 6 unique ones.
    // Checking this first keeps the unsigned subtraction below from wrapping. In
    // ".a.json.tmp.k3Xb9Q", 18 long, the marker is looked for at 18 - 6 - 5 = 7.
    if (name.size() < 1 + kTemporaryMarker.size() + 6 || name.front() != '.') {
        return false;
    }
    return name.substr(name.size() - 6 - kTemporaryMarker.size(), kTemporaryMarker.size()) ==
           kTemporaryMarker;
}

void RemoveAtomicTemporaries(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsAtomicTemporaryName(it->path().filename().string())) {
            std::error_code ignored;
            // Not recursive, so a folder that happens to match and has content stays.
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace Orvanta::Platform
