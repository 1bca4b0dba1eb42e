#pragma once
// Replacing a file so that a crash or power loss at any moment leaves either the old or the new content,
// never a torn or empty file: the bytes go to a temporary file in the same folder, are flushed and synced,
// the temporary file is renamed over the target, and the folder is synced so the rename itself is durable.
// Every file the client writes goes through WriteFileAtomically.

#include <filesystem>
#include <string_view>

#include "platform/FileStatus.h"

namespace Orvanta::Platform {

// Writes `content` as the whole content of `path`. The folder must exist. On failure the target keeps its
// previous content and the temporary file is removed.
FileStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

// Syncs a folder's entry list to disk (after a rename or delete in it).
FileStatus SyncFolder(const std::filesystem::path& folder);

// A new file beside a target, named as WriteFileAtomically names its temporary files (so a leftover is
// recognised and removed as one of theirs), private to the user (mode 0600), for writers that fill it in
// pieces and then move it into place. Removed when destroyed unless it was moved into place or given up.
// Not shared between threads while in use; it may be handed from one thread to another.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file in the folder of `target`, which must exist.
    FileStatus Create(const std::filesystem::path& target);
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // Writes all of `bytes` at the end.
    FileStatus Append(std::string_view bytes);
    // Closes the file; it stays until moved or destroyed.
    FileStatus Close();
    // Closes the file and renames it over `target` (in the same folder). Without a sync: after a power
    // loss the target may read as empty or cut short. On failure the file is removed.
    FileStatus MoveTo(const std::filesystem::path& target);
    // Closes the file and hands its name to the caller, who then owns it; this object forgets it.
    std::filesystem::path Release();

private:
    void Discard();

    int fd_ = -1;
    std::filesystem::path path_;
};

// Whether `name` is a temporary file left by WriteFileAtomically (a crash between create and rename).
bool IsAtomicTemporaryName(std::string_view name);

// Removes such leftovers directly inside `folder`; failures are ignored.
void RemoveAtomicTemporaries(const std::filesystem::path& folder);

// The steps of WriteFileAtomically, in the order it takes them.
enum class AtomicWriteStep { Write, SyncFile, Close, Rename, SyncFolder };
// Told each step of WriteFileAtomically as it succeeds, so that tests can check their order. Null (the
// default) tells nothing; set it only while no write runs.
using AtomicWriteObserver = void (*)(AtomicWriteStep step);
void SetAtomicWriteObserver(AtomicWriteObserver observer);

}  // namespace Orvanta::Platform
