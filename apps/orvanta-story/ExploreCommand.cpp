// orvanta-story explore: plays every branch of a chapter and reports coverage, endings, dead ends, loops
// without an exit, paid options and engine errors; exit 1 on findings of error severity.

#include <iostream>

#include "Commands.h"
#include "json/Log.h"

namespace Orvanta::Tools {

int RunExplore(const std::string& file, const Story::ExploreSettings& settings, bool json) {
    auto document = LoadStoryDocument(file);
    if (!document) {
        return EXIT_INPUT_ERROR;
    }
    // The engine's log is part of the report (its errors), not of the output.
    Log::SetConsoleOutput(false);
    const Story::ExploreReport report = Story::ExploreStory(*document, settings);
    if (json) {
        std::cout << Story::ExploreReportJson(report).dump(-1, ' ', false,
                                                           nlohmann::json::error_handler_t::replace)
                  << '\n';
    } else {
        std::cout << file << ":\n";
        for (const std::string& line : Story::FormatExploreReport(report)) {
            std::cout << "  " << line << '\n';
        }
    }
    return report.HasErrors() ? EXIT_INPUT_ERROR : EXIT_OK;
}

}  // namespace Orvanta::Tools
