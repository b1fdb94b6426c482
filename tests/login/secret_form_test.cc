// SPDX-License-Identifier: Apache-2.0
// The secret form: known answers, the digest character table, salts, the
// random draw, the shape test and the verifier.
#include <cstdlib>
#include <cstring>
#include <string>

#include "login/builtin_tables.h"
#include "oneway_vectors.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using SecretFormTest = SettingsTest;

constexpr size_t kText = PWD_POLICY_SECRET_TEXT_SIZE;

std::string encode(const std::string &password, const char *salt) {
    char out[kText + 8];
    std::memset(out, 'Q', sizeof out);
    EXPECT_EQ(login_secret_encrypt(password.c_str(), out, salt), 0);
    // The text and its NUL, nothing beyond.
    for (size_t i = kText; i < sizeof out; ++i) EXPECT_EQ(out[i], 'Q') << "written at " << i;
    return std::string(out);
}

// The first value that random() gives after srandom(seed).
unsigned long first_draw(unsigned seed) {
    srandom(seed);
    return static_cast<unsigned long>(random());
}

TEST_F(SecretFormTest, KnownAnswerVectors) {
#if !PWD_POLICY_DEFAULT_KEY_MATERIAL
    GTEST_SKIP() << "built with its own key file: the vectors hold for the built-in suffix only";
#endif
    const auto vectors = load_oneway_vectors("secret");
    ASSERT_GE(vectors.size(), 8u);
    for (const auto &v : vectors) {
        // The salt points to 4 bytes; a shorter one is completed with NULs.
        std::string salt = v.salt;
        salt.resize(std::max<size_t>(salt.size(), 4) + 1, '\0');
        EXPECT_EQ(encode(v.password, salt.data()), v.expected) << "vector line " << v.line;
        // A salt cut short by a zero byte is stored with spaces, which the
        // verifier takes as salt characters: such texts never verify.
        const bool short_salt = std::strlen(salt.c_str()) < 4;
        EXPECT_EQ(login_chk_secret_equal(v.password.c_str(), v.expected.c_str()),
                  short_salt ? 0 : 1)
            << "vector line " << v.line;
    }
}

// Each digest byte gives one character by bit 6 and its low nibble.
TEST_F(SecretFormTest, DigestCharactersFollowTheTable) {
    static const char *const kRows[2] = {"0123456789ABCDEF", "pqrstuvwxyzvwxyz"};
    const std::string_view suffix = pwd_policy::detail::secret_suffix();
    bool seen[2][16] = {};
    for (int i = 0; i < 200; ++i) {
        const std::string password = "map-" + std::to_string(i);
        const std::string input = "Salt" + password + std::string(suffix);
        unsigned char digest[16];
        ASSERT_EQ(pwd_policy_md5_password(reinterpret_cast<const unsigned char *>(input.data()),
                                          static_cast<unsigned int>(input.size()), digest),
                  1);
        const std::string text = encode(password, "Salt");
        ASSERT_EQ(text.substr(0, 8), "$1$Salt$");
        for (size_t k = 0; k < 16; ++k) {
            const int row = (digest[k] >> 6) & 1;
            const int column = digest[k] & 15;
            seen[row][column] = true;
            EXPECT_EQ(text[8 + k], kRows[row][column]) << password << ", digest byte " << k;
        }
    }
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 16; ++column)
            EXPECT_TRUE(seen[row][column]) << "cell " << row << "/" << column << " not exercised";
}

TEST_F(SecretFormTest, GivenSaltsAreUsedUpToFourBytesOrAZeroByte) {
    EXPECT_EQ(encode("hunter2", "abcdXYZ"), encode("hunter2", "abcd"));
    EXPECT_NE(encode("hunter2", "abcd"), encode("hunter2", "abce"));
    // "ab" then a zero byte: the salt text is "ab", right-aligned in its field.
    const std::string short_salt = encode("hunter2", "ab\0d");
    EXPECT_EQ(short_salt.substr(0, 8), "$1$  ab$");
    EXPECT_EQ(short_salt.size(), 24u);
    EXPECT_EQ(short_salt, encode("hunter2", "ab\0e")) << "bytes after the zero byte counted";
    // The verifier takes the stored salt field, spaces included, as the salt.
    EXPECT_EQ(login_chk_secret_equal("hunter2", short_salt.c_str()), 0);
    EXPECT_NE(encode("hunter2", "  ab"), short_salt);
}

