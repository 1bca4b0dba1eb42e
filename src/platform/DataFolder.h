#pragma once
// The persistent data folder: the client's own files (user data, the asset cache and its index, the local
// save, downloaded dictionaries). The root is chosen at start-up and created when missing.
//
// Paths are relative to the root and use '/' ("res2/cached_files"; a leading '/' is accepted, so
// "/gameDataLocal.dat" names a file directly in the root). A path that climbs out of the root with ".." is
// refused with FileError::InvalidPath. Every write replaces the file atomically (see AtomicFile.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStatus.h"

namespace Orvanta::Platform {

class DataFolder {
public:
    // Creates `root` (and its parents) when missing; a failure is logged and reported by later operations.
    explicit DataFolder(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }

    // The absolute location of a relative path, or nullopt when the path is refused.
    std::optional<std::filesystem::path> Resolve(std::string_view relative) const;

    std::optional<std::string> ReadText(std::string_view relative, FileStatus* status = nullptr) const;
    // Bytes are carried in a std::string (any byte values, embedded zeros included).
    std::optional<std::string> ReadBytes(std::string_view relative, FileStatus* status = nullptr) const {
        return ReadText(relative, status);
    }

    // Creates the parent folders when missing, then replaces the file atomically.
    FileStatus WriteText(std::string_view relative, std::string_view text) const;
    FileStatus WriteBytes(std::string_view relative, std::string_view bytes) const {
        return WriteText(relative, bytes);
    }

    bool Exists(std::string_view relative) const;
    bool IsFolder(std::string_view relative) const;
    // Size of a file in bytes; nullopt when it is missing or not a regular file.
    std::optional<uint64_t> FileSize(std::string_view relative) const;

    // Deletes a file, or a folder with all its content. Deleting what does not exist succeeds.
    FileStatus Delete(std::string_view relative) const;
    // Deletes every file and folder inside the root; the root itself stays.
    FileStatus DeleteAllContent() const;

    FileStatus MakeFolders(std::string_view relative) const;

    struct Entry {
        std::string name;  // file or folder name, without the path
        bool isFolder = false;
    };
    // The entries directly inside a folder ("" for the root), sorted by name, without temporary files of
    // interrupted writes. A missing folder lists as empty with FileError::NotFound in `status`.
    std::vector<Entry> List(std::string_view relative = {}, FileStatus* status = nullptr) const;

    // Free space of the file system holding the root, in whole megabytes (MiB); nullopt when unknown.
    std::optional<int64_t> FreeSpaceMb() const;

private:
    std::filesystem::path root_;
};

// Free space of the file system holding `path`, in whole megabytes (MiB); nullopt when unknown.
std::optional<int64_t> FreeSpaceMb(const std::filesystem::path& path);

// Reads a whole file; nullopt with `status` filled on failure.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, FileStatus* status = nullptr);

}  // namespace Orvanta::Platform
