/*
 * Both public functions only choose an algorithm and letter case, then share one path: hash in a
 * single OpenSSL call, then spell out the bytes.
 */
#include "json/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace Orvanta::Json {
namespace {

std::string Hex(const unsigned char* bytes, unsigned int length, HexCase letters) {
    const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so 0x3A gives "3a"; unsigned bytes keep the index within 0 to 15.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
    return out;
}

std::string Digest(const EVP_MD* kind, std::string_view input, HexCase letters) {
    // Room for OpenSSL's largest digest; `length` receives the bytes really written, 16 for MD5.
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), out.data(), &length, kind, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    return Hex(out.data(), length, letters);
}

}  // namespace

std::string Md5Hex(std::string_view input, HexCase letters) { return Digest(EVP_md5(), input, letters); }

std::string Sha256Hex(std::string_view input) { return Digest(EVP_sha256(), input, HexCase::Lower); }

}  // namespace Orvanta::Json
