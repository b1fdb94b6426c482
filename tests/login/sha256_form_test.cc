// SPDX-License-Identifier: Apache-2.0
// The SHA-256 form: PBKDF2 vectors, known answers, the hash alphabet, salts,
// the form check and the verifier.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "login/builtin_tables.h"
#include "oneway_vectors.h"
#include "sha256_fixture.h"

namespace pwd_policy_test {
namespace {

using Sha256FormTest = Sha256Test;

// The 32 hash characters in the order of the byte bits they keep: bits 1-4
// give the low four index bits, bit 6 the fifth.
constexpr char kAlphabet[] = "!#$&(*,.02468:<>`bdfhjlnprtvxz|~";
// Bits 0, 5 and 7 are dropped, so eight byte values share each character: 0x00 and 0x20 both give
// '!'. For 0xFF the low part is 15 and bit 6 adds 16, which is index 31, the '~'.
char alphabet_char(unsigned char b) {
    return kAlphabet[((b >> 1) & 0xF) | (((b >> 6) & 1) << 4)];
}

// Two lower-case digits per byte, high nibble first, to match the spelling of the expected values
// below.
std::string hex(const unsigned char *data, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kHex[data[i] >> 4]);
        text.push_back(kHex[data[i] & 15]);
    }
    return text;
}

// The derivation of this build, used by the tests below as the reference.
TEST_F(Sha256FormTest, Pbkdf2MatchesPublishedVectors) {
    // The size counts derived bytes, so the hex text is twice as long: 40 bytes are compared with
    // 80 digits.
    struct Case {
        std::string password, salt;
        int iterations;
        size_t size;
        const char *derived;
    } const cases[] = {
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        {"password", "salt", 4096, 32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const Case &c : cases) {
        // Holds the largest size in the table; a longer vector needs a larger buffer.
        unsigned char out[64] = {};
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(c.password.data(), static_cast<int>(c.password.size()),
                                    reinterpret_cast<const unsigned char *>(c.salt.data()),
                                    static_cast<int>(c.salt.size()), c.iterations, EVP_sha256(),
                                    static_cast<int>(c.size), out),
                  1);
        EXPECT_EQ(hex(out, c.size), c.derived) << c.password << "/" << c.salt;
    }
}

// Each row is encoded, form-checked and verified under its own count.
TEST_F(Sha256FormTest, KnownAnswerVectors) {
    // Has to come before the loop, which changes the count. It holds after other tests in the same
    // process too, because the fixture restores the value.
    EXPECT_EQ(pwd_sha256_iter, 1000) << "count at load";
    const auto vectors = load_oneway_vectors("sha256");
    ASSERT_GE(vectors.size(), 8u);
    for (const auto &v : vectors) {
        // The stored text does not carry its count, so it must be set before both the encoding and
        // the verification of the row.
        ASSERT_EQ(login_pwd_set_iter(v.iterations, PWD_ENCRYPT_SHA256), 0);
        EXPECT_EQ(encode(v.password, v.salt.c_str()), v.expected) << "vector line " << v.line;
        // The row with quotes and a space in its salt encodes but is no
        // well-formed stored text.
        const int well_formed = v.salt.find_first_of("'\"\\? ") == std::string::npos ? 1 : 0;
        EXPECT_EQ(login_chk_isgood_password(v.expected.c_str(), PWD_ENCRYPT_SHA256), well_formed)
            << "vector line " << v.line;
        // The verifier applies the form check first, so the right password does not help a text
        // whose salt holds a refused character.
        EXPECT_EQ(login_chk_password(v.password.c_str(), v.expected.c_str(), PWD_ENCRYPT_SHA256),
                  well_formed)
            << "vector line " << v.line;
    }
}

