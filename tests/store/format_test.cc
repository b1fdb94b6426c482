// SPDX-License-Identifier: Apache-2.0
// The store's text: a round trip, each kind of damage with the line it
// names, and the timestamps at the calendar's edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "pwd_policy.h"
#include "pwd_policy_store/format.h"
#include "replace_first.h"

namespace pwd_policy::store {
namespace {

// Checks that format_store and parse_store agree on one text, and that parse_store refuses an
// altered text with a message about the right spot. Accounts from sample_accounts are written,
// read back and compared field by field; the same written text is then changed one place at a time
// and must be refused. The two hash helpers give those accounts their password and history texts
// under fixed salts. The line numbers and patterns of the damage cases rest on the sample's exact
// fields, so a change to the sample moves them too. The time and user name checks call their
// functions directly, with no store around them.
std::string sha256_text(const char *password, const char *salt) {
    // EXPECT_EQ records a failure but does not leave the function, so the zeroed buffer matters: a
    // call that fails before it writes still leaves an empty string to return.
    char text[PWD_POLICY_SHA256_TEXT_SIZE] = {};
    EXPECT_EQ(login_sha256_encrypt(password, text, salt), 0);
    return text;
}

std::string secret_text(const char *password) {
    char text[64] = {};
    EXPECT_EQ(login_secret_encrypt(password, text, "Ab3d"), 0);
    return text;
}

std::vector<Account> sample_accounts() {
    std::vector<Account> accounts(2);
    accounts[0].name = "alice";
    accounts[0].form = Form::kSha256;
    accounts[0].password = sha256_text("Second7Horse", "Qw3rTy9UiO").c_str();
    accounts[0].pwd_time = 1740787200;  // 2025-03-01T00:00:00Z
    accounts[0].history_salt = "Zx8cVb7NmL";
    accounts[0].history_depth = 3;
    // History entries are hashed with history_salt and not with the password's own salt, so the
    // current password Second7Horse is here as a second, different text. Two entries under a depth
    // of 3 also show that a history may be shorter than its depth.
    accounts[0].history = {sha256_text("First7Horse", "Zx8cVb7NmL"),
                           sha256_text("Second7Horse", "Zx8cVb7NmL")};
    accounts[1].name = "bob.smith_2-x";
    accounts[1].form = Form::kSecret;
    accounts[1].password = secret_text("Correct7Horse").c_str();
    accounts[1].pwd_time = -86400;  // before 1970
    accounts[1].history_salt = "0123456789";
    accounts[1].history_depth = 0;
    return accounts;
}

using pwd_policy_test::replace_first;

TEST(StoreFormatTest, ARoundTripKeepsEveryField) {
    std::vector<Account> accounts = sample_accounts();
    // Two different counts, neither the default: both lines must be written, and a reader that
    // swapped the two fields would be caught.
    accounts[0].iterations = 100000;
    accounts[0].history_iterations = 5000;
    SecretString text;
    format_store(accounts, text);
    std::vector<Account> read;
    std::string error;
    ASSERT_TRUE(parse_store("accounts", text, read, error)) << error;
    // ASSERT and not EXPECT, because the loop indexes read by the size of accounts and would run
    // past its end if an account were lost.
    ASSERT_EQ(read.size(), accounts.size());
    for (size_t i = 0; i < accounts.size(); ++i) {
        EXPECT_EQ(read[i].name, accounts[i].name);
        EXPECT_EQ(read[i].form, accounts[i].form);
        // With EXPECT_TRUE a mismatch prints only that the comparison was false, and the user's
        // name; EXPECT_EQ would try to print both stored texts.
        EXPECT_TRUE(read[i].password == accounts[i].password) << read[i].name;
        EXPECT_EQ(read[i].pwd_time, accounts[i].pwd_time);
        EXPECT_EQ(read[i].history_salt, accounts[i].history_salt);
        EXPECT_EQ(read[i].history_depth, accounts[i].history_depth);
        EXPECT_EQ(read[i].history, accounts[i].history);
        EXPECT_EQ(read[i].iterations, accounts[i].iterations);
        EXPECT_EQ(read[i].history_iterations, accounts[i].history_iterations);
    }
    // Writing the accounts that were read must give the same bytes, so nothing in the text, its
    // order and spacing included, depends on something the reader drops.
    SecretString again;
    format_store(read, again);
    EXPECT_TRUE(again == text);
    // A round trip alone would still pass if writer and reader changed their layout together.
    // These literal pieces pin the indentation, the order of the lines and the spelling that
    // existing stores rely on.
    EXPECT_NE(text.find("\nuser alice\n  form sha256\n  password $1c$"), std::string::npos);
    EXPECT_NE(text.find("  history-depth 3\n  iterations 100000\n  history-iterations 5000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  set 1969-12-31T00:00:00Z\n"), std::string::npos);
    // Counts at the library's default are the text of a store before counts
    // were recorded: no line, and such a text reads as that count.
    EXPECT_EQ(text.find("iterations", text.find("user bob")), std::string::npos) << text;
    EXPECT_EQ(read[1].iterations, kStoreIterations);
    EXPECT_EQ(read[1].history_iterations, kStoreIterations);
}

// The text holds stored passwords: it is reserved once at its full size, so
// that growing never leaves a copy in a released block.
TEST(StoreFormatTest, TheTextIsAllocatedOnceAtItsFullSize) {
    if (!pwd_policy_test::AllocationCounter::available())
        GTEST_SKIP() << "allocations are counted in a sanitizer build";
    std::vector<Account> accounts = sample_accounts();
    // Twenty more copies of alice make the text long enough for the size check at the end. The
    // names are made distinct, as parse_store refuses a name that appears twice, although this
    // text is not parsed.
    for (int i = 0; i < 20; ++i) {
        accounts.push_back(accounts[0]);
        accounts.back().name = "user" + std::to_string(i);
    }
    SecretString text;
    std::vector<size_t> sizes;
    {
        // The counter surrounds just the call and the fetch of its result; the assertions below
        // build strings of their own, which must not be mixed in.
        pwd_policy_test::AllocationCounter counter;
        format_store(accounts, text);
        sizes = counter.allocations();
    }
    // The small strings of each line's parts stay below 64 bytes; a text that
    // grew would have left blocks of a half, a quarter, ... of its size.
    size_t large = 0;
    for (const size_t size : sizes)
        if (size > 64) {
            ++large;
            // Strictly greater than the text's length: the block also needs a byte for the
            // terminator that c_str() relies on.
            EXPECT_GT(size, text.size()) << "a block too small for the whole text";
        }
    EXPECT_EQ(large, 1u);
    // Keeps the count above meaningful. A text of 4000 bytes grown by doubling would pass through
    // blocks of about 2000, 1000, 500, 250 and 125 bytes, all over the limit of 64, so growth
    // could not hide among the small strings.
    EXPECT_GT(text.size(), 4000u);
}

TEST(StoreFormatTest, EachKindOfDamageNamesItsLine) {
    SecretString formatted;
    format_store(sample_accounts(), formatted);
    const std::string good(formatted.c_str());
    // Lines: 1 header, 2-3 comment, 4 blank, 5 user alice, 6 form, 7 password,
    // 8 set, 9 history-salt, 10 history-depth, 11-12 history.
    struct Case {
        const char *from;  // replaced once, see replace_first; "" cuts the last byte
        const char *to;
        // Compared as a prefix, so "8: bad time" also accepts a message that goes on to quote the
        // value.
        const char *message;  // after "accounts:"
    } const cases[] = {
        {"pwd-policy-store 1", "pwd-policy-store 2", "1: not an account store"},
        {"form sha256", "form rot13", "6: unknown form 'rot13'"},
        {"form sha256", "form priv", "6: unknown form 'priv'"},
        {"form sha256", "form secret", "7: password is not a well-formed secret text"},
        {"password $1c$", "password $1C$", "7: password is not a well-formed sha256 text"},
        {"  set *", "  set yesterday", "8: bad time 'yesterday'"},
        {"  set *", "  set 2025-02-30T00:00:00Z", "8: bad time"},
        {"  set *", "  set 2025-02-29T00:00:00Z", "8: bad time"},
        {"  set *", "  set 2024-03-01T24:00:00Z", "8: bad time"},
        {"  set *", "  set 10000-01-01T00:00:00Z", "8: bad time"},
        {"  set *", "  set 2024-03-01T00:00:00+01", "8: bad time"},
        {"  history-salt *", "  history-salt short", "9: history-salt must be 10"},
        {"  history-salt *", "  history-salt Zx8cVb7Nm!", "9: history-salt must be 10"},
        {"history-depth 3", "history-depth -3", "10: bad history-depth"},
        {"history-depth 3", "history-depth 99999999999", "10: bad history-depth"},
        {"  history $1c$*", "  history Correct7Horse", "11: history entry is not a sha256 text"},
        {"  form sha256\n", "", "5: user 'alice' has a 'password' line without a 'form' line"},
        {"  set 2025-03-01T00:00:00Z\n", "", "5: user 'alice' has no 'set' line"},
        {"  form sha256\n", "  form sha256\n  form sha256\n", "7: 'form' given twice"},
        {"user alice\n", "colour blue\nuser alice\n", "5: 'colour' outside a user block"},
        {"history-depth 3\n", "history-depth 3\n  shoe-size 9\n", "11: unknown field 'shoe-size'"},
        {"history-depth 3\n", "history-depth 3\n  form\n", "11: 'form' needs a value"},
        {"user bob.smith_2-x", "user alice", "14: user 'alice' appears twice"},
        {"user alice", "user al ice", "5: bad user name"},
        {"user alice", "user -alice", "5: bad user name"},
        {"history-depth 3\n", "history-depth 3\n\x01\n", "11: control character"},
        {"history-depth 3\n", "history-depth 3\n  iterations 999\n",
         "11: bad iterations '999', expected 1000 to 10000000"},
        {"history-depth 3\n", "history-depth 3\n  iterations 10000001\n", "11: bad iterations"},
        {"history-depth 3\n", "history-depth 3\n  iterations 1e5\n", "11: bad iterations"},
        {"history-depth 3\n", "history-depth 3\n  history-iterations 0\n",
         "11: bad history-iterations '0'"},
        {"history-depth 3\n", "history-depth 3\n  iterations 2000\n  iterations 2000\n",
         "12: 'iterations' given twice"},
        {"history-depth 0\n", "history-depth 0\n  iterations 5000\n",
         "20: 'iterations' is the count of a sha256 password; user 'bob.smith_2-x' has a secret "
         "one"},
        {"", "", "19: the last line has no line end"},
    };
    for (const Case &c : cases) {
        const std::string damaged =
            *c.from != '\0' ? replace_first(good, c.from, c.to) : good.substr(0, good.size() - 1);
        // A pattern that no longer occurs in the text would leave it good, and the case would then
        // test nothing. This stops at the pattern that has to be brought up to date.
        ASSERT_NE(damaged, good) << c.from;
        std::vector<Account> accounts;
        std::string error;
        EXPECT_FALSE(parse_store("accounts", damaged, accounts, error)) << c.message;
        // rfind with position 0 can match only at the start, so this is a prefix test and does not
        // search the rest of the message.
        EXPECT_EQ(error.rfind(std::string("accounts:") + c.message, 0), 0u)
            << c.message << " / " << error;
        EXPECT_TRUE(accounts.empty()) << c.message;
    }
    std::vector<Account> accounts;
    std::string error;
    EXPECT_FALSE(parse_store("accounts", "", accounts, error));
    EXPECT_EQ(error, "accounts:1: no 'pwd-policy-store 1' line (an empty file?)");
    EXPECT_FALSE(parse_store("accounts", "# only a comment\n", accounts, error));
    EXPECT_EQ(error, "accounts:1: no 'pwd-policy-store 1' line (an empty file?)");
    // A store without users is a store.
    EXPECT_TRUE(parse_store("accounts", "pwd-policy-store 1\n", accounts, error)) << error;
    EXPECT_TRUE(accounts.empty());
}

// Every pair is checked in both directions. Neighbouring rows sit one second apart around a leap
// day: 951782400 starts 29 February 2000, 86399 seconds later is its last second, and one more
// gives 1 March.
TEST(StoreFormatTest, TimesAtTheCalendarsEdges) {
    struct Case {
        int64_t seconds;
        const char *text;
    } const cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-2208988800, "1900-01-01T00:00:00Z"},   // not a leap year
        {-62167219200, "0000-01-01T00:00:00Z"},  // the first moment a text holds
        {951782400, "2000-02-29T00:00:00Z"},     // a leap year by the 400 rule
        {951868799, "2000-02-29T23:59:59Z"},
        {951868800, "2000-03-01T00:00:00Z"},
        {1709164800, "2024-02-29T00:00:00Z"},
        {1709251199, "2024-02-29T23:59:59Z"},
        {1740787199, "2025-02-28T23:59:59Z"},
        {1740787200, "2025-03-01T00:00:00Z"},
        {2147483647, "2038-01-19T03:14:07Z"},  // a 32-bit time_t's last second
        {2147483648, "2038-01-19T03:14:08Z"},
        {4107542400, "2100-03-01T00:00:00Z"},    // 2100 has no 29 February
        {253402300799, "9999-12-31T23:59:59Z"},  // the last moment a text holds
    };
    for (const Case &c : cases) {
        EXPECT_EQ(format_time(c.seconds), c.text) << c.seconds;
        // The result is compared as an optional because -1 is itself a valid time, the last second
        // of 1969; a refusal is the empty optional and not a special number.
        EXPECT_EQ(parse_time(c.text), std::optional<int64_t>(c.seconds)) << c.text;
    }
    // Year 10000 and beyond is written as the last moment of 9999 (the field
    // has four digits), and before year 0 as the first.
    EXPECT_EQ(format_time(253402300800), "9999-12-31T23:59:59Z");
    // The ends of the type must be clamped as well, where a computed year would need far more than
    // four digits. A clamped time does not come back: what is read is the edge, 253402300799 or
    // -62167219200, not the number that was written.
    EXPECT_EQ(format_time(INT64_MAX), "9999-12-31T23:59:59Z");
    EXPECT_EQ(format_time(INT64_MIN), "0000-01-01T00:00:00Z");
    // Each text has one thing wrong: a day or month the calendar lacks, minute or second 60 (so no
    // leap seconds), a year of five characters, a sign, a space for the T, a small z, or nothing
    // at all. In "-001" the sign takes the place of a digit, so the length alone does not give it
    // away.
    for (const char *bad : {"2100-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2023-02-29T00:00:00Z",
                            "2024-02-30T00:00:00Z", "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z",
                            "2024-01-00T00:00:00Z", "2024-01-01T23:60:00Z", "2024-01-01T23:59:60Z",
                            "10000-01-01T00:00:00Z", "-001-01-01T00:00:00Z", "2024-01-01 00:00:00Z",
                            "2024-01-01T00:00:00z", ""})
        EXPECT_FALSE(parse_time(bad)) << bad;
}

