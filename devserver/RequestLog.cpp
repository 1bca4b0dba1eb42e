/*
 * Keeps a bounded in-memory list of received requests as JSON objects that are valid UTF-8
 * throughout. Add cuts the body, turns every text into showable form and masks authorization
 * headers before it takes the lock, then appends the entry and drops the oldest ones over
 * capacity. One mutex guards the list, so requests can be added, read and cleared from different
 * threads.
 */
#include "devserver/RequestLog.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "json/Digest.h"

namespace Orvanta::DevServer {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t SequenceLength(std::string_view text) {
    // Needs non-empty text, since the lead byte is read unchecked; both callers ask only while
    // bytes remain.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // the range of the first continuation byte, which rules out overlong forms,
    unsigned char high = 0xBF;  // surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // 0x80 to 0xBF can only continue a sequence, 0xC0 and 0xC1 would start overlong forms, and
        // 0xF5 upwards lies beyond Unicode.
        return 0;
    }
    // The size test must come first, because it keeps the reads of later bytes inside the text.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsShowable(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text.substr(i));
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

bool IsAuthorization(std::string_view name) {
    constexpr std::string_view kName = "authorization";
    // The four-iterator form also compares lengths, so a mere prefix doesn't match. Only the
    // header's side is lowered, so kName must stay in lower case.
    return std::equal(name.begin(), name.end(), kName.begin(), kName.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// "Bearer …1a2b3c4d" for a bearer token; the scheme and "…" alone for any other credential.
std::string MaskedAuthorization(std::string_view value) {
    const auto space = value.find(' ');
    // Without a space there is no scheme to tell apart, and the whole value may be the secret, so
    // none of it is kept.
    if (space == std::string_view::npos) {
        return "…";
    }
    const std::string_view scheme = value.substr(0, space);
    std::string masked = std::string(scheme) + " …";
    // The match is case-sensitive. "Bearer abc" becomes "Bearer …ba7816bf", while "bearer abc"
    // becomes just "bearer …".
    if (scheme == "Bearer") {
        masked += Json::Sha256Hex(value.substr(space + 1)).substr(0, 8);
    }
    return masked;
}

Ordered Pairs(const std::vector<std::pair<std::string, std::string>>& pairs, bool headers) {
    Ordered out = Ordered::object();
    for (const auto& [name, value] : pairs) {
        out[ShowableText(name)] =
            ShowableText(headers && IsAuthorization(name) ? MaskedAuthorization(value) : value);
    }
    return out;
}

}  // namespace

std::string ShowableText(std::string_view text) {
    static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text.substr(i));
        if (length == 0) {
            // Only this one byte is escaped and decoding resumes at the next, so valid text after
            // a bad byte survives. Byte 0xE9 gives the digits E (14) and 9.
            const auto byte = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

RequestLog::RequestLog(std::size_t capacity, std::size_t maxBodyBytes)
    : capacity_(capacity), maxBodyBytes_(maxBodyBytes) {}

void RequestLog::Add(const ReceivedRequest& request) {
    std::string_view body = request.body;
    const bool cut = body.size() > maxBodyBytes_;
    if (cut) {
        std::size_t end = maxBodyBytes_;
        // body[end] is the first byte dropped; while it is a continuation byte, the cut would
        // split a character. With a limit of 4, "abc€" (6 bytes) has a continuation byte at 4 and
        // the lead byte at 3, so "abc" is kept.
        while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) {
            --end;  // not inside a character
        }
        body = body.substr(0, end);
    }
    // Tested after the cut, so the flag describes the stored part only. Escaping can make that
    // part up to four times as long as the body limit.
    const bool escaped = !IsShowable(body);
    Ordered entry{{"method", ShowableText(request.method)},
                  {"path", ShowableText(request.path)},
                  {"query", Pairs(request.query, false)},
                  {"headers", Pairs(request.headers, true)},
                  {"body", escaped ? ShowableText(body) : std::string(body)}};
    if (cut) {
        entry["body_cut"] = true;
        // The size comes from the request, as the local view has already been shortened.
        entry["body_bytes"] = request.body.size();
    }
    if (escaped) {
        entry["body_escaped"] = true;
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // With a capacity of 0 the new entry is dropped again at once.
    while (entries_.size() > capacity_) {
        entries_.pop_front();
    }
}

Ordered RequestLog::Entries() const {
    std::lock_guard lock(mutex_);
    // Copies the entries under the lock, so the caller's array is unaffected by a later Add or
    // Clear.
    Ordered out = Ordered::array();
    for (const auto& entry : entries_) {
        out.push_back(entry);
    }
    return out;
}

std::size_t RequestLog::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void RequestLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace Orvanta::DevServer