// Each derived byte becomes the character of its bits 1-4 and 6.
TEST_F(Sha256FormTest, HashCharactersFollowTheAlphabet) {
    // One iteration keeps the 300 passwords cheap; each is derived twice, once here and once by
    // the encoder.
    ASSERT_EQ(login_pwd_set_iter(1, PWD_ENCRYPT_SHA256), 0);
    const std::string salt = "MapSalt000";
    // These two record coverage, so that the loop cannot pass while leaving part of the alphabet
    // untried.
    std::array<bool, 256> seen_byte{};
    std::array<bool, 32> seen_char{};
    for (int i = 0; i < 300; ++i) {
        const std::string password = "map-" + std::to_string(i);
        unsigned char derived[40];
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                    reinterpret_cast<const unsigned char *>(salt.data()), 10, 1,
                                    EVP_sha256(), 40, derived),
                  1);
        const std::string text = encode(password, salt.c_str());
        // The layout is 4 marker characters, 10 of salt, a '$', 40 of hash and a closing '$',
        // which makes 56; the NUL brings the buffer to 57.
        ASSERT_EQ(text.size(), 56u);
        ASSERT_EQ(text.substr(0, 15), "$1c$MapSalt000$");
        ASSERT_EQ(text[55], '$');
        // Byte k of the derivation lands at position 15 + k, one character per byte.
        for (int k = 0; k < 40; ++k) {
            seen_byte[derived[static_cast<size_t>(k)]] = true;
            const char stored = text[static_cast<size_t>(15 + k)];
            seen_char[std::string_view(kAlphabet).find(stored)] = true;
            EXPECT_EQ(stored, alphabet_char(derived[static_cast<size_t>(k)]))
                << password << ", byte " << k;
        }
    }
    // The named cases: 0x00 '!', 0x02 '#', 0x04 '$', 0xFF '~'.
    EXPECT_EQ(alphabet_char(0x00), '!');
    EXPECT_EQ(alphabet_char(0x02), '#');
    EXPECT_EQ(alphabet_char(0x04), '$');
    EXPECT_EQ(alphabet_char(0xFF), '~');
    // 0x20 and 0x22 differ from 0x00 and 0x02 in bit 5 alone, so meeting them shows that this bit
    // has no effect on the character. The passwords and the salt are fixed, so the set of bytes
    // met is the same on every run.
    for (unsigned b : {0x00u, 0x02u, 0x04u, 0xFFu, 0x20u, 0x22u})
        EXPECT_TRUE(seen_byte[b]) << "byte " << b << " never derived";
    for (size_t i = 0; i < seen_char.size(); ++i)
        EXPECT_TRUE(seen_char[i]) << "character " << kAlphabet[i] << " never written";
}

// Three rules for a salt given by the caller: the first 10 bytes count, fewer than 10 are refused,
// and the encoder does not judge which characters they are.
TEST_F(Sha256FormTest, GivenSalts) {
    ASSERT_EQ(login_pwd_set_iter(2, PWD_ENCRYPT_SHA256), 0);
    const std::string whole = encode("hunter2", "0123456789");
    EXPECT_EQ(whole.substr(0, 15), "$1c$0123456789$");
    EXPECT_EQ(encode("hunter2", "0123456789abcdef"), whole) << "salt not cut at 10";
    // The two salts differ in their tenth character, so the last one that counts really enters the
    // derivation.
    EXPECT_NE(encode("hunter2", "0123456788"), whole);
    // Too short: refused before any random draw, the output untouched.
    for (const char *salt : {"012345678", "", "a"}) {
        char out[PWD_POLICY_SHA256_TEXT_SIZE];
        std::memset(out, 'Q', sizeof out);
        // Records the first value of the sequence, then rewinds to it. If the refused call drew a
        // value, the next random() would give the second one and the check below would fail.
        srandom(3);
        const long first = random();
        srandom(3);
        EXPECT_EQ(login_sha256_encrypt("hunter2", out, salt), -1) << "salt of " << strlen(salt);
        EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'Q'));
        EXPECT_EQ(random(), first) << "salt of " << strlen(salt) << " drew a random value";
    }
    // Characters the form check refuses still encode.
    for (const char *salt : {"abc defghi", "abc\tdefghi",
                             "abc\x80"
                             "defghi",
                             "abc'defghi", "abc\"defghi", "abc\\defghi", "abc?defghi",
                             "abc\x7f"
                             "defghi"}) {
        // The literals with \x80 and \x7f are split in two because a hex escape would otherwise
        // swallow the d, e and f that follow.
        const std::string text = encode("hunter2", salt);
        // The salt is stored byte for byte, without escaping, which is why such texts fail the
        // form check next.
        EXPECT_EQ(text.substr(4, 10), salt);
        EXPECT_EQ(login_chk_isgood_password(text.c_str(), PWD_ENCRYPT_SHA256), 0);
    }
}

