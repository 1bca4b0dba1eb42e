// orvanta-story graph: the branch graph of a chapter as Graphviz DOT, Mermaid or JSON on standard output.

#include <iostream>

#include "Commands.h"

namespace Orvanta::Tools {

int RunGraph(const std::string& file, Story::GraphFormat format) {
    auto document = LoadStoryDocument(file);
    if (!document) {
        return EXIT_INPUT_ERROR;
    }
    std::cout << Story::StoryGraph(*document, format);
    return EXIT_OK;
}

}  // namespace Orvanta::Tools
