// orvanta-story lint: one finding per line on standard output, or one line saying there are none; exit 1
// when there are errors.

#include <iostream>

#include "Commands.h"
#include "story_engine/StoryLint.h"

namespace Orvanta::Tools {

int RunLint(const std::string& file) {
    auto document = LoadStoryDocument(file);
    if (!document) {
        return EXIT_INPUT_ERROR;
    }
    bool errors = false;
    const auto findings = Story::LintStory(*document);
    for (const auto& finding : findings) {
        std::cout << Story::FormatFinding(finding) << '\n';
        errors = errors || finding.severity == Story::LintFinding::Severity::Error;
    }
    if (findings.empty()) {
        std::cout << file << ": no findings\n";
    }
    return errors ? EXIT_INPUT_ERROR : EXIT_OK;
}

}  // namespace Orvanta::Tools