// Predicts each random salt by replaying the same seed, and goes on until both ends of the offset
// range have come up.
TEST_F(Sha256FormTest, RandomSaltsComeFromTheSaltTable) {
    ASSERT_EQ(login_pwd_set_iter(1, PWD_ENCRYPT_SHA256), 0);
    const std::string_view table = pwd_policy::detail::salt_table();
    bool edge_low = false, edge_high = false;
    // Seeds 1 to 50 run in any case. After that the loop ends as soon as offsets 0 and 255 have
    // both occurred, or at seed 2999 if they have not.
    for (unsigned seed = 1; seed < 3000 && !(edge_low && edge_high && seed > 50); ++seed) {
        srandom(seed);
        // The low 8 bits of the draw pick the start in the table. Seeding again afterwards makes
        // the encoder draw this same value.
        const unsigned long offset = static_cast<unsigned long>(random()) & 255;
        srandom(seed);
        const std::string text = encode("hunter2", nullptr);
        // At offset 255 the salt covers entries 255 to 264, so the table must hold at least 265
        // characters. With a shorter one substr would return fewer than 10 and the comparison
        // would fail.
        ASSERT_EQ(text.substr(4, 10), table.substr(offset, 10)) << "seed " << seed;
        // Also shows that the salts drawn here pass the form check, which the verifier applies
        // before deriving.
        EXPECT_EQ(login_chk_password("hunter2", text.c_str(), PWD_ENCRYPT_SHA256), 1);
        edge_low |= offset == 0;
        edge_high |= offset == 255;
    }
    EXPECT_TRUE(edge_low && edge_high) << "offsets 0 and 255 not both drawn";
}

// Each row changes a well-formed text in one or two places and names the line that explains the
// refusal. Positions 0 to 3 are the marker, 4 to 13 the salt, 15 to 54 the hash, and 14 and 55 the
// separators.
TEST_F(Sha256FormTest, FormCheckTable) {
    const std::string good = "$1c$abcdefghij$" + std::string(40, 'x') + "$";
    // Works on a copy, so the rows stay independent of each other.
    auto with2 = [&good](size_t pos1, char c1, size_t pos2, char c2) {
        std::string text = good;
        text[pos1] = c1;
        text[pos2] = c2;
        return text;
    };
    // Writes the same character twice to one position, which amounts to a single change.
    auto with = [&with2](size_t pos, char c) { return with2(pos, c, pos, c); };
    const std::string fixed = "ciphertext fixed characters or separator error!\r\n";
    const std::string invisible = "ciphertext contains invisible characters, error!\r\n";
    const std::string special = "ciphertext contains some special characters, error!\r\n";
    struct Case {
        std::string text;
        int result;
        // Left empty for accepted texts, which log nothing after the first two lines. The row cut
        // to 55 characters has also lost its closing '$' yet expects the length line, so length is
        // checked before the separators. The last two rows would fail if the check scanned for one
        // kind of character first and then for the other.
        std::string last_line;  // after "ciphertext[*****]\r\n"
    } const cases[] = {
        {good, 1, ""},
        {with(6, '$'), 1, ""},
        {with(30, '$'), 1, ""},
        {with(20, '!'), 1, ""},
        {with(20, '~'), 1, ""},
        {good.substr(0, 55), 0, "ciphertext len[55] is error!\r\n"},
        {good + "$", 0, "ciphertext len[57] is error!\r\n"},
        {"", 0, "ciphertext len[0] is error!\r\n"},
        {with(2, 'C'), 0, fixed},
        {with(0, '#'), 0, fixed},
        {with(3, 'x'), 0, fixed},
        {with(14, 'x'), 0, fixed},
        {with(55, 'x'), 0, fixed},
        {with(20, ' '), 0, invisible},
        {with(5, '\t'), 0, invisible},
        {with(5, '\x7f'), 0, invisible},
        {with(5, '\x80'), 0, invisible},
        {with(40, '\xff'), 0, invisible},
        {with(5, '?'), 0, special},
        {with(20, '\''), 0, special},
        {with(20, '"'), 0, special},
        {with(20, '\\'), 0, special},
        // The first offending character decides.
        {with2(5, '?', 20, ' '), 0, special},
        {with2(5, ' ', 20, '?'), 0, invisible},
    };
    debug_on();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        clear_logs();
        EXPECT_EQ(login_chk_isgood_password(c.text.c_str(), PWD_ENCRYPT_SHA256), c.result)
            << "row " << i;
        std::vector<std::string> expected = {
            "[login_chk_isgood_password]pwd encrypt type is: 1\r\n", "ciphertext[*****]\r\n"};
        // An accepted text must end the list here; pushing an empty string would demand an extra
        // line.
        if (!c.last_line.empty()) expected.push_back(c.last_line);
        EXPECT_EQ(debug_lines(), expected) << "row " << i;
    }
}

