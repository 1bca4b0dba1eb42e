#pragma once
// The outcome of a file operation in the data folder or the settings folder. Expected failures (a missing
// file, a full disk, a refused permission) are values, never exceptions.

#include <string>

namespace Orvanta::Platform {

enum class FileError {
    None,
    NotFound,
    DiskFull,     // no space left or quota exceeded: callers show their disk-full notice
    Denied,       // permission refused or read-only file system
    InvalidPath,  // a relative path that is empty, absolute outside the folder, or climbs out with ".."
    Other,
};

struct FileStatus {
    FileError error = FileError::None;
    std::string message;  // the system's text for the failure, with the path; empty on success

    bool Ok() const { return error == FileError::None; }
    explicit operator bool() const { return Ok(); }
};

// Classifies an errno value.
FileError FileErrorFromErrno(int code);

}  // namespace Orvanta::Platform
