#pragma once
// Small readers shared by the two halves of the story parser (StoryParser.cpp: navigation, progress and the
// saved state; StoryParserScene.cpp: scene elements, conditions and look-ups). Internal to story_engine.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace Orvanta::Story::ParserSupport {

using Ordered = Json::Ordered;
using Json::Find;
using Json::ReadInt64;
using Json::ReadText;

inline const Ordered& NullValue() {
    static const Ordered null;
    return null;
}

// The member `key` of `object`, or a JSON null when there is none; for reading only.
inline const Ordered& MemberOrNull(const Ordered* object, std::string_view key) {
    if (object == nullptr) {
        return NullValue();
    }
    const Ordered* v = Find(*object, key);
    return v == nullptr ? NullValue() : *v;
}

inline const Ordered* ArrayMember(const Ordered* object, std::string_view key) {
    const Ordered* v = object == nullptr ? nullptr : Find(*object, key);
    return v != nullptr && v->is_array() ? v : nullptr;
}

inline const Ordered* ObjectMember(const Ordered* object, std::string_view key) {
    const Ordered* v = object == nullptr ? nullptr : Find(*object, key);
    return v != nullptr && v->is_object() ? v : nullptr;
}

inline std::optional<std::string> Text(const Ordered* object, std::string_view key) {
    return object == nullptr ? std::nullopt : ReadText(*object, key);
}

inline int64_t Int(const Ordered* object, std::string_view key) {
    return object == nullptr ? 0 : ReadInt64(*object, key);
}

inline bool Equals(const std::optional<std::string>& a, std::string_view b) {
    return a.has_value() && *a == b;
}

inline bool IsBlank(const std::optional<std::string>& text) {
    return !text.has_value() || text->empty();
}

inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return out;
}

inline int32_t ClampInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

inline std::string Dump(const Ordered& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Orvanta::Story::ParserSupport
