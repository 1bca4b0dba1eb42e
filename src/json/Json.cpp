#include "json/Json.h"

#include <simdjson.h>
#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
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

    // `depth`: the containers around what is read, when that is a piece of a larger document.
    explicit EventBuilder(std::string_view text, size_t depth = 0) : text(text), outerDepth(depth) {}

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

    // The values read at the outermost level (the elements of a piece of an array), and the reverse: values
    // read elsewhere, taken as the next elements of the container being built.
    std::vector<Ordered> TakeValues() { return std::move(values); }
    void Adopt(std::vector<Ordered>& elements) {
        values.insert(values.end(), std::make_move_iterator(elements.begin()),
                      std::make_move_iterator(elements.end()));
    }

private:
    bool Push(Ordered value) {
        values.push_back(std::move(value));
        return true;
    }
    bool Open() {
        if (outerDepth + frames.size() >= kMaxDepth) {
            error = DepthFault(text);
            return false;
        }
        frames.emplace_back(values.size(), keys.size());
        return true;
    }

    std::string_view text;
    size_t outerDepth;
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

// The fast loader: one pass over the text, feeding the reference loader's tree builder, so both build the
// same tree by the same code. It takes exactly the grammar nlohmann takes and converts numbers as it does
// (integers unsigned unless written with a minus, beyond 64 bits a double, doubles correctly rounded).
// Whatever it does not decide exactly (any fault, a number it cannot convert without a range error, nesting
// beyond the limit) it turns down, returning false; the reference loader then decides and words the error.
// Nothing is copied beforehand, and it keeps no state between documents. The caller skips a byte-order mark
// and checks the UTF-8 of the whole text (outside text JSON is ASCII, so that checks every string in it).
class ArrayPieces;
class TextReader {
public:
    // With `pieces`, the array they were cut from takes its elements from them: reading goes on at its
    // closing bracket.
    TextReader(std::string_view text, EventBuilder& out, ArrayPieces* pieces = nullptr)
        : at(text.data()), end(text.data() + text.size()), out(out), pieces(pieces) {}

    // The whole text as one value or, with `list`, as one or more values separated by commas (a piece of
    // an array's elements).
    bool Read(bool list = false) {
        std::vector<char> open;  // '[' or '{' for every container being read, innermost last
        SkipBlanks();
        bool wantKey = false;
        for (;;) {
            if (wantKey) {
                std::string name;
                if (at == end || *at != '"' || !ReadString(name) || !out.key(name)) {
                    return false;
                }
                SkipBlanks();
                if (at == end || *at != ':') {
                    return false;
                }
                ++at;
                SkipBlanks();
            }
            if (at == end) {
                return false;
            }
            const char c = *at;
            if (c == '{' || c == '[') {
                const char* bracket = at++;
                if (!(c == '{' ? out.start_object(kUnknownSize) : out.start_array(kUnknownSize))) {
                    return false;
                }
                if (c == '[' && IsCut(bracket)) {
                    if (!TakePieces()) {
                        return false;
                    }
                    open.push_back(c);  // `at` is at its closing bracket: the array ends below
                } else {
                    SkipBlanks();
                    if (at == end || *at != (c == '{' ? '}' : ']')) {
                        open.push_back(c);
                        wantKey = c == '{';
                        continue;
                    }
                    ++at;
                    if (!(c == '{' ? out.end_object() : out.end_array())) {
                        return false;
                    }
                }
            } else if (!ReadScalar()) {
                return false;
            }
            // After a value: a comma and the next one, or the end of its container (and of the ones it ends).
            for (;;) {
                SkipBlanks();
                if (open.empty()) {
                    if (list && at != end && *at == ',') {
                        ++at;
                        SkipBlanks();
                        wantKey = false;
                        break;
                    }
                    return at == end;
                }
                if (at == end) {
                    return false;
                }
                if (*at == ',') {
                    ++at;
                    SkipBlanks();
                    wantKey = open.back() == '{';
                    break;
                }
                if (*at != (open.back() == '{' ? '}' : ']')) {
                    return false;
                }
                ++at;
                const bool closed = open.back() == '{' ? out.end_object() : out.end_array();
                open.pop_back();
                if (!closed) {
                    return false;
                }
            }
        }
    }

private:
    static constexpr size_t kUnknownSize = static_cast<size_t>(-1);

