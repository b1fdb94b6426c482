// SPDX-License-Identifier: Apache-2.0
// The AES form: encoder, index digits, form check, decoding and its failures.
#include <openssl/evp.h>

#include <cstdlib>
#include <random>
#include <string>

#include "reversible_test_support.h"

namespace pwd_policy_test {
namespace {

using AesFormTest = ReversibleTest;

size_t aes_length(size_t length) {
    // Nine characters surround the base64 part: "$10$", three index digits, "$" and the closing
    // "$". Base64 takes four characters for each started group of three bytes, so 1 byte gives 4 +
    // 9 = 13 and 375 bytes give 500 + 9 = 509.
    return (length + 2) / 3 * 4 + 9;
}

std::string aes_encrypt(const std::string &password, const char *index) {
    // The extra byte is for the terminator. The encoder is told exactly this size, so a text
    // longer than the formula allows cannot pass.
    GuardedBuffer out(aes_length(password.size()) + 1);
    EXPECT_EQ(login_password_encrypt(password.c_str(), out.data(), index,
                                     static_cast<unsigned>(out.size())),
              PWD_CRYPT_CIPHER);
    EXPECT_TRUE(out.guard_intact());
    return out.text();
}

std::string random_password(std::mt19937 &rng, size_t length) {
    // Zero is left out because the password is passed as a C string, which a zero byte would cut
    // short.
    std::uniform_int_distribution<int> byte(1, 255);
    std::string password;
    for (size_t i = 0; i < length; ++i) password.push_back(static_cast<char>(byte(rng)));
    return password;
}

std::string index_field(unsigned index) {
    char field[4];
    std::snprintf(field, sizeof field, "%03x", index);
    return field;
}

// The edges of a three-byte group matter: 62 and 63 bytes both need 21 groups, 84 + 9 = 93. The
// function also answers for 376 bytes, which the encoder refuses, and treats a negative length
// like 0.
TEST_F(AesFormTest, TextLength) {
    struct Case {
        int length;
        int text_length;
    } const cases[] = {
        {0, 9},
        {1, 13},
        {2, 13},
        {3, 13},
        {4, 17},
        {62, 93},
        {63, 93},
        {375, 509},
        {376, 513},
        {-1, 9},
        {2147483647, 2147483647},  // saturates: no such form can exist
    };
    for (const Case &c : cases) {
        EXPECT_EQ(login_chk_get_aes_len(c.length), c.text_length) << "length " << c.length;
    }
}

TEST_F(AesFormTest, RoundTripEveryLength) {
    std::mt19937 rng(1024);
    std::uniform_int_distribution<unsigned> index_of(0, 9999);
    for (size_t length = 1; length <= 375; ++length) {
        const std::string password = random_password(rng, length);
        // At most four digits, as many as the encoder reads. The field must hold the value modulo
        // 1024: 9999 - 9 * 1024 = 783, "30f".
        const unsigned value = index_of(rng);
        const std::string digits = std::to_string(value);
        const std::string text = aes_encrypt(password, digits.c_str());
        ASSERT_EQ(text.size(), aes_length(length)) << length << " bytes";
        EXPECT_EQ(text.substr(0, 4), "$10$");
        EXPECT_EQ(text.substr(4, 3), index_field(value % 1024)) << "digits " << digits;
        EXPECT_EQ(login_chk_isvalid_aes_pwd(text.c_str()), 1) << length << " bytes";
        EXPECT_EQ(login_chk_priv_password(text.c_str()), 0);

        // Exactly one byte more than the password holds the clear text.
        GuardedBuffer exact(length + 1);
        EXPECT_EQ(login_password_decrypt(text.c_str(), exact.data(), exact.size()),
                  PWD_CRYPT_CIPHER)
            << length << " bytes";
        EXPECT_TRUE(exact.text() == password) << length << " bytes";
        EXPECT_TRUE(exact.guard_intact());
        // Without room for the terminator the decoder must refuse and write nothing; it does not
        // cut the password as the priv form does.
        GuardedBuffer tight(length);
        EXPECT_EQ(login_password_decrypt(text.c_str(), tight.data(), tight.size()), 0)
            << length << " bytes";
        EXPECT_TRUE(tight.untouched()) << length << " bytes";
    }
}

TEST_F(AesFormTest, EncoderLimits) {
    // A 1-byte password makes 13 characters: 13 bytes are too few, 14 do.
    GuardedBuffer thirteen(13);
    EXPECT_EQ(login_password_encrypt("a", thirteen.data(), "5", 13), 0);
    EXPECT_TRUE(thirteen.untouched());
    GuardedBuffer fourteen(14);
    EXPECT_EQ(login_password_encrypt("a", fourteen.data(), "5", 14), PWD_CRYPT_CIPHER);
    EXPECT_EQ(fourteen.text().size(), 13u);

    std::mt19937 rng(376);
    const std::string longest = random_password(rng, 375);
    EXPECT_EQ(aes_encrypt(longest, "1").size(), 509u);
    const std::string too_long = random_password(rng, 376);
    GuardedBuffer big(2048);
    // The buffer has ample room for 513 characters, so this refusal comes from the limit of 375
    // bytes.
    EXPECT_EQ(login_password_encrypt(too_long.c_str(), big.data(), "1", 2048), 0);
    EXPECT_TRUE(big.untouched());

    // An empty password is refused with or without an index, and so is a non-digit among the first
    // four index characters. '/' and ':' stand directly before '0' and after '9' in ASCII.
    struct Case {
        const char *password;
        bool output;
        const char *index;
    } const cases[] = {
        {nullptr, true, "1"}, {"abc", false, "1"}, {"", true, "1"},       {"", true, nullptr},
        {"abc", true, "a"},   {"abc", true, "1a"}, {"abc", true, "123a"}, {"abc", true, "123a5"},
        {"abc", true, "-1"},  {"abc", true, " 5"}, {"abc", true, "\x80"}, {"abc", true, "9/"},
        {"abc", true, "12:"},
    };
    for (const Case &c : cases) {
        GuardedBuffer out(64);
        EXPECT_EQ(login_password_encrypt(c.password, c.output ? out.data() : nullptr, c.index, 64),
                  0)
            << "index \"" << (c.index ? c.index : "(null)") << "\"";
        EXPECT_TRUE(out.untouched()) << "index \"" << (c.index ? c.index : "(null)") << "\"";
    }
}

// At most four characters are read as a decimal number, taken modulo 1024: "12345" becomes 1234 -
// 1024 = 210, "0d2", and "00005" becomes 0. A fifth character is not looked at, so "1234x" passes
// while "123a" is refused.
TEST_F(AesFormTest, IndexDigits) {
    struct Case {
        const char *digits;
        const char *field;
    } const cases[] = {
        {"5", "005"},    {"05", "005"},   {"005", "005"},  {"0005", "005"},  {"00005", "000"},
        {"1023", "3ff"}, {"1024", "000"}, {"9999", "30f"}, {"12345", "0d2"}, {"1234x", "0d2"},
        {"0", "000"},    {"777", "309"},  {"2047", "3ff"}, {"2048", "000"},  {"99", "063"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(aes_encrypt("Admin@123", c.digits).substr(4, 3), c.field)
            << "digits \"" << c.digits << "\"";
    }
    // Digits that name the same index give the same text.
    EXPECT_EQ(aes_encrypt("Admin@123", "5"), aes_encrypt("Admin@123", "0005"));
    // Whole texts are compared, so nothing but the password and the index may influence the
    // result.
    EXPECT_EQ(aes_encrypt("Admin@123", "1024"), aes_encrypt("Admin@123", "0"));
}

TEST_F(AesFormTest, RandomIndexWithoutDigits) {
    std::mt19937 rng(11);
    for (const char *digits : {static_cast<const char *>(nullptr), ""}) {
        for (int round = 0; round < 50; ++round) {
            const std::string password = random_password(rng, static_cast<size_t>(1 + round % 40));
            const std::string text = aes_encrypt(password, digits);
            // The field is hexadecimal but the encoder's argument is decimal, so the index is
            // converted before it is passed back: "3ff" goes in as "1023".
            const unsigned index =
                static_cast<unsigned>(std::stoul(text.substr(4, 3), nullptr, 16));
            ASSERT_LT(index, 1024u) << text.substr(4, 3);
            // The random index is an ordinary index: the same text as when given.
            EXPECT_EQ(text, aes_encrypt(password, std::to_string(index).c_str()));
        }
    }
}

// Index 0x400 passes although the encoder's largest is 3ff. Between the third and the last "$" at
// least one character must stand, but it need not be valid base64: "A" and even "$" pass here,
// while "A" fails in DecodingFailures.
TEST_F(AesFormTest, FormCheck) {
    struct Case {
        const char *text;
        int valid;
    } const cases[] = {
        {"$10$3ff$A$", 1},
        {"$10$3FF$A$", 1},
        {"$10$400$A$", 1},
        {"$10$000$A$", 1},
        {"$10$0aB$xQ==$", 1},
        {"$10$000$$$", 1},
        {"$10$401$A$", 0},
        {"$10$fff$A$", 0},
        {"$10$g00$A$", 0},
        {"$10$00 $A$", 0},
        {"$10$-01$A$", 0},
        {"$10$000$$", 0},
        {"$10$000xA$", 0},
        {"$10$000$AB", 0},
        {"$11$000$A$", 0},
        {"$10 000$A$", 0},
        {"", 0},
        {nullptr, 0},
        {"0010$000$A$", 0},
        {"$1$abcd$0123456789abcdef", 0},                                     // secret form
        {"$1c$abcdefghij$!#$&(*,.02468:<>`bdfhjlnprtvxz|~!#$&(*,.024$", 0},  // SHA-256 form
    };
    for (const Case &c : cases) {
        EXPECT_EQ(login_chk_isvalid_aes_pwd(c.text), c.valid) << (c.text ? c.text : "(null)");
    }
}

std::string base64_of(const std::string &bytes) {
    // EVP_EncodeBlock also writes a terminating zero, hence the extra byte; its return value
    // leaves that zero out, and the resize drops it. Five bytes need 4 * 2 + 1 = 9 here.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string bytes_of(const std::string &base64) {
    std::string bytes(base64.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                                  reinterpret_cast<const unsigned char *>(base64.data()),
                                  static_cast<int>(base64.size()));
    // EVP_DecodeBlock counts padding as zero bytes: eight characters ending in one "=" return 6,
    // and subtracting the "=" leaves the 5 real bytes. The text must consist of whole, valid
    // groups.
    size_t padding = 0;
    for (size_t i = base64.size(); i > 0 && base64[i - 1] == '='; --i) ++padding;
    bytes.resize(static_cast<size_t>(n) - padding);
    return bytes;
}

// The 512 characters would decode to 384 bytes, which fit in 1024, so it is the text's own length
// that is refused. "xQ==" holds one byte and needs two with the terminator.
TEST_F(AesFormTest, DecodingFailures) {
    struct Case {
        std::string text;
        int size;
    } const cases[] = {
        {"$1$abcd$0123456789abcdef", 256},
        {"$1c$abcdefghij$!#$&(*,.02468:<>`bdfhjlnprtvxz|~!#$&(*,.024$", 256},
        {"$10$401$xQ==$", 256},                            // index past the tables
        {"$10$000$!!!!$", 256},                            // no base64 characters
        {"$10$000$A$", 256},                               // one character is no whole group
        {"$10$000$" + std::string(512, 'A') + "$", 1024},  // base64 part too long
        {"$10$000$xQ==$", 1},                              // clear text does not fit
        {"$10$000$xQ==$", 0},
        {"$10$000$xQ==$", -3},
        {"$", 256},
    };
    for (const Case &c : cases) {
        GuardedBuffer out(1024);
        // The case's size is passed instead of the buffer's, so that zero and negative sizes can
        // be tried.
        EXPECT_EQ(login_password_decrypt(c.text.c_str(), out.data(), c.size), 0)
            << c.text.substr(0, 40) << ", size " << c.size;
        EXPECT_TRUE(out.untouched()) << c.text.substr(0, 40) << ", size " << c.size;
    }
    // 508 base64 characters are still read: 381 bytes.
    GuardedBuffer out(1024);
    EXPECT_EQ(login_password_decrypt(("$10$000$" + std::string(508, 'A') + "$").c_str(), out.data(),
                                     1024),
              PWD_CRYPT_CIPHER);
}

TEST_F(AesFormTest, ClearTextEndsAtItsFirstZeroByte) {
    // CFB: flipping a ciphertext byte flips the same clear byte. Turning the
    // third byte into zero leaves a clear text of two bytes.
    const std::string text = aes_encrypt("abXcd", "5");
    // Takes what lies between the eight leading characters and the closing "$": 17 - 9 = 8 base64
    // characters.
    std::string ciphertext = bytes_of(text.substr(8, text.size() - 9));
    ASSERT_EQ(ciphertext.size(), 5u);
    // The clear byte becomes 'X' ^ 'X' = 0. All five bytes lie in the first 16-byte block, so the
    // bytes after it stay intact; a following block would be garbled.
    ciphertext[2] = static_cast<char>(ciphertext[2] ^ 'X');
    const std::string damaged = text.substr(0, 8) + base64_of(ciphertext) + "$";
    // Room for "ab" and the terminator is enough although five bytes are decrypted: the size
    // needed is counted up to the zero byte.
    GuardedBuffer out(3);
    EXPECT_EQ(login_password_decrypt(damaged.c_str(), out.data(), out.size()), PWD_CRYPT_CIPHER);
    EXPECT_EQ(out.text(), "ab");
}

TEST_F(AesFormTest, IndexSelectsKeyAndIv) {
    // The same ciphertext read under another index gives another clear text.
    const std::string text = aes_encrypt("Admin@123", "5");
    std::string other = text;
    other.replace(4, 3, "400");
    GuardedBuffer out(64);
    const int result = login_password_decrypt(other.c_str(), out.data(), out.size());
    // The wrong key and IV yield unrelated bytes, which may even begin with zero, so a refusal is
    // accepted too; only getting the original password back fails.
    EXPECT_TRUE(result == 0 || out.text() != "Admin@123");
}

}  // namespace
}  // namespace pwd_policy_test
