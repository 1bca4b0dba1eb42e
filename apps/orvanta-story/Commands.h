#pragma once
// The sub-commands of orvanta-story. Each returns the process exit code: 0 success, 1 a file that cannot be
// read or parsed (or, for lint and explore, findings of error severity), 2 a usage error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/CommandLine.h"
#include "json/Json.h"
#include "story_engine/StoryExplore.h"
#include "story_engine/StoryGraph.h"

namespace Orvanta::Tools {

inline constexpr int EXIT_OK = CommandLine::EXIT_OK;
inline constexpr int EXIT_INPUT_ERROR = CommandLine::EXIT_FAILED;
inline constexpr int EXIT_USAGE = CommandLine::EXIT_USAGE;

int RunPlay(const std::string& file, const std::vector<std::string>& actions);
int RunLint(const std::string& file);
int RunExplore(const std::string& file, const Story::ExploreSettings& settings, bool json);
int RunGraph(const std::string& file, Story::GraphFormat format);

// The largest document the tool reads. Chapters are a few hundred kilobytes; this leaves room for any real
// one and stops a runaway input long before memory does.
inline constexpr uint64_t kMaxDocumentBytes = 64ull * 1024 * 1024;

// Reads and parses a JSON file: a regular file of at most kMaxDocumentBytes. On failure prints
// "orvanta-story: FILE: reason" on standard error (naming the position of a JSON fault) and returns nullopt.
std::optional<Json::Ordered> LoadJsonFile(const std::string& file);

// The story document of `file`: a served document (or an answer envelope holding one) as it is, or an
// author's chapter file of the content folder (a "scenario" without "infos" and "chapter", beside its
// story.json) built into the document the reference server serves for it. On failure says why on standard
// error and returns nullopt.
std::optional<Json::Ordered> LoadStoryDocument(const std::string& file);

}  // namespace Orvanta::Tools
