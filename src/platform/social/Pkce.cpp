/*
 * Makes the random values and digests that a sign-in relies on. NewPkce draws a verifier through
 * RandomUrlSafeToken and derives its challenge with CodeChallengeS256, and both end in
 * Base64UrlEncode. The functions share no state.
 */
#include "platform/social/Pkce.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "json/Digest.h"
#include "json/Text.h"

namespace Orvanta::Platform::Social {

namespace {

// Turns the hexadecimal digest back into raw bytes, two digits each ("a7" gives 10 * 16 + 7 =
// 167). The challenge must encode these bytes; encoding the hexadecimal text would give a
// different value.
std::string Sha256Bytes(std::string_view input) {
    const std::string hex = Json::Sha256Hex(input);
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] =
            static_cast<char>(Text::HexDigitValue(hex[2 * i]) * 16 + Text::HexDigitValue(hex[2 * i + 1]));
    }
    return bytes;
}

}  // namespace

std::string RandomUrlSafeToken(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from `filled` until the buffer is full.
    while (filled < bytes) {
        ssize_t n = ::getrandom(buffer.data() + filled, bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("The system's random generator is not available");
        }
        filled += static_cast<size_t>(n);
    }
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

std::string Base64UrlEncode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact length without padding: 32 bytes give (128 + 2) / 3 = 43 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts through unsigned char keep a negative char from spreading its sign bits over
        // the other bytes.
        const auto n = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One byte left over gives two characters and two bytes give three; the missing low bits are
    // zero.
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        if (rest == 2) {
            out += kAlphabet[(n >> 6) & 63];
        }
    }
    return out;
}

Pkce NewPkce() {
    Pkce pkce;
    pkce.verifier = RandomUrlSafeToken(32);
    // Hashes the verifier's text, not the octets behind it, since the text is what Exchange sends.
    pkce.challenge = CodeChallengeS256(pkce.verifier);
    return pkce;
}

std::string CodeChallengeS256(std::string_view verifier) {
    return Base64UrlEncode(Sha256Bytes(verifier));
}

bool IsValidCodeVerifier(std::string_view verifier) {
    if (verifier.size() < 43 || verifier.size() > 128) {
        return false;
    }
    for (char c : verifier) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (!unreserved) {
            return false;
        }
    }
    return true;
}

std::string Fingerprint(std::string_view secret) {
    return "sha256:" + Json::Sha256Hex(secret).substr(0, 8);
}

}  // namespace Orvanta::Platform::Social
