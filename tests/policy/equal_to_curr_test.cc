// SPDX-License-Identifier: Apache-2.0
// The comparison of a new password with the current one across the crypt
// types clear (0), secret (5) and reversible (7).
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using EqualToCurrTest = SettingsTest;
using Lines = std::vector<std::string>;

// Plain ints, so that the tables can mix these types with unsupported numbers such as 1, 6 or -1.
constexpr int kClear = PWD_CRYPT_CLEAR;
constexpr int kSecret = PWD_CRYPT_SECRET;
constexpr int kCipher = PWD_CRYPT_CIPHER;

// The two passwords differ in their last character alone, so a comparison that stops early would
// take them for equal.
const std::string kPassword = "Hunter2!x";
const std::string kOther = "Hunter2!y";

// Builds the secret form of a password with a chosen salt. The helpers use EXPECT rather than
// ASSERT because a fatal assertion can't be used in a function that returns a value.
std::string secret(const std::string &password, const char *salt) {
    char out[PWD_POLICY_SECRET_TEXT_SIZE] = {};
    EXPECT_EQ(login_secret_encrypt(password.c_str(), out, salt), 0);
    return out;
}

std::string priv(const std::string &password, const char *offset) {
    // The buffer grows with the password: 9 characters get 21 bytes and the 255 used further down
    // get 513. It starts zeroed, so the text returned below is terminated even if the call writes
    // nothing.
    std::vector<char> out(2 * password.size() + 3);
    EXPECT_EQ(login_password_priv_encrypt(password.c_str(), out.data(), offset,
                                          static_cast<int>(out.size())),
              kCipher);
    return out.data();
}

// Yields the same type number as priv, so the type passed to the check doesn't tell the two
// reversible forms apart; the check has to accept either text under kCipher.
std::string aes(const std::string &password, const char *index) {
    char out[600] = {};
    EXPECT_EQ(login_password_encrypt(password.c_str(), out, index, sizeof out), kCipher);
    return out;
}

// The type is printed as the caller gave it, supported or not, so the tables can build this line
// from any row.
std::string cur_line(int type) {
    return "PWD_POLICY: pwd is_equal_to_curr chk cur_pwd_str(*****), cur_crypt_type(" +
           std::to_string(type) + ")!\n";
}
std::string new_line(int type) {
    return "PWD_POLICY: pwd is_equal_to_curr chk new_pwd_str(*****), new_crypt_type(" +
           std::to_string(type) + ")!\n";
}
// This line ends in a carriage return and a newline, the next one in a newline alone. The tests
// compare whole lines, so the difference matters.
const std::string kTypeError = "PWD_POLICY: pwd is_equal_to_curr chk type error!\r\n";
const std::string kParaError = "PWD_POLICY: pwd is_equal_to_curr chk para error!\n";

