#include "json/Json.h"

#include <simdjson.h>
#include <spdlog/fmt/fmt.h>

#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Orvanta::Json {
namespace {

using Members = Ordered::object_t::Container;

// Copying, comparing and writing a tree recurse once per level, so far deeper input is refused. Story
// documents and server answers nest a dozen levels.
constexpr size_t kMaxDepth = 512;

// True when `keys` holds a name twice. Most objects are small, where comparing every pair beats hashing.
class DuplicateKeys {
public:
    template <class Keys>
    bool In(const Keys& keys, size_t from, size_t count) {
        if (count < 2) {
            return false;
        }
        if (count <= 8) {
            for (size_t i = from; i < from + count; ++i) {
                for (size_t j = i + 1; j < from + count; ++j) {
                    if (std::string_view(keys[i]) == std::string_view(keys[j])) {
                        return true;
                    }
                }
            }
            return false;
        }
        seen.clear();
        for (size_t i = from; i < from + count; ++i) {
            if (!seen.emplace(keys[i]).second) {
                return true;
            }
        }
        return false;
    }

private:
    std::unordered_set<std::string_view> seen;
};

// The line and column of the first container opened deeper than kMaxDepth, in the terms nlohmann's
// messages use (lines from 1, columns counting the bytes read on the line).
std::string DepthFault(std::string_view text) {
    size_t depth = 0;
    size_t line = 1;
    size_t lineStart = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '\n') {
            ++line;
            lineStart = i + 1;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                return fmt::format(
                    "parse error at line {}, column {}: containers nested deeper than {} levels", line,
                    i - lineStart + 1, kMaxDepth);
            }
        } else if (c == ']' || c == '}') {
            depth = depth == 0 ? 0 : depth - 1;
        }
    }
    return fmt::format("containers nested deeper than {} levels", kMaxDepth);
}

// The reference loader: nlohmann's own tokenizer, with the tree built from its events. It decides every
// input the fast loader below turns down, and words the error messages (line and column of the fault).
// Members and elements wait on one shared stack until their container closes, and each container is then
// allocated once at its final size. Duplicate keys end as nlohmann's own parse leaves them: the last value
// wins, at the place of the first.
class EventBuilder {
public:
    using number_integer_t = Ordered::number_integer_t;
    using number_unsigned_t = Ordered::number_unsigned_t;
    using number_float_t = Ordered::number_float_t;
    using string_t = Ordered::string_t;
    using binary_t = Ordered::binary_t;

    explicit EventBuilder(std::string_view text) : text(text) {}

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
        auto& map = object.get_ref<Ordered::object_t&>();
        if (duplicates.In(keys, keysFrom, count)) {
            for (size_t i = 0; i < count; ++i) {
                map[keys[keysFrom + i]] = std::move(values[valuesFrom + i]);
            }
        } else {
            Members& members = map;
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
            error = DepthFault(text);
            return false;
        }
        frames.emplace_back(values.size(), keys.size());
        return true;
    }

    std::string_view text;
    std::vector<Ordered> values;
    std::vector<std::string> keys;
    std::vector<std::pair<size_t, size_t>> frames;  // where the open container's values and keys start
    DuplicateKeys duplicates;
    std::string error;
};

