/*
 * Turns an untrusted address into a decoded link or a single error, stopping at the first check
 * that fails. The raw text passes length, character, scheme and host checks before anything is
 * decoded. Path and query are then split on their raw separators and each piece is decoded by
 * itself, so an escaped separator stays part of its piece. The rules that depend on the host come
 * last, once all the pieces are known. No state is kept between calls.
 */
#include "services/analytics/DeepLink.h"

#include <cctype>
#include <cstdint>

#include "json/Text.h"

namespace Orvanta::Services {
namespace {

constexpr std::string_view kScheme = "orvanta://";

// The characters of an address: unreserved, sub-delimiters, ":", "@", "/", "?" and the escape "%".
bool IsAddressCharacter(char c) {
    // The cast matters: passing a negative char to isalnum is undefined behaviour, and bytes from
    // 0x80 up are negative where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
        return true;
    }
    return std::string_view("-._~!$&'()*+,;=:@/?%").find(c) != std::string_view::npos;
}

// Walks the text one character at a time: the lead byte gives the number of continuation bytes,
// and each of those adds six bits to the code point. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // For the bytes C3 A9 the lead matches this case, giving one extra byte and code 3; the
        // continuation adds 0x29, so the code is (3 << 6) | 0x29 = 0xE9.
        if ((c & 0xE0U) == 0xC0U) {
            extra = 1;
            code = c & 0x1FU;
        } else if ((c & 0xF0U) == 0xE0U) {
            extra = 2;
            code = c & 0x0FU;
        } else if ((c & 0xF8U) == 0xF0U) {
            extra = 3;
            code = c & 0x07U;
        } else {
            // Reached by a continuation byte with no lead before it, and by bytes from 0xF8 up,
            // which start no UTF-8 character.
            return false;
        }
        // i + extra is the index of the character's last byte, so a character cut off by the end
        // of the text is refused before the loop reads past it.
        if (i + extra >= text.size()) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
            code = (code << 6U) | (next & 0x3FU);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by the number of extra bytes and holds the smallest code that needs
        // that length. C0 AF decodes to 0x2F, below 0x80, so this longer spelling of "/" is
        // refused.
        if (code < kMinimum[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Percent-decodes one component; nullopt for a malformed escape or a decoded control character or broken
// UTF-8.
std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside this piece: "%4" has size 2, and 0 + 2 >= 2 refuses it,
        // while "%41" passes.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = Text::HexDigitValue(text[i + 1]);
        const int low = Text::HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const auto byte = static_cast<unsigned char>((high << 4) | low);
        if (byte < 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
        out += static_cast<char>(byte);
        // Skips the two digits; the loop's own increment then steps past them to the next
        // character.
        i += 2;
    }
    // Checked on the finished text because one character may span several escapes, such as
    // "%C3%A9"; neither byte is valid alone.
    if (!IsValidUtf8(out)) {
        return std::nullopt;
    }
    return out;
}

DeepLinkResult Fail(DeepLinkError error) {
    return {.link = std::nullopt, .error = error};
}

}  // namespace

const char* DeepLinkErrorName(DeepLinkError error) {
    switch (error) {
        case DeepLinkError::None:
            return "none";
        case DeepLinkError::Empty:
            return "empty";
        case DeepLinkError::TooLong:
            return "too long";
        case DeepLinkError::BadCharacter:
            return "bad character";
        case DeepLinkError::NotOrvanta:
            return "not an orvanta address";
        case DeepLinkError::UnknownHost:
            return "unknown host";
        case DeepLinkError::BadEscape:
            return "bad escape";
        case DeepLinkError::BadPath:
            return "bad path";
        case DeepLinkError::BadQuery:
            return "bad query";
    }
    // Serves a value outside the enumerators; the switch has no default, so compilers can warn
    // when a new enumerator lacks a case.
    return "unknown";
}

bool IsNotificationId(std::string_view text) {
    if (text.empty() || text.size() > MAX_NOTIFICATION_ID_BYTES) {
        return false;
    }
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

DeepLinkResult ParseDeepLink(std::string_view text) {
    if (text.empty()) {
        return Fail(DeepLinkError::Empty);
    }
    if (text.size() > MAX_DEEP_LINK_BYTES) {
        return Fail(DeepLinkError::TooLong);
    }
    for (char c : text) {
        if (!IsAddressCharacter(c)) {
            return Fail(DeepLinkError::BadCharacter);
        }
    }
    // Only the prefix is lowered for the comparison, so kScheme itself must stay lower case.
    if (text.size() < kScheme.size() || Text::ToLowerAscii(text.substr(0, kScheme.size())) != kScheme) {
        return Fail(DeepLinkError::NotOrvanta);
    }

    std::string_view rest = text.substr(kScheme.size());
    // The query is cut off before the path is looked for, so a "/" inside it is not taken for the
    // start of the path. Only the first "?" separates; later ones belong to the query.
    const size_t queryAt = rest.find('?');
    std::string_view query =
        queryAt == std::string_view::npos ? std::string_view{} : rest.substr(queryAt + 1);
    rest = rest.substr(0, queryAt);
    const size_t pathAt = rest.find('/');
    // The host is all the text before the first "/", and it is not decoded. "open:80" or
    // "user@open" therefore equals no known host and is refused below.
    const std::string host = Text::ToLowerAscii(rest.substr(0, pathAt));
    std::string_view pathText =
        pathAt == std::string_view::npos ? std::string_view{} : rest.substr(pathAt + 1);

    DeepLink link;
    link.address = std::string(text);
    link.host = host;
    if (host == "open") {
        link.kind = DeepLinkKind::Attribution;
    } else if (host == "notification") {
        link.kind = DeepLinkKind::Notification;
    } else {
        return Fail(DeepLinkError::UnknownHost);
    }

    // Each turn takes the text up to the next "/". "event_12//x/" gives "event_12" and "x", while
    // "a%2Fb" stays one segment that decodes to "a/b".
    while (!pathText.empty()) {
        const size_t slash = pathText.find('/');
        std::string_view segment = pathText.substr(0, slash);
        pathText = slash == std::string_view::npos ? std::string_view{} : pathText.substr(slash + 1);
        if (segment.empty()) {
            continue;
        }
        std::optional<std::string> decoded = Decode(segment);
        if (!decoded) {
            return Fail(DeepLinkError::BadEscape);
        }
        link.path.push_back(std::move(*decoded));
    }

    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (item.empty()) {
            continue;
        }
        // The first "=" separates, so "a=b=c" is name "a" with value "b=c", and an item without
        // "=" has an empty value. A "+" stays a plus sign.
        const size_t eq = item.find('=');
        std::optional<std::string> name = Decode(item.substr(0, eq));
        std::optional<std::string> value =
            Decode(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1));
        if (!name || !value) {
            return Fail(DeepLinkError::BadEscape);
        }
        // Tested before appending, so the 32nd parameter is accepted and a 33rd refused. Empty
        // items were skipped above and do not count; repeated names are all kept.
        if (name->empty() || link.query.size() == MAX_DEEP_LINK_PARAMETERS) {
            return Fail(DeepLinkError::BadQuery);
        }
        link.query.emplace_back(std::move(*name), std::move(*value));
    }

    if (link.kind == DeepLinkKind::Attribution && link.path.empty()) {
        return Fail(DeepLinkError::BadPath);
    }
    if (link.kind == DeepLinkKind::Notification) {
        // The size test comes first, so path[0] exists when it is read. The id is checked after
        // decoding: "%31%37" is accepted as "17".
        if (link.path.size() != 1 || !IsNotificationId(link.path[0])) {
            return Fail(DeepLinkError::BadPath);
        }
        link.notificationId = link.path[0];
    }
    return {.link = std::move(link), .error = DeepLinkError::None};
}

}  // namespace Orvanta::Services