TEST_F(EqualToCurrTest, CryptTypePairTable) {
    // The same password under two salts. Two secret forms are equal only as identical texts, so
    // secret_p against secret_p2 expects 0, although a clear password is found equal to secret_p.
    const std::string secret_p = secret(kPassword, "abcd");
    const std::string secret_p2 = secret(kPassword, "wxyz");
    const std::string priv_p = priv(kPassword, "05");
    // A second offset for the same password. The row that pairs it with priv_p expects 1, so
    // equality of reversible forms is that of the decoded passwords, not of the stored texts.
    const std::string priv_p_other_offset = priv(kPassword, "13");
    const std::string aes_p = aes(kPassword, "17");
    const std::string aes_q = aes(kOther, "17");
    const std::string priv_q = priv(kOther, "05");
    struct Case {
        const char *what;
        std::string cur;
        int cur_type;
        std::string fresh;
        int new_type;
        int result;
        // Set for a secret form against a reversible one, in either direction. Such a pair gives 0
        // like a plain difference, and the extra line is what tells the two apart.
        bool type_error;
    } const cases[] = {
        {"clear = clear", kPassword, kClear, kPassword, kClear, 1, false},
        {"clear, other case", kPassword, kClear, "hunter2!X", kClear, 0, false},
        {"clear new vs secret cur", secret_p, kSecret, kPassword, kClear, 1, false},
        {"other clear new vs secret cur", secret_p, kSecret, kOther, kClear, 0, false},
        {"secret new vs clear cur", kPassword, kClear, secret_p, kSecret, 1, false},
        {"secret new vs other clear cur", kOther, kClear, secret_p, kSecret, 0, false},
        {"identical secrets", secret_p, kSecret, secret_p, kSecret, 1, false},
        {"secrets, other salts", secret_p, kSecret, secret_p2, kSecret, 0, false},
        {"clear new vs priv cur", priv_p, kCipher, kPassword, kClear, 1, false},
        {"clear new vs aes cur", aes_p, kCipher, kPassword, kClear, 1, false},
        {"other clear new vs aes cur", aes_p, kCipher, kOther, kClear, 0, false},
        {"aes new vs clear cur", kPassword, kClear, aes_p, kCipher, 1, false},
        {"priv new vs clear cur", kPassword, kClear, priv_p, kCipher, 1, false},
        {"priv new vs other clear cur", kOther, kClear, priv_p, kCipher, 0, false},
        {"priv new vs aes cur", aes_p, kCipher, priv_p, kCipher, 1, false},
        {"aes new vs priv cur", priv_p, kCipher, aes_p, kCipher, 1, false},
        {"priv, two offsets", priv_p_other_offset, kCipher, priv_p, kCipher, 1, false},
        {"aes of other passwords", aes_q, kCipher, aes_p, kCipher, 0, false},
        {"priv of other passwords", priv_q, kCipher, priv_p, kCipher, 0, false},
        {"secret new vs reversible cur", priv_p, kCipher, secret_p, kSecret, 0, true},
        {"reversible new vs secret cur", secret_p, kSecret, aes_p, kCipher, 0, true},
        // Types outside 0, 5 and 7: no comparison, no type-error line.
        {"new type 1", kPassword, kClear, kPassword, 1, 0, false},
        {"cur type 6", kPassword, 6, kPassword, kClear, 0, false},
        {"cur type 1, new reversible", kPassword, 1, aes_p, kCipher, 0, false},
        {"cur type 6, new secret", secret_p, 6, secret_p, kSecret, 0, false},
        {"new type -1, cur reversible", priv_p, kCipher, priv_p, -1, 0, false},
        // The same text of a secret form, taken as clear text: compared as text.
        {"secret texts as clear", secret_p, kClear, secret_p, kClear, 1, false},
    };
    // Switched on once for the whole table, while the logs are cleared per row.
    debug_on();
    for (const Case &c : cases) {
        clear_logs();
        EXPECT_EQ(pwd_policy_chk_pwd_is_equal_to_curr(c.cur.c_str(), c.cur_type, c.fresh.c_str(),
                                                      c.new_type),
                  c.result)
            << c.what;
        // Both lines are expected in every row, current password first, even for types the check
        // doesn't support. They are therefore written before the types decide anything, and a type
        // error can only follow them.
        Lines expected = {cur_line(c.cur_type), new_line(c.new_type)};
        if (c.type_error) expected.push_back(kTypeError);
        EXPECT_EQ(debug_lines(), expected) << c.what;
    }
}

// A reversible text that does not decode gives 0, without a line of its own
// and, for the new password, before the current type is looked at.
TEST_F(EqualToCurrTest, FailedDecodingsGiveZero) {
    // Used twice below: as a genuine current secret, and as a new text wrongly declared
    // reversible.
    const std::string secret_p = secret(kPassword, "abcd");
    const std::string aes_p = aes(kPassword, "17");
    struct Case {
        const char *what;
        std::string cur;
        int cur_type;
        std::string fresh;
        int new_type;
    } const cases[] = {
        {"new too short for priv", kPassword, kClear, "123", kCipher},
        {"new secret form as reversible", kPassword, kClear, secret_p, kCipher},
        {"new bad, cur secret: no type error", secret_p, kSecret, "$10$zzz$", kCipher},
        {"new bad, cur reversible", aes_p, kCipher, "12345", kCipher},
        {"cur bad, new clear", "$10$", kCipher, kPassword, kClear},
        {"cur bad, new reversible", "$1$abcd$xyz", kCipher, aes_p, kCipher},
    };
    debug_on();
    for (const Case &c : cases) {
        clear_logs();
        EXPECT_EQ(pwd_policy_chk_pwd_is_equal_to_curr(c.cur.c_str(), c.cur_type, c.fresh.c_str(),
                                                      c.new_type),
                  0)
            << c.what;
        // Two lines and no third, even for the row with a current secret. There a new password
        // that decodes would give a type error, so its absence shows that the failed decoding ends
        // the check first.
        EXPECT_EQ(debug_lines(), (Lines{cur_line(c.cur_type), new_line(c.new_type)})) << c.what;
    }
}

