// SPDX-License-Identifier: Apache-2.0
// The priv form: encoder, decoding through login_password_decrypt, the key
// position rule, cut texts and the form predicates.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "reversible_test_support.h"

namespace pwd_policy_test {
namespace {

using PrivFormTest = ReversibleTest;

constexpr size_t kKeySize = 62;

std::string priv_encrypt(const std::string &password, const char *offset) {
    // Two offset digits, two hex digits for each byte and the terminator. With a smaller size the
    // encoder would cut the text and still report success, as CutTextsInSmallBuffers shows.
    GuardedBuffer out(2 + 2 * password.size() + 1);
    EXPECT_EQ(login_password_priv_encrypt(password.c_str(), out.data(), offset, out.size()),
              PWD_CRYPT_CIPHER);
    EXPECT_TRUE(out.guard_intact());
    return out.text();
}

// The key characters as the encoder uses them from offset 00: a 62-byte
// password starts at key position 0 and covers the whole key.
std::string learned_key() {
    const std::string probe(kKeySize, 'A');
    const std::string text = priv_encrypt(probe, "00");
    std::string key;
    for (size_t i = 0; i < kKeySize; ++i) {
        // The encoder XORs password and key bytes, so another XOR with the known 'A' gives the key
        // back: a pair "20" would mean 0x20 ^ 0x41 = 0x61, the key character 'a'.
        key.push_back(static_cast<char>(std::stoi(text.substr(2 + 2 * i, 2), nullptr, 16) ^ 'A'));
    }
    return key;
}

// The priv text of password when byte i takes key position (start + i): the
// key of 62, or its double of 124, which holds the same characters again.
std::string text_from_start(const std::string &key, const std::string &password, int offset,
                            size_t start) {
    const size_t key_length = password.size() < 63 ? 62 : 124;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", offset);
    std::string text = digits;
    for (size_t i = 0; i < password.size(); ++i) {
        // As 62 divides 124, the second modulo just folds the doubled key back onto the 62 known
        // characters: start 99 gives character 37 for byte 0, and for byte 30 it gives 129 % 124 =
        // 5.
        const unsigned char k = static_cast<unsigned char>(key[((start + i) % key_length) % 62]);
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(password[i]) ^ k);
        text += pair;
    }
    return text;
}

// The start position written out from the rule, independently of the library.
size_t start_of(int offset, size_t length) {
    const size_t key_length = length < 63 ? 62 : 124;
    const size_t o = static_cast<size_t>(offset);
    // The offset stands while the password ends before the key does. Otherwise it is taken modulo
    // length plus key length: 99 with 20 bytes gives 99 % 82 = 17, while 70 with 20 bytes stays
    // 70, past the key, and becomes 0. With the long key, offsets up to 99 come out unchanged.
    size_t start = o + length < key_length ? o : o % (length + key_length);
    return start >= key_length ? 0 : start;
}

std::string random_password(std::mt19937 &rng, size_t length) {
    // Starts at 1, since a zero byte would end the C string early.
    std::uniform_int_distribution<int> byte(1, 255);
    std::string password;
    for (size_t i = 0; i < length; ++i) password.push_back(static_cast<char>(byte(rng)));
    return password;
}

std::string decrypt(const std::string &text, size_t size, int *result) {
    GuardedBuffer out(size);
    *result = login_password_decrypt(text.c_str(), out.data(), out.size());
    EXPECT_TRUE(out.guard_intact());
    // A refusal yields an empty string, so callers must look at *result to know whether decoding
    // worked.
    return *result == PWD_CRYPT_CIPHER ? out.text() : std::string();
}

TEST_F(PrivFormTest, KeyPositionWrapCases) {
    const std::string key = learned_key();
    // start: the key position of byte 0, worked out by hand.
    struct Case {
        int offset;
        size_t length;
        size_t start;
    } const cases[] = {
        {15, 50, 15},  // 65 >= 62: 15 mod 112 = 15; byte 47 wraps to key position 0
        {70, 5, 3},    // 70 mod 67
        {70, 20, 0},   // 70 mod 82 = 70 is past the key
        {0, 62, 0},    {10, 62, 10}, {70, 62, 0},   // 70 mod 124 = 70, past the 62 key
        {70, 63, 70},                               // long key: 133 >= 124, 70 mod 187
        {15, 63, 15},  {99, 63, 99}, {99, 20, 17},  // 99 mod 82
        {61, 1, 61},   {61, 2, 61},  {70, 100, 70},
        {99, 375, 99}, {5, 119, 5},  {5, 120, 5},  // 125 >= 124: 5 mod 244
    };
    std::mt19937 rng(7);
    // The expected starts are literals and not taken from start_of, so a mistake in that helper
    // cannot hide one in the library. The decoder is given no start; the offset digits and the
    // text's length must be enough to find it.
    for (const Case &c : cases) {
        const std::string password = random_password(rng, c.length);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", c.offset);
        const std::string text = priv_encrypt(password, digits);
        EXPECT_EQ(text, text_from_start(key, password, c.offset, c.start))
            << "offset " << c.offset << ", " << c.length << " bytes";
        int result = 0;
        EXPECT_EQ(decrypt(text, c.length + 1, &result), password)
            << "offset " << c.offset << ", " << c.length << " bytes";
        EXPECT_EQ(result, PWD_CRYPT_CIPHER);
    }
}

TEST_F(PrivFormTest, RoundTripEveryLength) {
    const std::string key = learned_key();
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> offset_of(0, 99);
    for (size_t length = 1; length <= 375; ++length) {
        const std::string password = random_password(rng, length);
        const int offset = offset_of(rng);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", offset);
        const std::string text = priv_encrypt(password, digits);
        ASSERT_EQ(text.size(), 2 + 2 * length) << length << " bytes";
        // Comparing with a separately built text catches an error that encoder and decoder share,
        // which the round trip below would not notice.
        EXPECT_EQ(text, text_from_start(key, password, offset, start_of(offset, length)))
            << length << " bytes, offset " << offset;
        EXPECT_EQ(login_chk_isvalid_encrypted_pwd(text.c_str()), 1);
        EXPECT_EQ(login_chk_priv_password(text.c_str()), 1);

        int result = 0;
        EXPECT_TRUE(decrypt(text, length + 1, &result) == password) << length << " bytes";
        EXPECT_EQ(result, PWD_CRYPT_CIPHER) << length << " bytes";
    }
}

TEST_F(PrivFormTest, RandomOffsetIsZeroToFifteen) {
    std::mt19937 rng(3);
    bool seen[16] = {};
    for (int round = 0; round < 400; ++round) {
        // Lengths 1 to 80 use both the single key, up to 62 bytes, and the doubled one.
        const std::string password = random_password(rng, static_cast<size_t>(1 + round % 80));
        const std::string text = priv_encrypt(password, nullptr);
        const int offset = std::atoi(text.substr(0, 2).c_str());
        // This has to be an ASSERT: it leaves the test before an offset outside 0 to 15 could
        // index past the end of seen.
        ASSERT_TRUE(offset >= 0 && offset <= 15) << text.substr(0, 2);
        seen[offset] = true;
        // The random offset is an ordinary offset: the same text as when given.
        EXPECT_EQ(text, priv_encrypt(password, text.substr(0, 2).c_str()));
    }
    int distinct = 0;
    for (bool s : seen) distinct += s ? 1 : 0;
    EXPECT_GT(distinct, 1) << "the offset never changed";
}

TEST_F(PrivFormTest, CutTextsInSmallBuffers) {
    const std::string password = "Secret#7";  // 8 bytes: the whole text needs 19
    const std::string full = priv_encrypt(password, "04");
    for (int size = 5; size <= 20; ++size) {
        GuardedBuffer out(static_cast<size_t>(size));
        // A cut text is still reported as PWD_CRYPT_CIPHER, so the return value does not tell a
        // caller about the cut.
        ASSERT_EQ(login_password_priv_encrypt(password.c_str(), out.data(), "04", size),
                  PWD_CRYPT_CIPHER);
        // Pairs are written while the text stays below size - 2; at least one.
        size_t pairs = 1;
        while (pairs < password.size() && 2 + 2 * pairs < static_cast<size_t>(size) - 2) ++pairs;
        // At size 7, one pair makes 4 characters, which is below 5, so a second pair follows: 6
        // characters and the terminator. Size 8 holds no more than that, and size 18 stops at
        // seven pairs because 16 is not below 16.
        EXPECT_EQ(out.text(), full.substr(0, 2 + 2 * pairs)) << "size " << size;
        EXPECT_TRUE(out.guard_intact()) << "size " << size;
    }
    // Exactly 2 + 2n + 1 holds the whole text; one byte less loses the last pair.
    GuardedBuffer exact(full.size() + 1);
    login_password_priv_encrypt(password.c_str(), exact.data(), "04", exact.size());
    EXPECT_EQ(exact.text(), full);
    GuardedBuffer short_one(full.size());
    login_password_priv_encrypt(password.c_str(), short_one.data(), "04", short_one.size());
    EXPECT_EQ(short_one.text(), full.substr(0, full.size() - 2));

    // Decoding into a small buffer gives the first size - 1 characters.
    for (size_t size = 2; size <= password.size() + 3; ++size) {
        int result = 0;
        const std::string clear = decrypt(full, size, &result);
        EXPECT_EQ(result, PWD_CRYPT_CIPHER) << "size " << size;
        // Here too the cut counts as success. substr clips at the end of the string, so sizes 9 to
        // 11 expect the whole password.
        EXPECT_TRUE(clear == password.substr(0, size - 1)) << "size " << size;
    }
}

// Size 4 is refused because offset, one pair and terminator need 5. An empty offset is refused as
// well, while a null one asks for a random offset; the AES encoder treats both as that request.
TEST_F(PrivFormTest, EncoderRefusals) {
    struct Case {
        const char *password;
        bool output;
        const char *offset;
        int size;
    } const cases[] = {
        {nullptr, true, "00", 64}, {"abc", false, "00", 64}, {"abc", true, "00", 4},
        {"abc", true, "00", 0},    {"abc", true, "00", -1},  {"abc", true, "", 64},
        {"abc", true, "7", 64},    {"abc", true, "a1", 64},  {"abc", true, "1a", 64},
        {"abc", true, " 1", 64},   {"abc", true, "/9", 64},  {"abc", true, "\x80\x31", 64},
        {"abc", true, "-1", 64},   {"abc", true, "1:", 64},
    };
    for (const Case &c : cases) {
        GuardedBuffer out(64);
        EXPECT_EQ(login_password_priv_encrypt(c.password, c.output ? out.data() : nullptr, c.offset,
                                              c.size),
                  0)
            << "offset \"" << c.offset << "\", size " << c.size;
        EXPECT_TRUE(out.untouched()) << "offset \"" << c.offset << "\", size " << c.size;
    }
    // Only the first two offset characters count.
    EXPECT_EQ(priv_encrypt("abc", "123"), priv_encrypt("abc", "12"));
}

TEST_F(PrivFormTest, EmptyPasswordIsJustTheOffset) {
    GuardedBuffer out(5);
    EXPECT_EQ(login_password_priv_encrypt("", out.data(), "42", out.size()), PWD_CRYPT_CIPHER);
    EXPECT_EQ(out.text(), "42");
    // Starts at 1 so that the 0 must come from the decoder. The offset alone has no pair to
    // decode, so an empty password can be encoded but not read back.
    int result = 1;
    decrypt("42", 16, &result);
    EXPECT_EQ(result, 0);
}

// A text needs two decimal digits and then whole pairs, at least one: "00" has none and "00abc"
// leaves half a pair. The \x80 literal is split because the hex digits after it would otherwise
// join the escape.
TEST_F(PrivFormTest, DecodingRefusals) {
    struct Case {
        const char *text;
        int size;
    } const cases[] = {
        {"", 16},
        {"0", 16},
        {"00", 16},
        {"000", 16},
        {"00abc", 16},
        {"0a1b2c", 16},
        {"a01b2c", 16},
        {"-11b2c", 16},
        {" 11b2c", 16},
        {"\x80"
         "01b2c",
         16},
        {"001b2c", 1},
        {"001b2c", 0},
        {"001b2c", -8},
    };
    for (const Case &c : cases) {
        GuardedBuffer out(16);
        EXPECT_EQ(login_password_decrypt(c.text, out.data(), c.size), 0)
            << "text \"" << c.text << "\", size " << c.size;
        EXPECT_TRUE(out.untouched()) << "text \"" << c.text << "\", size " << c.size;
    }
    GuardedBuffer out(16);
    EXPECT_EQ(login_password_decrypt(nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(login_password_decrypt("001b2c", nullptr, 16), 0);
    EXPECT_TRUE(out.untouched());
}

TEST_F(PrivFormTest, PairsThatAreNotTwoHexDigits) {
    // A damaged pair decodes as the hex number it begins with.
    struct Case {
        const char *damaged;
        const char *same_as;
    } const cases[] = {
        {"00zz", "0000"}, {"001g", "0001"}, {"00g1", "0000"},
        {"00 1", "0000"}, {"00f-", "000f"}, {"00-1", "0000"},
        {"00A0", "00a0"}, {"00fF", "00ff"}, {"051g2h", "050102"},
    };
    for (const Case &c : cases) {
        int damaged_result = 0;
        int expected_result = 0;
        // Both texts have the same offset and length, so the same key positions apply and equal
        // clear texts mean that the pairs were read alike. A blank or a sign is not skipped as
        // strtol would do: " 1" and "-1" both count as 0, while "1g" counts as 1.
        const std::string damaged = decrypt(c.damaged, 8, &damaged_result);
        const std::string expected = decrypt(c.same_as, 8, &expected_result);
        EXPECT_EQ(damaged_result, PWD_CRYPT_CIPHER) << c.damaged;
        EXPECT_EQ(expected_result, PWD_CRYPT_CIPHER) << c.same_as;
        EXPECT_TRUE(damaged == expected) << c.damaged << " against " << c.same_as;
    }
}

// In these cases login_chk_priv_password turns down just the texts that begin with "$" and accepts
// null; login_chk_isvalid_encrypted_pwd wants hex digits throughout and turns null down. Passing
// both does not mean that a text decodes: the empty text does, yet DecodingRefusals expects it to
// be refused.
TEST_F(PrivFormTest, FormPredicates) {
    struct Case {
        const char *text;
        int is_priv;
        int is_hex;
    } const cases[] = {
        {nullptr, 1, 0},    {"", 1, 1},
        {"00abcdef", 1, 1}, {"0123456789abcdefABCDEF", 1, 1},
        {"9", 1, 1},        {"$10$000$xQ==$", 0, 0},
        {"$", 0, 0},        {"$1$abcd$", 0, 0},
        {"00ab cd", 1, 0},  {"00abg0", 1, 0},
        {"00ab$", 1, 0},    {"clear text", 1, 0},
        {"x$", 1, 0},       {"0x1f", 1, 0},
    };
    for (const Case &c : cases) {
        const char *shown = c.text != nullptr ? c.text : "(null)";
        EXPECT_EQ(login_chk_priv_password(c.text), c.is_priv) << shown;
        EXPECT_EQ(login_chk_isvalid_encrypted_pwd(c.text), c.is_hex) << shown;
    }
}

// The prefix picks the base, as in strtoul with base 0: "0x1f" is 31, "017" is octal 15, and "09"
// stops before the 9, which is no octal digit, and gives 0. Large values keep their low 32 bits as
// a signed int: 4294967297 is 2^32 + 1 and gives 1, 0xffffffff gives -1.
TEST_F(PrivFormTest, ParseUnsigned) {
    struct Case {
        const char *text;
        int value;
    } const cases[] = {
        {"0x1f", 31},
        {"017", 15},
        {"17", 17},
        {"0X1F", 31},
        {"0x", 0},
        {"", 0},
        {"abc", 0},
        {"  42", 42},
        {"12abc", 12},
        {"0xffffffff", -1},
        {"4294967297", 1},
        {"-1", -1},
        {"0x7fffffff", 2147483647},
        {"09", 0},
        {nullptr, 0},
    };
    char end = 'e';
    for (const Case &c : cases) {
        EXPECT_EQ(parse_unsigned(c.text, &end), c.value) << (c.text ? c.text : "(null)");
    }
    EXPECT_EQ(end, 'e') << "the second argument is not written";
}

}  // namespace
}  // namespace pwd_policy_test
