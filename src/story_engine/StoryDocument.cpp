/*
 * Parses story text and takes the story out of its envelope.
 */
#include "story_engine/StoryDocument.h"

#include <utility>

namespace Orvanta::Story {

std::optional<Json::Ordered> ParseJsonText(std::string_view text, std::string* error) {
    return Json::ParseOrdered(text, error);
}

Json::Ordered UnwrapStoryDocument(Json::Ordered value) {
    if (value.is_object() && !value.contains("scenario")) {
        auto payload = value.find("payload");
        if (payload != value.end() && payload->is_object()) {
            // `value` is this function's own, so its payload can be moved out instead of copied.
            return std::move(*payload);
        }
    }
    return value;
}

}  // namespace Orvanta::Story
