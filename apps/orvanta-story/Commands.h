#pragma once
// The sub-commands of orvanta-story. Each returns the process exit code: 0 success, 1 a file that cannot be
// read or parsed (or, for lint, a document with errors), 2 a usage error.

#include <optional>
#include <string>
#include <vector>

#include "json/Json.h"

namespace Orvanta::Tools {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_INPUT_ERROR = 1;
inline constexpr int EXIT_USAGE = 2;

int RunPlay(const std::string& file, const std::vector<std::string>& actions);
int RunLint(const std::string& file);

// Reads and parses a JSON file. On failure prints "orvanta-story: FILE: reason" on standard error (naming
// the position of a JSON fault) and returns nullopt.
std::optional<Json::Ordered> LoadJsonFile(const std::string& file);

}  // namespace Orvanta::Tools