TEST(StoreFormatTest, UserNames) {
    // The last name has 32 characters, the longest accepted; one more is refused below. A name may
    // start with a digit.
    for (const char *good :
         {"a", "alice", "Bob.Smith_2-x", "0", "abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_TRUE(valid_user_name(good)) << good;
    // A dash or a dot is refused only in first place, as Bob.Smith_2-x above shows. The line end
    // in "root\n" has to be refused because the store is read line by line and the name would
    // break its user line in two.
    for (const char *bad :
         {"", "-rf", ".hidden", "a b", "x/y", "ä", "root\n", "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_FALSE(valid_user_name(bad)) << bad;
}

}  // namespace
}  // namespace pwd_policy::store

namespace pwd_policy::store {
namespace {

// A store kept beside the system's password: no form or password line, the
// uid and the lock kept; damage in the new fields names its line.
TEST(StoreFormatTest, AnEntryWithoutPasswordWithUidAndLock) {
    // Form and password are left unset; the empty password is what keeps both lines out of the
    // text.
    std::vector<Account> accounts(1);
    accounts[0].name = "carol";
    accounts[0].pwd_time = 86400;
    accounts[0].history_salt = "abcdefghij";
    accounts[0].history_depth = 3;
    accounts[0].uid = 61003;
    accounts[0].locked = true;
    accounts[0].listed_at_login = true;
    SecretString text;
    format_store(accounts, text);
    // The leading line end and two spaces tie the search to the start of a field line, so the same
    // word elsewhere in the text does not count.
    EXPECT_EQ(text.find("\n  form "), std::string::npos) << text;
    EXPECT_EQ(text.find("\n  password "), std::string::npos) << text;
    EXPECT_NE(text.find("\n  uid 61003\n  locked yes\n  listed-at-login yes\n"), std::string::npos)
        << text;
    std::vector<Account> read;
    std::string error;
    ASSERT_TRUE(parse_store("accounts", text, read, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].password.empty());
    EXPECT_EQ(read[0].uid, 61003);
    EXPECT_TRUE(read[0].locked);
    EXPECT_TRUE(read[0].listed_at_login);
    const std::string good(text.data(), text.size());
    const struct {
        const char *from;
        const char *to;
        // Looked for anywhere in the error, without the line number that the cases of the sample
        // store check.
        const char *message;
    } kCases[] = {
        {"uid 61003", "uid -1", "bad uid '-1'"},
        {"uid 61003", "uid 4294967295", "bad uid '4294967295'"},
        {"uid 61003", "uid 1\n  uid 2", "'uid' given twice"},
        {"locked yes", "locked no", "locked takes yes, not 'no'"},
        {"listed-at-login yes", "listed-at-login 1", "listed-at-login takes yes, not '1'"},
        {"uid 61003", "uid 61003\n  password $1c$abc", "has a 'password' line without a 'form'"},
    };
    for (const auto &c : kCases) {
        std::string damaged = good;
        // If a pattern is not in the text, find gives npos and replace throws std::out_of_range,
        // so an outdated case fails here and does not pass unnoticed.
        damaged.replace(damaged.find(c.from), std::strlen(c.from), c.to);
        // The uids -1 and 4294967295 are the same value in 32 bits, and both spellings are
        // refused. A flag is written as yes or left out, so "no" is an error and not a second way
        // to say it is off.
        EXPECT_FALSE(parse_store("accounts", damaged, read, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace pwd_policy::store
