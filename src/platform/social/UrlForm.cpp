/*
 * Turns name/value pairs into query or form text and back, and edits the query part of an address.
 * ParseForm splits the raw text at "&" and "=" before it decodes, and EncodeForm encodes before it
 * joins, so a separator inside a value survives a round trip. The address functions set the
 * fragment aside first, work on the part before it and put it back last.
 */
#include "platform/social/UrlForm.h"

#include <algorithm>

#include "json/Text.h"

namespace Orvanta::Platform::Social {

namespace {}  // namespace

std::string PercentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both hex digits must lie inside the text: "%41" passes with i = 0 because 2 < 3, and
        // gives 4 * 16 + 1 = 65, "A". "%4" at the end falls through and is copied as it stands.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = Text::HexDigitValue(text[i + 1]);
            const int lo = Text::HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (c == '+' && plusAsSpace) ? ' ' : c;
    }
    return out;
}

std::string EncodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Each pair writes at least "=", so `out` is empty only before the first pair, even when
        // that pair's name is empty.
        if (!out.empty()) {
            out += '&';
        }
        out += PercentEncode(name);
        out += '=';
        out += PercentEncode(value);
    }
    return out;
}

FormFields ParseForm(std::string_view text) {
    FormFields fields;
    while (!text.empty()) {
        const size_t end = text.find('&');
        const std::string_view piece = text.substr(0, end);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                fields.emplace_back(PercentDecode(piece), std::string());
            } else {
                fields.emplace_back(PercentDecode(piece.substr(0, eq)), PercentDecode(piece.substr(eq + 1)));
            }
        }
        // The last piece has no "&" after it. Without this break npos + 1 would wrap to 0, nothing
        // would be removed and the loop would not end.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return fields;
}

// The result is a view into `url`, so it is valid only as long as the caller's text. Cutting at
// "#" first keeps a "?" inside the fragment from being taken for the query.
std::string_view QueryOf(std::string_view url) {
    const size_t hash = url.find('#');
    url = url.substr(0, hash);
    const size_t question = url.find('?');
    return question == std::string_view::npos ? std::string_view() : url.substr(question + 1);
}

std::string AppendQuery(std::string_view url, const FormFields& fields) {
    const size_t hash = url.find('#');
    const std::string_view base = url.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
    std::string out(base);
    if (!fields.empty()) {
        if (base.find('?') == std::string_view::npos) {
            out += '?';
        } else if (!out.ends_with('?') && !out.ends_with('&')) {
            // "a?x=1#f" with b=2 becomes "a?x=1&b=2#f", while "a?" and "a?x=1&" already end in a
            // separator and get no second one.
            out += '&';
        }
        out += EncodeForm(fields);
    }
    out += fragment;
    return out;
}

// Rebuilds the whole query from decoded pairs, so untouched fields may change spelling: "+" comes
// back as "%20" and a bare "b" as "b=".
std::string WithQueryField(std::string_view url, std::string_view name, std::string_view value) {
    const size_t hash = url.find('#');
    const std::string_view withoutFragment = url.substr(0, hash);
    const size_t question = withoutFragment.find('?');
    const std::string_view base = withoutFragment.substr(0, question);
    FormFields fields = ParseForm(QueryOf(url));
    bool found = false;
    for (auto& [n, v] : fields) {
        if (n == name) {
            v = std::string(value);
            found = true;
        }
    }
    if (!found) {
        fields.emplace_back(std::string(name), std::string(value));
    }
    // `base` has neither query nor fragment, so AppendQuery starts a fresh "?" and the fragment
    // has to be added afterwards.
    std::string out = AppendQuery(base, fields);
    if (hash != std::string_view::npos) {
        out += url.substr(hash);
    }
    return out;
}

std::optional<std::string> SingleField(const FormFields& fields, std::string_view name) {
    const std::pair<std::string, std::string>* match = nullptr;
    for (const auto& field : fields) {
        if (field.first == name) {
            if (match != nullptr) {
                return std::nullopt;
            }
            match = &field;
        }
    }
    return match == nullptr ? std::nullopt : std::optional<std::string>(match->second);
}

bool HasField(const FormFields& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
}

}  // namespace Orvanta::Platform::Social
