// SPDX-License-Identifier: Apache-2.0
// The base64 BIO chain and the AES-128-CFB cipher that the AES form uses,
// against their published vectors (RFC 4648 section 10, NIST SP 800-38A
// F.3.13 and F.3.14).
#include <gtest/gtest.h>

#include <string>

#include "login/aes_cfb.h"
#include "login/base64_bio.h"

namespace pwd_policy_test {
namespace {

using pwd_policy::detail::aes_128_cfb_crypt;
using pwd_policy::detail::base64_decode;
using pwd_policy::detail::base64_encode;
using pwd_policy::detail::CipherDirection;

std::string unhex(const std::string &hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

const unsigned char *u(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

TEST(CryptoPrimitivesTest, Base64Rfc4648) {
    struct Case {
        const char *data;
        const char *text;
    } const cases[] = {
        {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case &c : cases) {
        const std::string data = c.data;
        char text[512];
        const int length = base64_encode(u(data), static_cast<int>(data.size()), text, sizeof text);
        ASSERT_GE(length, 0) << c.data;
        EXPECT_EQ(std::string(text, static_cast<size_t>(length)), c.text) << c.data;

        const std::string encoded = c.text;
        unsigned char decoded[512] = {};
        const int n = base64_decode(encoded.c_str(), static_cast<int>(encoded.size()), decoded);
        EXPECT_EQ(
            std::string(reinterpret_cast<char *>(decoded), n > 0 ? static_cast<size_t>(n) : 0),
            data)
            << c.text;
    }
}

TEST(CryptoPrimitivesTest, Base64OneLineAndLimits) {
    // 375 bytes: 500 characters on one line, no line break.
    const std::string data(375, '\xa5');
    char text[512];
    const int length = base64_encode(u(data), static_cast<int>(data.size()), text, sizeof text);
    ASSERT_EQ(length, 500);
    EXPECT_EQ(std::string(text, 500).find('\n'), std::string::npos);
    // A result that would not fit is refused.
    EXPECT_EQ(base64_encode(u(data), static_cast<int>(data.size()), text, 500), -1);
    // Nothing to encode leaves the memory BIO without data: no result (the
    // AES form never encodes an empty password).
    EXPECT_EQ(base64_encode(u(data), 0, text, sizeof text), -1);
    // Text that is no base64 decodes to nothing.
    unsigned char decoded[16] = {};
    EXPECT_LE(base64_decode("!!!!", 4, decoded), 0);
}

TEST(CryptoPrimitivesTest, Aes128Cfb128Sp800_38a) {
    const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = unhex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher = unhex(
        "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
        "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
    // Whole blocks and a cut length (CFB needs no block completion).
    for (size_t length : {plain.size(), size_t{1}, size_t{17}, size_t{45}}) {
        std::string out(length, '\0');
        ASSERT_TRUE(aes_128_cfb_crypt(u(key), u(iv), u(plain), length,
                                      reinterpret_cast<unsigned char *>(out.data()),
                                      CipherDirection::kEncrypt));
        EXPECT_EQ(out, cipher.substr(0, length)) << "encrypt " << length;
        ASSERT_TRUE(aes_128_cfb_crypt(u(key), u(iv), u(cipher), length,
                                      reinterpret_cast<unsigned char *>(out.data()),
                                      CipherDirection::kDecrypt));
        EXPECT_EQ(out, plain.substr(0, length)) << "decrypt " << length;
    }
}

}  // namespace
}  // namespace pwd_policy_test
