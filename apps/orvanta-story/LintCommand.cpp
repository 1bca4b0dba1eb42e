// orvanta-story lint: one finding per line on standard output; exit 1 when there are errors.

#include <iostream>

#include "Commands.h"
#include "story_engine/StoryDocument.h"
#include "story_engine/StoryLint.h"

namespace Orvanta::Tools {

int RunLint(const std::string& file) {
    auto document = LoadJsonFile(file);
    if (!document) {
        return EXIT_INPUT_ERROR;
    }
    bool errors = false;
    for (const auto& finding : Story::LintStory(Story::UnwrapStoryDocument(std::move(*document)))) {
        std::cout << Story::FormatFinding(finding) << '\n';
        errors = errors || finding.severity == Story::LintFinding::Severity::Error;
    }
    return errors ? EXIT_INPUT_ERROR : EXIT_OK;
}

}  // namespace Orvanta::Tools
