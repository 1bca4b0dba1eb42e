#pragma once
// Secrets of an authorisation (RFC 7636, RFC 6749 §10.10): random values from the kernel's generator, the
// PKCE verifier and its S256 challenge, and the fingerprint under which a token may appear in a log.

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvanta::Platform::Social {

// `bytes` octets from the kernel's random generator (getrandom), written as unpadded base64url. Throws
// std::runtime_error when the system has no random source (nothing sound can go on without one).
std::string RandomUrlSafeToken(size_t bytes);

// Unpadded base64url of `bytes` (RFC 4648 §5).
std::string Base64UrlEncode(std::string_view bytes);

struct Pkce {
    std::string verifier;   // 43 characters: 32 random octets; stays in this process
    std::string challenge;  // BASE64URL(SHA256(verifier)), sent with the authorisation request
};

// A fresh verifier with its S256 challenge.
Pkce NewPkce();

// BASE64URL(SHA256(ASCII(verifier))).
std::string CodeChallengeS256(std::string_view verifier);

// 43 to 128 characters of [A-Z a-z 0-9 - . _ ~].
bool IsValidCodeVerifier(std::string_view verifier);

// What a log may show of a token or code: "sha256:" and the first 8 hexadecimal digits of its digest.
// Enough to tell two tokens apart in a log, useless to anyone who reads it.
std::string Fingerprint(std::string_view secret);

}  // namespace Orvanta::Platform::Social
