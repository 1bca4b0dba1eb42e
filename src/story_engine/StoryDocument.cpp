#include "story_engine/StoryDocument.h"

#include <spdlog/fmt/fmt.h>

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvanta::Story {
namespace {

using Ordered = Json::Ordered;
using Members = Ordered::object_t::Container;

// Builds the tree from the parser's events. Members and elements wait on one shared stack until their
// container closes, and each container is then allocated once at its final size: a story document is
// mostly small objects, and growing them member by member (with a look-up for each key) costs more than
// reading the text. The result equals nlohmann's own parse, duplicate keys included (the last value wins,
// at the place of the first).
class TreeBuilder {
public:
    // Story documents nest a dozen levels; far deeper input is refused, because copying and writing a tree
    // recurse once per level.
    static constexpr size_t kMaxDepth = 512;

    using number_integer_t = Ordered::number_integer_t;
    using number_unsigned_t = Ordered::number_unsigned_t;
    using number_float_t = Ordered::number_float_t;
    using string_t = Ordered::string_t;
    using binary_t = Ordered::binary_t;

    bool null() { return Push(Ordered(nullptr)); }
    bool boolean(bool value) { return Push(Ordered(value)); }
    bool number_integer(number_integer_t value) { return Push(Ordered(value)); }
    bool number_unsigned(number_unsigned_t value) { return Push(Ordered(value)); }
    bool number_float(number_float_t value, const string_t& /*text*/) { return Push(Ordered(value)); }
    bool string(string_t& value) { return Push(Ordered(std::move(value))); }
    bool binary(binary_t& value) { return Push(Ordered::binary(std::move(value))); }
    bool key(string_t& name) {
        keys.push_back(std::move(name));
        return true;
    }
    bool start_object(std::size_t /*size*/) { return Open(); }
    bool start_array(std::size_t /*size*/) { return Open(); }

    bool end_object() {
        const auto [valuesFrom, keysFrom] = frames.back();
        frames.pop_back();
        const size_t count = values.size() - valuesFrom;
        Ordered object = Ordered::object();
        Members& members = object.get_ref<Ordered::object_t&>();
        if (HasDuplicateKeys(keysFrom, count)) {
            auto& map = object.get_ref<Ordered::object_t&>();
            for (size_t i = 0; i < count; ++i) {
                map[keys[keysFrom + i]] = std::move(values[valuesFrom + i]);
            }
        } else {
            members.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                members.emplace_back(std::move(keys[keysFrom + i]), std::move(values[valuesFrom + i]));
            }
        }
        values.resize(valuesFrom);
        keys.resize(keysFrom);
        return Push(std::move(object));
    }

    bool end_array() {
        const size_t valuesFrom = frames.back().first;
        frames.pop_back();
        Ordered array = Ordered::array();
        auto& items = array.get_ref<Ordered::array_t&>();
        items.reserve(values.size() - valuesFrom);
        for (size_t i = valuesFrom; i < values.size(); ++i) {
            items.push_back(std::move(values[i]));
        }
        values.resize(valuesFrom);
        return Push(std::move(array));
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }

    Ordered Result() { return values.empty() ? Ordered() : std::move(values.back()); }
    const std::string& Error() const { return error; }

private:
    bool Push(Ordered value) {
        values.push_back(std::move(value));
        return true;
    }
    bool Open() {
        if (frames.size() >= kMaxDepth) {
            error = fmt::format("containers nested deeper than {} levels", kMaxDepth);
            return false;
        }
        frames.emplace_back(values.size(), keys.size());
        return true;
    }
    bool HasDuplicateKeys(size_t from, size_t count) {
        if (count < 2) {
            return false;
        }
        if (count <= 8) {
            for (size_t i = from; i < from + count; ++i) {
                for (size_t j = i + 1; j < from + count; ++j) {
                    if (keys[i] == keys[j]) {
                        return true;
                    }
                }
            }
            return false;
        }
        seen.clear();
        for (size_t i = from; i < from + count; ++i) {
            if (!seen.emplace(keys[i], i).second) {
                return true;
            }
        }
        return false;
    }

    std::vector<Ordered> values;
    std::vector<std::string> keys;
    std::vector<std::pair<size_t, size_t>> frames;  // where the open container's values and keys start
    std::unordered_map<std::string_view, size_t> seen;
    std::string error;
};

}  // namespace

std::optional<Json::Ordered> ParseJsonText(std::string_view text, std::string* error) {
    TreeBuilder builder;
    bool ok = false;
    try {
        ok = Ordered::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
    if (!ok) {
        // parse_error names line and column; a number too large to hold is reported the same way.
        if (error != nullptr) {
            *error = builder.Error().empty() ? std::string("not a JSON document") : builder.Error();
        }
        return std::nullopt;
    }
    return builder.Result();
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