// The text stays the same and well-formed throughout, so the type argument alone causes the
// refusals.
TEST_F(Sha256FormTest, FormCheckWantsTheType) {
    const std::string text = "$1c$abcdefghij$" + std::string(40, 'x') + "$";
    EXPECT_EQ(login_chk_isgood_password(text.c_str(), PWD_ENCRYPT_SHA256), 1);
    for (int type : {0, 2, -1, 5, 7})
        EXPECT_EQ(login_chk_isgood_password(text.c_str(), type), 0) << "type " << type;
    EXPECT_EQ(login_chk_isgood_password(nullptr, PWD_ENCRYPT_SHA256), 0);
}

TEST_F(Sha256FormTest, VerifierWrongPasswordsTypesAndTexts) {
    ASSERT_EQ(login_pwd_set_iter(3, PWD_ENCRYPT_SHA256), 0);
    // The null salt makes the encoder draw one, so the stored text can differ between runs; the
    // checks below do not depend on its value.
    const std::string stored = encode("Hunter2!", nullptr);
    EXPECT_EQ(login_chk_password("Hunter2!", stored.c_str(), PWD_ENCRYPT_SHA256), 1);
    // Near misses: other case, one character short, one too many, empty, and a leading space. None
    // may be trimmed or folded into a match.
    for (const char *other : {"hunter2!", "Hunter2", "Hunter2!!", "", " Hunter2!"})
        EXPECT_EQ(login_chk_password(other, stored.c_str(), PWD_ENCRYPT_SHA256), 0) << "password";
    for (int type : {0, 2, 5, 7, -1})
        EXPECT_EQ(login_chk_password("Hunter2!", stored.c_str(), type), 0) << "type " << type;
    EXPECT_EQ(login_chk_password(nullptr, stored.c_str(), PWD_ENCRYPT_SHA256), 0);
    EXPECT_EQ(login_chk_password("Hunter2!", nullptr, PWD_ENCRYPT_SHA256), 0);
    // Another hash character, another salt character, a cut text.
    std::string hash_changed = stored;
    // Position 30 lies in the hash. Swapping between '!' and '#' guarantees a real change and
    // stays inside the alphabet, so the text passes the form check and has to fail in the
    // comparison.
    hash_changed[30] = hash_changed[30] == '!' ? '#' : '!';
    std::string salt_changed = stored;
    // Position 8 is the fifth salt character. The new letter is well-formed too, so the derivation
    // runs with a different salt and gives another hash.
    salt_changed[8] = salt_changed[8] == 'a' ? 'b' : 'a';
    for (const std::string &text : {hash_changed, salt_changed, stored.substr(0, 55)})
        EXPECT_EQ(login_chk_password("Hunter2!", text.c_str(), PWD_ENCRYPT_SHA256), 0);
    // An empty password is derived like any other.
    const std::string empty = encode("", "0123456789");
    EXPECT_EQ(login_chk_password("", empty.c_str(), PWD_ENCRYPT_SHA256), 1);
}