std::optional<Ordered> ParseByEvents(std::string_view text, std::string* error) {
    EventBuilder builder(text);
    bool ok = false;
    try {
        ok = Ordered::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& e) {
        // A number too large for a double is raised rather than reported through the events.
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
    if (!ok) {
        if (error != nullptr) {
            *error = builder.Error().empty() ? std::string("not a JSON document") : builder.Error();
        }
        return std::nullopt;
    }
    return builder.Result();
}

// The fast loader: simdjson checks the text (structure and UTF-8) and indexes it, and the tree is built
// from that index with every container allocated at its final size. Whatever it cannot map exactly onto
// what nlohmann would build ("-0", integers beyond 64 bits, a fault anywhere) it turns down, returning
// false; the reference loader then decides.
class IndexBuilder {
public:
    explicit IndexBuilder(std::string_view text) : text(text) {}

    bool Build(simdjson::dom::element element, Ordered& out, size_t depth) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
            case Type::ARRAY: {
                if (depth >= kMaxDepth) {
                    return false;
                }
                const simdjson::dom::array array = element.get_array().value_unsafe();
                out = Ordered::array();
                auto& items = out.get_ref<Ordered::array_t&>();
                items.reserve(array.size());
                for (simdjson::dom::element item : array) {
                    if (!Build(item, items.emplace_back(), depth + 1)) {
                        return false;
                    }
                }
                return true;
            }
            case Type::OBJECT:
                return depth < kMaxDepth && BuildObject(element.get_object().value_unsafe(), out, depth);
            case Type::INT64: {
                // nlohmann keeps every integer written without a minus sign as unsigned, and "-0" signed.
                const int64_t value = element.get_int64().value_unsafe();
                if (value == 0 && NegativeZeroWritten()) {
                    return false;
                }
                if (value >= 0) {
                    out = static_cast<uint64_t>(value);
                } else {
                    out = value;
                }
                return true;
            }
            case Type::UINT64:
                out = element.get_uint64().value_unsafe();
                return true;
            case Type::DOUBLE: {
                // A negative zero may have been written "-0", which nlohmann reads as an integer.
                const double value = element.get_double().value_unsafe();
                if (value == 0.0 && std::signbit(value)) {
                    return false;
                }
                out = value;
                return true;
            }
            case Type::STRING:
                out = std::string(element.get_string().value_unsafe());
                return true;
            case Type::BOOL:
                out = element.get_bool().value_unsafe();
                return true;
            case Type::NULL_VALUE:
                out = nullptr;
                return true;
        }
        return false;
    }

private:
    bool BuildObject(simdjson::dom::object object, Ordered& out, size_t depth) {
        out = Ordered::object();
        auto& map = out.get_ref<Ordered::object_t&>();
        const size_t from = keys.size();
        for (auto member : object) {
            keys.push_back(member.key);
        }
        const size_t count = keys.size() - from;
        const bool duplicated = duplicates.In(keys, from, count);
        keys.resize(from);
        if (duplicated) {
            for (auto member : object) {
                Ordered& slot = map[std::string(member.key)];
                slot = Ordered();
                if (!Build(member.value, slot, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        Members& members = map;
        members.reserve(count);
        for (auto member : object) {
            if (!Build(member.value, members.emplace_back(std::string(member.key), Ordered()).second,
                       depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // Whether the text holds "-0" as a whole number anywhere (inside text too: the rare false alarm only
    // sends the document to the reference loader). The index keeps no spelling, and a zero so written is
    // signed. Looked for once, at the first integer zero.
    bool NegativeZeroWritten() {
        if (!negativeZero) {
            negativeZero = false;
            for (size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
                const char next = at + 2 < text.size() ? text[at + 2] : ' ';
                if (next != '.' && next != 'e' && next != 'E' && (next < '0' || next > '9')) {
                    negativeZero = true;
                    break;
                }
            }
        }
        return *negativeZero;
    }

    std::string_view text;
    std::optional<bool> negativeZero;
    std::vector<std::string_view> keys;  // the names of the objects being built, innermost last
    DuplicateKeys duplicates;
};

std::optional<Ordered> ParseIndexed(std::string_view text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    IndexBuilder builder(text);
    Ordered out;
    if (!builder.Build(root, out, 0)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<Ordered> ParseOrdered(std::string_view text, std::string* error) {
    if (HoldsNulByte(text, error)) {
        return std::nullopt;
    }
    if (auto fast = ParseIndexed(text)) {
        return fast;
    }
    return ParseByEvents(text, error);
}

}  // namespace Orvanta::Json
