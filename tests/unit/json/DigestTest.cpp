/*
 * Pins the MD5 and SHA-256 hex digests to known values, covering empty input, upper-case digits
 * and non-ASCII bytes given as literal or std::string.
 */
#include "json/Digest.h"

#include <gtest/gtest.h>

namespace Orvanta::Json {
namespace {

TEST(Digest, KnownValues) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc", HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5Hex("h\xC3\xA9"), Md5Hex(std::string("h\xC3\xA9")));
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace Orvanta::Json
