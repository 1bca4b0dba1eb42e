#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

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
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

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
    int code = errno;
    ::close(fd);
    // Some file systems do not sync folders (EINVAL); the rename is then as durable as they make it.
    if (rc != 0 && code != EINVAL) {
        return Failure(code, "cannot sync folder", folder);
    }
    return {};
}

FileStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // ".<name>.tmp.XXXXXX": hidden, in the same folder (so the rename cannot cross file systems), unique.
    std::string pattern =
        (folder / ("." + path.filename().string() + std::string(kTemporaryMarker))).string();
    pattern += "XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return Failure(errno, "cannot create a temporary file for", path);
    }
    std::filesystem::path temporary = pattern;
    auto fail = [&](int code, std::string_view what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failure(code, what, path);
    };
    // mkostemp creates 0600; settings and data files are private to the user anyway, but keep the usual mode.
    if (::fchmod(fd, 0644) != 0) {
        return fail(errno, "cannot set the mode of");
    }
    if (int code = WriteAll(fd, content); code != 0) {
        return fail(code, "cannot write");
    }
    Done(AtomicWriteStep::Write);
    if (::fsync(fd) != 0) {
        return fail(errno, "cannot sync");
    }
    Done(AtomicWriteStep::SyncFile);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return Failure(code, "cannot close", path);
    }
    Done(AtomicWriteStep::Close);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return Failure(code, "cannot replace", path);
    }
    Done(AtomicWriteStep::Rename);
    FileStatus synced = SyncFolder(folder);
    if (synced.Ok()) {
        Done(AtomicWriteStep::SyncFolder);
    }
    return synced;
}

void SetAtomicWriteObserver(AtomicWriteObserver next) {
    observer = next;
}

bool IsAtomicTemporaryName(std::string_view name) {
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
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace Orvanta::Platform