    bool IsCut(const char* bracket) const;
    bool TakePieces();

    void SkipBlanks() {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) {
            ++at;
        }
    }

    bool ReadScalar() {
        switch (*at) {
            case '"': {
                std::string value;
                return ReadString(value) && out.string(value);
            }
            case 't':
                return ReadWord("true") && out.boolean(true);
            case 'f':
                return ReadWord("false") && out.boolean(false);
            case 'n':
                return ReadWord("null") && out.null();
            default:
                return ReadNumber();
        }
    }

    bool ReadWord(std::string_view word) {
        if (static_cast<size_t>(end - at) < word.size() || std::string_view(at, word.size()) != word) {
            return false;
        }
        at += word.size();
        return true;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    bool SkipDigits() {
        const char* from = at;
        while (at != end && IsDigit(*at)) {
            ++at;
        }
        return at != from;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool ReadNumber() {
        const char* from = at;
        const bool negative = *at == '-';
        if (negative) {
            ++at;
        }
        if (at != end && *at == '0') {
            ++at;
        } else if (at == end || !IsDigit(*at) || !SkipDigits()) {
            return false;
        }
        bool whole = true;
        if (at != end && *at == '.') {
            ++at;
            if (!SkipDigits()) {
                return false;
            }
            whole = false;
        }
        if (at != end && (*at == 'e' || *at == 'E')) {
            ++at;
            if (at != end && (*at == '+' || *at == '-')) {
                ++at;
            }
            if (!SkipDigits()) {
                return false;
            }
            whole = false;
        }
        if (whole) {
            if (negative) {
                int64_t value = 0;
                const auto [ptr, ec] = std::from_chars(from, at, value);
                if (ec == std::errc() && ptr == at) {
                    return out.number_integer(value);
                }
            } else {
                uint64_t value = 0;
                const auto [ptr, ec] = std::from_chars(from, at, value);
                if (ec == std::errc() && ptr == at) {
                    return out.number_unsigned(value);
                }
            }
            // Beyond 64 bits: a double, as nlohmann reads it.
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(from, at, value);
        if (ec != std::errc() || ptr != at || !std::isfinite(value)) {
            return false;  // a range error (overflow, underflow) is the reference loader's to decide
        }
        return out.number_float(value, {});
    }

    bool ReadHex4(uint32_t& value) {
        if (end - at < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *at++;
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            value = value * 16 + digit;
        }
        return true;
    }

    static void AppendUtf8(std::string& text, uint32_t code) {
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    static bool IsPlainText(char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; }

    // The first byte from `from` that is not plain text: a quote, a backslash or a control character. Eight
    // bytes at a time: a byte of a word is flagged where it is zero after the XOR with a quote or a
    // backslash, or below 0x20; a flag can be wrong only above a right one, so the lowest is exact.
    static const char* PlainTextEnd(const char* from, const char* end) {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr uint64_t kOnes = 0x0101010101010101;
            constexpr uint64_t kHighBits = 0x8080808080808080;
            for (; end - from >= 8; from += 8) {
                uint64_t word = 0;
                std::memcpy(&word, from, sizeof word);
                const uint64_t quotes = word ^ (kOnes * '"');
                const uint64_t slashes = word ^ (kOnes * '\\');
                const uint64_t flags = (((quotes - kOnes) & ~quotes) | ((slashes - kOnes) & ~slashes) |
                                        ((word - kOnes * 0x20) & ~word)) &
                                       kHighBits;
                if (flags != 0) {
                    return from + std::countr_zero(flags) / 8;
                }
            }
        }
        while (from != end && IsPlainText(*from)) {
            ++from;
        }
        return from;
    }

    // The string whose opening quote is at `at`, unescaped into `text`. Raw control characters are faults.
    bool ReadString(std::string& text) {
        ++at;
        for (;;) {
            const char* from = at;
            at = PlainTextEnd(at, end);
            if (at == end) {
                return false;
            }
            text.append(from, at);
            const char c = *at++;
            if (c == '"') {
                return true;
            }
            if (c != '\\' || at == end) {
                return false;  // a raw control character, or the text ends inside an escape
            }
            const char escape = *at++;
            if (escape != 'u') {
                // The short escapes, and what each stands for.
                constexpr std::string_view kLetters = "\"\\/bfnrt";
                constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
                const size_t which = kLetters.find(escape);
                if (which == std::string_view::npos) {
                    return false;
                }
                text.push_back(kMeanings[which]);
                continue;
            }
            uint32_t code = 0;
            if (!ReadHex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) {
                return false;
            }
            if (code >= 0xD800 && code <= 0xDBFF) {  // the high half of a pair: the low half follows
                uint32_t low = 0;
                if (end - at < 2 || at[0] != '\\' || at[1] != 'u') {
                    return false;
                }
                at += 2;
                if (!ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) {
                    return false;
                }
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(text, code);
        }
    }

    const char* at;
    const char* end;
    EventBuilder& out;
    ArrayPieces* pieces;
};

// The closing quote of the string opened at `quote`, npos when it never closes.
size_t StringEnd(std::string_view text, size_t quote) {
    for (size_t at = quote + 1;; ++at) {
        at = text.find('"', at);
        if (at == std::string_view::npos) {
            return at;
        }
        size_t slashes = 0;
        while (text[at - 1 - slashes] == '\\') {  // stops at the opening quote at the latest
            ++slashes;
        }
        if (slashes % 2 == 0) {
            return at;
        }
    }
}

// The array with the most text between its brackets, found by brackets and quotes alone, and commas between
// its elements about every `step` bytes, where it can be cut into pieces. Nothing when the text has no array
// or its brackets or quotes do not pair up: the full reader then decides on its own.
struct Cut {
    size_t open = 0;
    size_t close = 0;
    size_t depth = 0;            // the containers around it
    std::vector<size_t> commas;  // the first comma between elements after every `step` bytes
};
std::optional<Cut> LargestArray(std::string_view text, size_t step) {
    struct Container {
        size_t open;
        bool array;
        size_t nextComma;  // where the next comma to keep may start
        std::vector<size_t> commas;
    };
    std::vector<Container> containers;
    std::optional<Cut> largest;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        switch (text[i]) {
            case '"':
                i = StringEnd(text, i);
                if (i == std::string_view::npos) {
                    return std::nullopt;
                }
                break;
            case '[':
            case '{':
                containers.push_back({i, text[i] == '[', i + step, {}});
                break;
            case ',':
                if (!containers.empty() && containers.back().array && i >= containers.back().nextComma) {
                    containers.back().commas.push_back(i);
                    containers.back().nextComma = i + step;
                }
                break;
            case ']':
            case '}': {
                if (containers.empty()) {
                    return std::nullopt;
                }
                Container& last = containers.back();
                if (last.array && (!largest || i - last.open > largest->close - largest->open)) {
                    largest = Cut{last.open, i, containers.size() - 1, std::move(last.commas)};
                }
                containers.pop_back();
                break;
            }
            default:
                break;
        }
    }
    return largest;
}

// The elements of one array of a large document, read in pieces on threads of their own while the calling
// thread reads the first piece and then the rest of the document. The pieces are cut at commas between
// elements; what the text means decides nothing here: a piece is read as a list of values, so the array
// takes their elements only if each piece is such a list, and then the whole array is well formed.
class ArrayPieces {
public:
    ArrayPieces(std::string_view text, const Cut& cut, size_t count) : text(text), cut(cut) {
        std::vector<size_t> bounds{cut.open};  // the bracket and the commas the pieces lie between
        for (size_t comma : cut.commas) {
            if (bounds.size() < count && comma - cut.open >= (cut.close - cut.open) * bounds.size() / count) {
                bounds.push_back(comma);
            }
        }
        bounds.push_back(cut.close);
        pieces.resize(bounds.size() - 1);
        for (size_t p = 0; p < pieces.size(); ++p) {
            pieces[p].text = text.substr(bounds[p] + 1, bounds[p + 1] - bounds[p] - 1);
        }
    }
    ArrayPieces(const ArrayPieces&) = delete;
    ArrayPieces& operator=(const ArrayPieces&) = delete;
    ~ArrayPieces() { Join(); }

    size_t Count() const { return pieces.size(); }

    // Every piece but the first on a thread of its own (on the calling one when no thread can be had), the
    // first on the calling one.
    void Read() {
        for (size_t p = 1; p < pieces.size(); ++p) {
            try {
                threads.emplace_back([this, p] { ReadPiece(pieces[p]); });
            } catch (const std::system_error&) {
                ReadPiece(pieces[p]);
            }
        }
        ReadPiece(pieces.front());
    }

    bool IsOpeningBracket(const char* bracket) const { return bracket == text.data() + cut.open; }
    const char* ClosingBracket() const { return text.data() + cut.close; }

    // The elements of every piece, in order, given to `out`; false when a piece is not a list of values.
    bool Into(EventBuilder& out) {
        Join();
        for (Piece& piece : pieces) {
            if (piece.failure) {
                std::rethrow_exception(piece.failure);
            }
        }
        for (Piece& piece : pieces) {
            if (!piece.read) {
                return false;
            }
            out.Adopt(piece.elements);
        }
        return true;
    }

private:
    struct Piece {
        std::string_view text;
        bool read = false;
        std::vector<Ordered> elements;
        std::exception_ptr failure;  // what the reading threw (it only allocates), thrown again by Into
    };

    void ReadPiece(Piece& piece) const {
        try {
            EventBuilder builder(piece.text, cut.depth + 1);
            piece.read = TextReader(piece.text, builder).Read(true);
            if (piece.read) {
                piece.elements = builder.TakeValues();
            }
        } catch (...) {
            piece.failure = std::current_exception();
        }
    }

    void Join() {
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
    }

    std::string_view text;
    Cut cut;
    std::vector<Piece> pieces;
    std::vector<std::thread> threads;
};

bool TextReader::IsCut(const char* bracket) const {
    return pieces != nullptr && pieces->IsOpeningBracket(bracket);
}

bool TextReader::TakePieces() {
    if (!pieces->Into(out)) {
        return false;
    }
    at = pieces->ClosingBracket();
    return true;
}

// How many pieces the array is read in: 0 when it is too small to gain from threads.
size_t PieceCount(const Cut& cut, const LoadSplit& split) {
    const size_t threads =
        split.threads != 0 ? split.threads : std::min(std::thread::hardware_concurrency(), 8U);
    const size_t count =
        std::min<size_t>(threads, (cut.close - cut.open) / std::max<size_t>(split.pieceBytes, 1));
    return count >= 2 ? count : 0;
}

std::optional<Ordered> ParseInOnePass(std::string_view text, const LoadSplit& split) {
    const std::string_view whole = text;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);  // a leading byte-order mark, which nlohmann skips
    }
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        return std::nullopt;
    }
    std::optional<ArrayPieces> pieces;
    if (text.size() >= split.from) {
        // Cut points a quarter of a piece apart share the elements out evenly enough.
        if (const std::optional<Cut> cut = LargestArray(text, std::max<size_t>(split.pieceBytes / 4, 1))) {
            if (const size_t count = PieceCount(*cut, split); count != 0) {
                pieces.emplace(text, *cut, count);
            }
        }
    }
    if (pieces && pieces->Count() >= 2) {
        pieces->Read();
    } else {
        pieces.reset();  // too few elements to share out
    }
    EventBuilder builder(whole);
    if (!TextReader(text, builder, pieces ? &*pieces : nullptr).Read()) {
        return std::nullopt;
    }
    return builder.Result();
}

}  // namespace

std::optional<Ordered> ParseOrdered(std::string_view text, std::string* error) {
    return ParseOrdered(text, error, LoadSplit{});
}

std::optional<Ordered> ParseOrdered(std::string_view text, std::string* error, const LoadSplit& split) {
    if (HoldsNulByte(text, error)) {
        return std::nullopt;
    }
    if (auto fast = ParseInOnePass(text, split)) {
        return fast;
    }
    return ParseByEvents(text, error);
}

}  // namespace Orvanta::Json