// The count is not in the text: a stored text verifies only under the count
// it was made with.
TEST_F(Sha256FormTest, VerifierWrongCount) {
    const auto vectors = load_oneway_vectors("sha256");
    ASSERT_FALSE(vectors.empty());
    // The checks rely on the first row of the file having been made with 1000 iterations, the
    // count at load. Putting another row first stops the test at the next line.
    const OnewayVector &v = vectors.front();
    ASSERT_EQ(v.iterations, 1000);
    ASSERT_EQ(pwd_sha256_iter, 1000);
    EXPECT_EQ(login_chk_password(v.password.c_str(), v.expected.c_str(), PWD_ENCRYPT_SHA256), 1);
    // One below, one above, far below and zero: a near count must fail like a distant one.
    for (int count : {999, 1001, 1, 0}) {
        ASSERT_EQ(login_pwd_set_iter(count, PWD_ENCRYPT_SHA256), 0);
        debug_on();
        // Comes after the setter, so that the lines examined belong to the verification.
        clear_logs();
        EXPECT_EQ(login_chk_password(v.password.c_str(), v.expected.c_str(), PWD_ENCRYPT_SHA256), 0)
            << "count " << count;
        const auto lines = debug_lines();
        ASSERT_FALSE(lines.empty());
        // Two endings are allowed because the crypto library may refuse a count of 0, which fails
        // the derivation instead of the comparison.
        EXPECT_TRUE(lines.back() == "ciphertext and password compare failed!\r\n" ||
                    lines.back() == "sha256 encrypt detail failed!\r\n")
            << "count " << count;
        debug_off();
    }
    // The same text verifies again once the count is back, so the failures above came from the
    // count and not from the text.
    ASSERT_EQ(login_pwd_set_iter(1000, PWD_ENCRYPT_SHA256), 0);
    EXPECT_EQ(login_chk_password(v.password.c_str(), v.expected.c_str(), PWD_ENCRYPT_SHA256), 1);
}

// A count of 0 reaches the derivation unchanged; what it gives is the crypto
// library's answer.
TEST_F(Sha256FormTest, CountZeroIsPassedToTheDerivation) {
    ASSERT_EQ(login_pwd_set_iter(0, PWD_ENCRYPT_SHA256), 0);
    EXPECT_EQ(pwd_sha256_iter, 0);
    unsigned char derived[40];
    // Asks the library directly with the same password, salt and count. Its answer picks the
    // branch below, so the test holds whether the library refuses 0 or accepts it.
    const int direct =
        PKCS5_PBKDF2_HMAC("hunter2", 7, reinterpret_cast<const unsigned char *>("0123456789"), 10,
                          0, EVP_sha256(), 40, derived);
    char out[PWD_POLICY_SHA256_TEXT_SIZE];
    debug_on();
    clear_logs();
    const int result = login_sha256_encrypt("hunter2", out, "0123456789");
    if (direct == 0) {
        // A refusal by the library must come back as -1, with the derivation error as the last
        // line logged.
        EXPECT_EQ(result, -1);
        ASSERT_FALSE(debug_lines().empty());
        EXPECT_EQ(debug_lines().back(), "PKCS5_PBKDF2_HMAC failed!\r\n");
        EXPECT_NE(std::find(debug_lines().begin(), debug_lines().end(),
                            "input[*****] salt[*****] iter[0]\r\n"),
                  debug_lines().end());
    } else {
        ASSERT_EQ(result, 0);
        // If the library accepts 0, the encoder must store the same 40 bytes in mapped form;
        // replacing the count with another before the call would show up here.
        for (int k = 0; k < 40; ++k) EXPECT_EQ(out[15 + k], alphabet_char(derived[k]));
    }
}

}  // namespace
}  // namespace pwd_policy_test