// The salt is the 4 table characters at (random() AND 255), from the next
// value of the process's sequence.
TEST_F(SecretFormTest, RandomSaltsComeFromTheSaltTable) {
    const std::string_view table = pwd_policy::detail::salt_table();
    bool edge_low = false, edge_high = false;
    for (unsigned seed = 1; seed < 3000 && !(edge_low && edge_high && seed > 50); ++seed) {
        const unsigned long offset = first_draw(seed) & 255;
        srandom(seed);
        const std::string text = encode("hunter2", nullptr);
        ASSERT_EQ(text.substr(3, 4), table.substr(offset, 4)) << "seed " << seed;
        EXPECT_EQ(text, encode("hunter2", text.substr(3, 4).c_str())) << "seed " << seed;
        edge_low |= offset == 0;
        edge_high |= offset == 255;
    }
    EXPECT_TRUE(edge_low && edge_high) << "offsets 0 and 255 not both drawn";
    // The encoder does not seed: two calls take two values of one sequence.
    srandom(7);
    const unsigned long second = (static_cast<void>(random()), random()) & 255;
    srandom(7);
    encode("hunter2", nullptr);
    EXPECT_EQ(encode("hunter2", nullptr).substr(3, 4), table.substr(second, 4));
}

// One value is drawn first on every call, whatever happens next.
TEST_F(SecretFormTest, EveryCallDrawsOneRandomValue) {
    char out[kText];
    struct Case {
        const char *password;
        char *output;
        const char *salt;
        int result;
    } const cases[] = {
        {"hunter2", out, "abcd", 0}, {"hunter2", out, nullptr, 0},      {"", out, nullptr, -1},
        {nullptr, out, "abcd", -1},  {"hunter2", nullptr, nullptr, -1},
    };
    for (const Case &c : cases) {
        srandom(99);
        random();
        const long expected_next = random();
        srandom(99);
        EXPECT_EQ(login_secret_encrypt(c.password, c.output, c.salt), c.result)
            << "row with result " << c.result;
        EXPECT_EQ(random(), expected_next) << "row with result " << c.result;
    }
    // The verifier draws through the encoder once the stored text has its shape.
    const std::string stored = encode("hunter2", "abcd");
    for (const char *password : {"hunter2", "wrong", ""}) {
        srandom(5);
        random();
        const long expected_next = random();
        srandom(5);
        login_chk_secret_equal(password, stored.c_str());
        EXPECT_EQ(random(), expected_next);
    }
}

TEST_F(SecretFormTest, RefusalsLeaveTheOutputUntouched) {
    for (const char *password : {"", static_cast<const char *>(nullptr)}) {
        char out[kText];
        std::memset(out, 'Q', sizeof out);
        EXPECT_EQ(login_secret_encrypt(password, out, "abcd"), -1);
        EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'Q'));
    }
    EXPECT_EQ(login_secret_encrypt("hunter2", nullptr, "abcd"), -1);
}

TEST_F(SecretFormTest, ShapeTestAndVerifierTable) {
    const std::string good = encode("hunter2", "abcd");
    auto with = [&good](size_t pos, char c) {
        std::string text = good;
        text[pos] = c;
        return text;
    };
    struct Case {
        std::string text;
        int shape;
        int verifies;  // with the password "hunter2"
    } const cases[] = {
        {good, 1, 1},
        {good.substr(0, 23), 0, 0},
        {good + "x", 0, 0},
        {"", 0, 0},
        {with(0, '#'), 0, 0},
        {with(2, '#'), 0, 0},
        {with(7, '#'), 0, 0},
        {with(1, '5'), 1, 0},  // any marker passes the shape test; only "1" verifies
        {with(3, 'z'), 1, 0},  // another salt
        {with(23, good[23] == '0' ? '1' : '0'), 1, 0},
        {std::string("$x$") + std::string(21, '?'), 0, 0},
        {std::string("$x$????$") + std::string(16, '\x80'), 1, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(login_chk_isgood_secret(c.text.c_str()), c.shape) << "row " << i;
        EXPECT_EQ(login_chk_secret_equal("hunter2", c.text.c_str()), c.verifies) << "row " << i;
    }
    EXPECT_EQ(login_chk_isgood_secret(nullptr), 0);
}

TEST_F(SecretFormTest, VerifierRejectsOtherPasswords) {
    const std::string stored = encode("Hunter2!", nullptr);
    EXPECT_EQ(login_chk_secret_equal("Hunter2!", stored.c_str()), 1);
    for (const char *other : {"hunter2!", "Hunter2", "Hunter2!!", "", " Hunter2!"})
        EXPECT_EQ(login_chk_secret_equal(other, stored.c_str()), 0) << "password row";
    EXPECT_EQ(login_chk_secret_equal(nullptr, stored.c_str()), 0);
    EXPECT_EQ(login_chk_secret_equal("Hunter2!", nullptr), 0);
    EXPECT_EQ(login_chk_secret_equal(nullptr, nullptr), 0);
}

TEST_F(SecretFormTest, WritesNoDiagnostics) {
    debug_on();
    clear_logs();
    char out[kText];
    login_secret_encrypt("hunter2", out, nullptr);
    login_secret_encrypt("", out, "abcd");
    login_chk_isgood_secret(out);
    login_chk_secret_equal("hunter2", out);
    login_chk_secret_equal("wrong", "short");
    unsigned char digest[16];
    pwd_policy_md5_password(reinterpret_cast<const unsigned char *>("abc"), 3, digest);
    EXPECT_TRUE(logs().empty());
}

}  // namespace
}  // namespace pwd_policy_test