// A missing or empty text on either side is refused before the types matter. Two empty or absent
// passwords would not count as equal either.
TEST_F(EqualToCurrTest, MissingOrEmptyTexts) {
    struct Case {
        const char *cur;
        const char *fresh;
    } const cases[] = {
        {nullptr, "abc"}, {"", "abc"}, {"abc", nullptr}, {"abc", ""}, {nullptr, nullptr},
    };
    debug_on();
    for (const Case &c : cases) {
        // Type 3 is not a supported one and still gets the parameter error, as the supported types
        // do.
        for (int type : {kClear, kSecret, kCipher, 3}) {
            clear_logs();
            EXPECT_EQ(pwd_policy_chk_pwd_is_equal_to_curr(c.cur, type, c.fresh, type), 0)
                << "type " << type;
            // The parameter error stands alone: the lines that announce the two passwords are not
            // written for a refused call.
            EXPECT_EQ(debug_lines(), Lines{kParaError}) << "type " << type;
        }
    }
}

// The longest password a work buffer takes: 255 bytes.
TEST_F(EqualToCurrTest, LongestDecodedPassword) {
    const std::string longest(255, 'k');
    // The temporary string from priv lives until the end of the whole expression, so its c_str()
    // stays valid during the call.
    EXPECT_EQ(pwd_policy_chk_pwd_is_equal_to_curr(longest.c_str(), kClear,
                                                  priv(longest, "03").c_str(), kCipher),
              1);
    // Both sides need decoding here, so two passwords of full length have to be held at the same
    // time.
    EXPECT_EQ(pwd_policy_chk_pwd_is_equal_to_curr(aes(longest, "900").c_str(), kCipher,
                                                  priv(longest, "03").c_str(), kCipher),
              1);
    // One 'k' fewer: 254 characters against 255 of the same letter. Nothing but the length
    // differs, so a comparison limited to the shorter text would wrongly give 1.
    EXPECT_EQ(pwd_policy_chk_pwd_is_equal_to_curr(longest.substr(1).c_str(), kClear,
                                                  priv(longest, "03").c_str(), kCipher),
              0);
}

TEST_F(EqualToCurrTest, NoLineCarriesAPasswordOrStoredText) {
    const std::string secret_p = secret(kPassword, "abcd");
    const std::string aes_p = aes(kPassword, "17");
    const std::string priv_p = priv(kPassword, "05");
    debug_on();
    clear_logs();
    // The four calls take different paths: clear against clear, clear against a secret, two
    // reversible forms, and the pair that ends in a type error.
    pwd_policy_chk_pwd_is_equal_to_curr(kPassword.c_str(), kClear, kPassword.c_str(), kClear);
    pwd_policy_chk_pwd_is_equal_to_curr(secret_p.c_str(), kSecret, kPassword.c_str(), kClear);
    pwd_policy_chk_pwd_is_equal_to_curr(aes_p.c_str(), kCipher, priv_p.c_str(), kCipher);
    pwd_policy_chk_pwd_is_equal_to_curr(priv_p.c_str(), kCipher, secret_p.c_str(), kSecret);
    // Four calls with at least two lines each make 8. Without this floor the search below would
    // also pass on an empty log.
    ASSERT_GE(debug_lines().size(), 8u);
    // The salt is searched on its own, since a line could leak it without carrying the complete
    // secret text.
    for (const std::string &text : {kPassword, secret_p, aes_p, priv_p, std::string("abcd")})
        EXPECT_FALSE(any_log_contains(text)) << "a line carries a password, salt or stored text";
}

}  // namespace
}  // namespace pwd_policy_test
