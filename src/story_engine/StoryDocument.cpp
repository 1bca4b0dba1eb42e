#include "story_engine/StoryDocument.h"

#include <utility>

namespace Orvanta::Story {

std::optional<Json::Ordered> ParseJsonText(std::string_view text, std::string* error) {
    try {
        return Json::Ordered::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // parse_error names line and column; number overflow (out_of_range) is reported the same way.
        if (error != nullptr) {
            *error = e.what();
        }
    }
    return std::nullopt;
}

Json::Ordered UnwrapStoryDocument(Json::Ordered value) {
    if (value.is_object() && !value.contains("scenario")) {
        auto payload = value.find("payload");
        if (payload != value.end() && payload->is_object()) {
            return std::move(*payload);
        }
    }
    return value;
}

}  // namespace Orvanta::Story
