#pragma once
// Message digests on OpenSSL, as hexadecimal text.

#include <string>
#include <string_view>

namespace Orvanta::Json {

enum class HexCase { Lower, Upper };

// MD5 of the bytes of `input`: 32 hexadecimal digits.
std::string Md5Hex(std::string_view input, HexCase letters = HexCase::Lower);

// SHA-256 of the bytes of `input`: 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view input);

}  // namespace Orvanta::Json
