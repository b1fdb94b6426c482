// SPDX-License-Identifier: Apache-2.0
// The MD5 digest against the RFC 1321 test suite.
#include <cstring>
#include <string>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using Md5DigestTest = SettingsTest;

std::string md5_hex(const std::string &data) {
    unsigned char digest[16] = {};
    // The length is passed apart from the pointer, so zero bytes in data count. EXPECT_EQ it must
    // be, as ASSERT_EQ works only in functions that return void.
    EXPECT_EQ(pwd_policy_md5_password(reinterpret_cast<const unsigned char *>(data.data()),
                                      static_cast<unsigned int>(data.size()), digest),
              1);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        // High half first: the byte 0xd4 becomes "d4".
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    return hex;
}

// The 62-byte input fits one 64-byte block, but with its padding and length field (62 + 9 = 71) it
// does not, and the 80-byte input itself runs past one block, so work that spans two blocks is
// covered.
TEST_F(Md5DigestTest, Rfc1321Suite) {
    struct Case {
        std::string data;
        const char *digest;
    } const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) EXPECT_EQ(md5_hex(c.data), c.digest) << "input \"" << c.data << '"';
}

TEST_F(Md5DigestTest, LengthCountsBytesNotTheText) {
    // Only the first three bytes of "abcdef"; a zero byte inside is data.
    const unsigned char data[] = "abc\0ef";
    unsigned char digest[16] = {};
    ASSERT_EQ(pwd_policy_md5_password(data, 3, digest), 1);
    unsigned char abc[16] = {};
    ASSERT_EQ(pwd_policy_md5_password(reinterpret_cast<const unsigned char *>("abc"), 3, abc), 1);
    EXPECT_EQ(std::memcmp(digest, abc, 16), 0);
    // The explicit 6 keeps the string constructor from stopping at the zero byte.
    EXPECT_EQ(md5_hex(std::string("abc\0ef", 6)), "c983a303ec0c81567c3bc3b8e85ed509");
}

TEST_F(Md5DigestTest, MissingPointersComputeNothing) {
    unsigned char digest[16];
    // The fill shows whether a refused call touches the digest. A null input is refused even with
    // length 0, while the empty string in the suite above, a valid pointer with length 0, does
    // give a digest.
    std::memset(digest, 0xAB, sizeof digest);
    EXPECT_EQ(pwd_policy_md5_password(nullptr, 0, digest), 0);
    EXPECT_EQ(pwd_policy_md5_password(nullptr, 5, digest), 0);
    for (unsigned char b : digest) EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(pwd_policy_md5_password(reinterpret_cast<const unsigned char *>("abc"), 3, nullptr),
              0);
}

}  // namespace
}  // namespace pwd_policy_test
