#pragma once
// Loading a story document from text: either the document itself or an answer envelope whose "payload" is
// the document (as the chapter start calls return it).

#include <optional>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace Orvanta::Story {

// Parses `text` without throwing (Json::ParseOrdered). Returns nullopt and fills `error` (when given) with a
// message naming the position of the fault, also for numbers too large to hold.
std::optional<Json::Ordered> ParseJsonText(std::string_view text, std::string* error = nullptr);

// The story document in `value`: its "payload" when `value` is an envelope (an object with an object
// "payload" and no "scenario"), otherwise `value` itself.
Json::Ordered UnwrapStoryDocument(Json::Ordered value);

}  // namespace Orvanta::Story
