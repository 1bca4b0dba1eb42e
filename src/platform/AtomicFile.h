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
