#pragma once
// Lenient reading of JSON values. Server answers and story documents are not strict about types: a number
// may arrive as numeric text and the reverse, and a member may be missing. These readers never throw:
// a member that is absent or of an unusable shape reads as the fallback (0, false, absent text).
// Every function works on both nlohmann::json and nlohmann::ordered_json.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Orvanta::Json {

using Value = nlohmann::json;
using Ordered = nlohmann::ordered_json;

template <class J>
concept JsonValue = std::is_same_v<J, Value> || std::is_same_v<J, Ordered>;

// The member `key` of `object`, or nullptr when `object` is not an object or has no such member.
template <JsonValue J>
const J* Find(const J& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
template <JsonValue J>
J* Find(J& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Number text without its surrounding blanks (spaces, tabs) and without a leading '+'.
inline std::string_view TrimNumberText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    return text;
}

// The whole text as a decimal integer (surrounding blanks and a sign allowed), or nullopt.
inline std::optional<int64_t> ParseWholeNumber(std::string_view text) {
    text = TrimNumberText(text);
    int64_t out = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return out;
}

// An integer from a number (fractions truncated toward zero) or from text holding a number.
template <JsonValue J>
std::optional<int64_t> AsInt64(const J& v) {
    if (v.is_number_integer()) {
        return v.template get<int64_t>();
    }
    if (v.is_number_unsigned()) {
        auto u = v.template get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : static_cast<int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.template get<double>();
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) {
            return std::nullopt;
        }
        return static_cast<int64_t>(d);
    }
    if (v.is_string()) {
        const auto& s = v.template get_ref<const std::string&>();
        if (std::optional<int64_t> whole = ParseWholeNumber(s)) {
            return whole;
        }
        const std::string_view text = TrimNumberText(s);
        double d = 0;
        auto [dptr, dec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (dec == std::errc() && dptr == text.data() + text.size() && !text.empty() && std::isfinite(d) &&
            d < 9.2e18 && d > -9.2e18) {
            return static_cast<int64_t>(d);
        }
    }
    return std::nullopt;
}

// A floating-point value from a number or numeric text.
template <JsonValue J>
std::optional<double> AsDouble(const J& v) {
    if (v.is_number()) {
        return v.template get<double>();
    }
    if (v.is_string()) {
        const auto& s = v.template get_ref<const std::string&>();
        double d = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (ec == std::errc() && ptr == s.data() + s.size() && !s.empty()) {
            return d;
        }
    }
    return std::nullopt;
}

// Text from text, or from a number written as JSON writes it ("12", "1.5"). Booleans give "true"/"false".
template <JsonValue J>
std::optional<std::string> AsText(const J& v) {
    if (v.is_string()) {
        return v.template get<std::string>();
    }
    if (v.is_number() || v.is_boolean()) {
        return v.dump();
    }
    return std::nullopt;
}

// true from true, a non-zero number, or the text "true" / "1" (any letter case).
template <JsonValue J>
bool AsBool(const J& v) {
    if (v.is_boolean()) {
        return v.template get<bool>();
    }
    if (v.is_number()) {
        return v.template get<double>() != 0.0;
    }
    if (v.is_string()) {
        const auto& s = v.template get_ref<const std::string&>();
        if (s == "1") {
            return true;
        }
        if (s.size() != 4) {
            return false;
        }
        const char* t = "true";
        for (size_t i = 0; i < 4; ++i) {
            if (std::tolower(static_cast<unsigned char>(s[i])) != t[i]) {
                return false;
            }
        }
        return true;
    }
    return false;
}

template <JsonValue J>
int64_t ReadInt64(const J& object, std::string_view key, int64_t fallback = 0) {
    const J* v = Find(object, key);
    if (v == nullptr) {
        return fallback;
    }
    return AsInt64(*v).value_or(fallback);
}

template <JsonValue J>
int ReadInt(const J& object, std::string_view key, int fallback = 0) {
    int64_t v = ReadInt64(object, key, fallback);
    if (v > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (v < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

template <JsonValue J>
double ReadDouble(const J& object, std::string_view key, double fallback = 0.0) {
    const J* v = Find(object, key);
    return v == nullptr ? fallback : AsDouble(*v).value_or(fallback);
}

template <JsonValue J>
bool ReadBool(const J& object, std::string_view key, bool fallback = false) {
    const J* v = Find(object, key);
    return v == nullptr || v->is_null() ? fallback : AsBool(*v);
}

template <JsonValue J>
std::optional<std::string> ReadText(const J& object, std::string_view key) {
    const J* v = Find(object, key);
    return v == nullptr ? std::nullopt : AsText(*v);
}

template <JsonValue J>
std::string ReadTextOr(const J& object, std::string_view key, std::string_view fallback = {}) {
    auto t = ReadText(object, key);
    return t ? std::move(*t) : std::string(fallback);
}

// The deepest nesting of arrays and objects Parse accepts. The parser itself copes with any depth, but
// copying, comparing, converting and writing a value recurse once per level, so a document of a few hundred
// kilobytes of "[" would exhaust the stack long after it was parsed.
inline constexpr size_t kMaxParseDepth = 512;

// The byte offset of the bracket that opens nesting level `limit + 1`, or npos. Brackets inside strings do
// not count. A linear scan, far cheaper than the parse it guards.
inline size_t FindNestingBeyond(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

// Whether `text` holds a NUL byte; if so, `error` (when given) says where. JSON text never holds one (inside
// a string it must be escaped), but the parser underneath takes it for the end of the input and would
// accept "123" followed by NUL and anything at all. Checked before every parse, so a document is always the
// whole text. Lines count from 1, columns count the bytes read on the line, as the parser's own messages do.
inline bool HoldsNulByte(std::string_view text, std::string* error) {
    const size_t at = text.find('\0');
    if (at == std::string_view::npos) {
        return false;
    }
    if (error != nullptr) {
        const std::string_view before = text.substr(0, at);
        const size_t lineStart = before.rfind('\n') + 1;  // npos + 1 is 0: the first line
        size_t line = 1;
        for (char c : before) {
            line += c == '\n' ? 1 : 0;
        }
        *error = "parse error at line " + std::to_string(line) + ", column " +
                 std::to_string(at - lineStart + 1) + ": a NUL byte, which JSON text never holds";
    }
    return true;
}

// Parses text without throwing. Returns nullopt and fills `error` (when given) with a message naming the
// byte position of the fault. A number too large for a double ("1e400") is such a fault too: the parser
// raises it as out_of_range rather than parse_error. So is nesting deeper than kMaxParseDepth, and anything
// but whitespace after the value (a NUL byte included).
template <JsonValue J = Value>
std::optional<J> Parse(std::string_view text, std::string* error = nullptr) {
    if (HoldsNulByte(text, error)) {
        return std::nullopt;
    }
    if (size_t at = FindNestingBeyond(text, kMaxParseDepth); at != std::string_view::npos) {
        if (error != nullptr) {
            *error = "JSON nested deeper than " + std::to_string(kMaxParseDepth) + " levels at byte " +
                     std::to_string(at);
        }
        return std::nullopt;
    }
    try {
        return J::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
    }
    return std::nullopt;
}

// Loads a whole document (a story script, a large answer) as an ordered tree, equal to what
// Ordered::parse builds: member order and types kept, a repeated key's last value at its first place.
// Throws nothing for any input: returns nullopt and fills `error` (when given) with a message naming the line
// and column of the fault, also for a number too large for a double, invalid UTF-8, containers nested
// deeper than 512 levels and anything but whitespace after the value (a NUL byte included). Reads the text
// once, without copying it and without state kept between calls; several times as fast as Parse<Ordered> on
// large documents, whose largest array is read in pieces on several threads (see LoadSplit).
std::optional<Ordered> ParseOrdered(std::string_view text, std::string* error = nullptr);

// When ParseOrdered reads a document on more than one thread: a text of at least `from` bytes has the
// elements of its largest array read in up to `threads` pieces (0: one a processor core, at most 8) of at
// least `pieceBytes` bytes each, the first of them and the rest of the document on the calling thread. The
// tree and any error are the same whichever split is used; the defaults suit story documents (smaller texts,
// such as most server answers, stay on one thread), tests use small ones.
struct LoadSplit {
    size_t from = size_t{256} << 10;
    size_t pieceBytes = size_t{64} << 10;
    unsigned threads = 0;
};
std::optional<Ordered> ParseOrdered(std::string_view text, std::string* error, const LoadSplit& split);

}  // namespace Orvanta::Json
