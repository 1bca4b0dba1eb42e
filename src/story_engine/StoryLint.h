#pragma once
// Static checks of a story document for authors and continuous integration of story content: broken jumps,
// option numbers used twice, conditions that can never hold, variables read but never set, pictures missing
// from the catalogue, and steps the script can never reach.

#include <string>
#include <vector>

#include "json/Json.h"

namespace Orvanta::Story {

struct LintFinding {
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    std::string location;  // "sequence 1, plan 2, dialog 3", "sequence 1", "document"
    std::string message;
    bool operator==(const LintFinding&) const = default;
};

// Findings in script order. The document is the story document itself (not an envelope).
std::vector<LintFinding> LintStory(const Json::Ordered& document);

// "error: sequence 1, plan 2, dialog 3: message"
std::string FormatFinding(const LintFinding& finding);

}  // namespace Orvanta::Story
