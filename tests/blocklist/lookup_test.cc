// SPDX-License-Identifier: Apache-2.0
// Lists built from word lists and from SHA1HEX:COUNT lines, looked up.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "blocklist_fixture.h"

namespace pwd_policy_blocklist_test {
namespace {

namespace bl = pwd_policy::blocklist;

// Gives the digest as two hex digits a byte, 40 for a SHA-1, in either case because the import has
// to read both. The buffer of three chars holds two digits and snprintf's closing NUL. EXPECT is
// used since ASSERT needs a function that returns void.
std::string sha1_hex(const std::string &text, bool upper) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr), 1);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// Printable passwords of 20 random bytes: at these odds never on any list.
std::vector<std::string> random_strong_passwords(size_t count) {
    std::vector<std::string> passwords;
    for (size_t i = 0; i < count; ++i) {
        unsigned char bytes[20];
        EXPECT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
        std::string password;
        // Maps a byte onto the 94 printable ASCII characters from '!' to '~', without the space:
        // 93 gives '~' and 94 wraps to '!'. The slight favour for the lower characters does not
        // matter for passwords this long.
        for (unsigned char byte : bytes) password += static_cast<char>('!' + byte % 94);
        passwords.push_back(password);
    }
    return passwords;
}

using LookupTest = BlocklistTest;

TEST_F(LookupTest, EveryWordOfARealWordListIsRefusedAsGivenAndCapitalised) {
    const std::vector<std::string> words = system_words();
    if (words.size() < 10000) GTEST_SKIP() << "no /usr/share/dict/words (Debian's wamerican)";
    build({"/usr/share/dict/words"}, path("words.pwbl"));
    const OpenList list(path("words.pwbl"));
    ASSERT_EQ(list.result(), 0);
    // A lower bound only: a word with capitals adds a second, folded key, so the number of keys
    // need not equal the number of words.
    EXPECT_GT(pwd_blocklist_size(list.get()), words.size() * 9 / 10);
    // Capitalised: the first letter upper-cased. A word with a capital after a
    // lower-case first letter ("dB") is refused as given only: its capitalised
    // form ("DB") lower-cases to "db", which is not on the list.
    const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
    size_t not_refused = 0;
    for (const std::string &word : words) {
        ASSERT_EQ(list.contains(word), 1) << "a word as given";
        // Needs a word of at least one character, as the search starts at its second one.
        const bool inner_capital =
            is_lower(word[0]) && std::any_of(word.begin() + 1, word.end(), is_upper);
        std::string capitalised = word;
        if (is_lower(word[0])) capitalised[0] = static_cast<char>(word[0] - 'a' + 'A');
        // The spelling with its ASCII letters all upper-cased, demanded below only of words that
        // have no capital themselves.
        std::string shouted = word;
        for (char &c : shouted)
            if (is_lower(c)) c = static_cast<char>(c - 'a' + 'A');
        const bool all_lower = std::none_of(word.begin(), word.end(), is_upper);
        const bool refused =
            list.contains(capitalised) == 1 && (!all_lower || list.contains(shouted) == 1);
        // Words with an inner capital are counted and not failed one by one; the bound after the
        // loop limits how many there may be.
        if (!refused && !inner_capital) ADD_FAILURE() << "a capitalised word is not refused";
        not_refused += refused ? 0 : 1;
    }
    EXPECT_LT(not_refused, 100u);  // 23 such words in Debian 12's wamerican
    for (const std::string &password : random_strong_passwords(2000))
        ASSERT_EQ(list.contains(password), 0);
}

// A text entry is listed as given and folded; a password looked up is tried
// as given and folded: every ASCII spelling of a listed word matches.
TEST_F(LookupTest, LowerCasingAppliesToAsciiCapitalsOnly) {
    // The second word is UTF-8 with two accented letters. Its hex escapes end where they should
    // because the 't' after them is not a hex digit; a letter from a to f there would be read as
    // part of the escape.
    build({write_lines("in", {"password1", "\xc3\xa9t\xc3\xa9", "MiXeD", "Afghanistan's"})},
          path("l.pwbl"));
    const OpenList list(path("l.pwbl"));
    ASSERT_EQ(list.result(), 0);
    struct Case {
        const char *password;
        int listed;
    } const cases[] = {
        {"password1", 1},
        {"Password1", 1},
        {"PASSWORD1", 1},
        {"password", 0},
        {"password1 ", 0},
        {"MiXeD", 1},  // as given
        {"mixed", 1},  // its folded form is listed beside it
        {"MIXED", 1},  // lower-cased it is "mixed"
        {"Mixed", 1},
        {"mixes", 0},
        {"Afghanistan's", 1},
        {"afghanistan's", 1},
        {"AFGHANISTAN'S", 1},
        {"afghanistans", 0},
        {"\xc3\xa9t\xc3\xa9", 1},
        {"\xc3\x89T\xc3\x89", 0},  // no folding beyond ASCII
    };
    // Four words, two of them with capitals: six keys.
    EXPECT_EQ(pwd_blocklist_size(list.get()), 6u);
    // The row number comes from subtracting addresses, so c has to stay a reference into the
    // array; a copy would give a meaningless number.
    for (const Case &c : cases)
        EXPECT_EQ(list.contains(c.password), c.listed) << "row " << (&c - cases);
}

TEST_F(LookupTest, Sha1ImportWithMinCountMatchesTheSamePasswordsAsLines) {
    // Lower-case words only: a dropped "Aaron" would match a kept "aaron".
    std::vector<std::string> words;
    for (const std::string &word : system_words())
        if (std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            words.push_back(word);
    if (words.size() < 10000) GTEST_SKIP() << "no /usr/share/dict/words (Debian's wamerican)";
    constexpr unsigned kMinCount = 5;
    std::string corpus;
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
    for (size_t i = 0; i < 5000; ++i) {
        // Steps through the list 13 words at a time and wraps at its end, so on a shorter list one
        // word can come up twice with different counts.
        const std::string &word = words[i * 13 % words.size()];
        // Counts run from 0 to 9 in turn, so half the lines fall below the minimum of 5, and a
        // count of exactly 5 is kept.
        const unsigned count = static_cast<unsigned>(i % 10);
        corpus +=
            sha1_hex(word, i % 2 == 0) + ":" + std::to_string(count) + (i % 3 ? "\n" : "\r\n");
        (count >= kMinCount ? kept : dropped).push_back(word);
    }
    write_file(path("corpus.txt"), corpus);
    bl::BuildOptions sha1;
    sha1.format = bl::InputFormat::kSha1;
    sha1.min_count = kMinCount;
    bl::BuildSummary summary;
    std::string error;
    ASSERT_TRUE(bl::build_list({path("corpus.txt")}, path("sha1.pwbl"), sha1, summary, error))
        << error;
    // Five of each ten lines have a count from 0 to 4, which makes 2500 of 5000.
    EXPECT_EQ(summary.below_min_count, 2500u);
    build({write_lines("kept", kept)}, path("lines.pwbl"));
    // The files can only be equal because the kept words are all lower-case: their given and
    // folded forms are one key, while a hash in the corpus can no longer be folded.
    EXPECT_EQ(read_file(path("sha1.pwbl")), read_file(path("lines.pwbl")));

    const OpenList list(path("sha1.pwbl"));
    ASSERT_EQ(list.result(), 0);
    for (const std::string &word : kept) ASSERT_EQ(list.contains(word), 1) << "a kept word";
    size_t dropped_listed = 0;
    for (const std::string &word : dropped)
        if (std::find(kept.begin(), kept.end(), word) == kept.end())
            dropped_listed += static_cast<size_t>(list.contains(word));
    EXPECT_EQ(dropped_listed, 0u);
}

TEST_F(LookupTest, ExternalSortWithATinyBudgetGivesTheInMemoryFile) {
    // Repeats within and across runs, a header comment, blank lines, CRLF.
    std::vector<std::string> lines = {"#!comment: a header", "#!comment: two lines", ""};
    // 7919 and 20011 share no factor, so the first 20011 values of i give each number below 20011
    // once and the other 9989 repeat some of them. The largest product, about 237 million, fits an
    // int.
    for (int i = 0; i < 30000; ++i) lines.push_back("pw" + std::to_string(i * 7919 % 20011));
    lines.push_back("last\r");
    const std::string input = write_lines("in", lines);
    bl::BuildOptions tiny;
    tiny.memory = bl::kMinimumMemory;  // 2048 keys a run, three runs merged at a time
    bl::BuildSummary summary;
    std::string error;
    ASSERT_TRUE(bl::build_list({input}, path("tiny.pwbl"), tiny, summary, error)) << error;
    // 30001 keys at 2048 a run make about 15 runs. Merged three at a time they need more than one
    // pass, so merging runs that were themselves merged is covered too.
    EXPECT_GT(summary.runs, 10u);
    // The 20011 different "pw" words and "last"; repeats, comment lines and the blank line add
    // nothing.
    EXPECT_EQ(summary.entries, 20012u);
    build({input}, path("memory.pwbl"));
    EXPECT_EQ(read_file(path("tiny.pwbl")), read_file(path("memory.pwbl")));
    bl::ListInfo info;
    EXPECT_TRUE(bl::verify_list(path("tiny.pwbl"), info, error)) << error;
    const OpenList list(path("tiny.pwbl"));
    // Found without its carriage return, so the CR was taken as part of the line ending.
    EXPECT_EQ(list.contains("last"), 1);
    EXPECT_EQ(list.contains("#!comment: a header"), 0);
    EXPECT_EQ(list.contains(""), 0);
}

TEST_F(LookupTest, SmallListsAndBadArguments) {
    bl::BuildOptions allow_empty;
    allow_empty.allow_empty = true;
    build({write_lines("empty", {})}, path("empty.pwbl"), allow_empty);
    build({write_lines("one", {"only"})}, path("one.pwbl"));
    build({write_lines("two", {"first", "second"})}, path("two.pwbl"));
    const OpenList empty(path("empty.pwbl"));
    const OpenList one(path("one.pwbl"));
    const OpenList two(path("two.pwbl"));
    ASSERT_EQ(empty.result(), 0);
    ASSERT_EQ(one.result(), 0);
    ASSERT_EQ(two.result(), 0);
    EXPECT_EQ(pwd_blocklist_size(empty.get()), 0u);
    // With no keys the file is the 32-byte header alone.
    EXPECT_EQ(read_file(path("empty.pwbl")).size(), 32u);
    EXPECT_EQ(empty.contains("only"), 0);
    EXPECT_EQ(one.contains("only"), 1);
    EXPECT_EQ(one.contains("first"), 0);
    EXPECT_EQ(two.contains("first"), 1);
    EXPECT_EQ(two.contains("second"), 1);
    EXPECT_EQ(two.contains("third"), 0);
    // -1 reports a bad argument, apart from 0 for a password that is not listed. A null password
    // counts as one even with length 0, whereas an empty string is a valid password.
    EXPECT_EQ(pwd_blocklist_contains(nullptr, "x", 1), -1);
    EXPECT_EQ(pwd_blocklist_contains(one.get(), nullptr, 0), -1);
    EXPECT_EQ(pwd_blocklist_size(nullptr), 0u);
    pwd_blocklist_close(nullptr);
    // Starts as a non-null pointer, here simply its own address, so that the null check below
    // shows that the failed open did write to it.
    pwd_blocklist *out = reinterpret_cast<pwd_blocklist *>(&out);
    EXPECT_EQ(pwd_blocklist_open(nullptr, &out), EINVAL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pwd_blocklist_open(path("one.pwbl").c_str(), nullptr), EINVAL);
}

TEST_F(LookupTest, ThreadsShareOneListWithTheSameAnswers) {
    std::vector<std::string> listed;
    for (int i = 0; i < 5000; ++i) listed.push_back("shared" + std::to_string(i));
    build({write_lines("in", listed)}, path("t.pwbl"));
    const OpenList list(path("t.pwbl"));
    ASSERT_EQ(list.result(), 0);
    // The threads only count wrong answers; the one expectation on the total runs after they have
    // all been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread starts 1000 words further on and wraps, so they look up different words
            // at the same time: thread 3 starts at word 3000 and reaches word 0 when i is 2000.
            for (int i = 0; i < 5000; ++i) {
                if (list.contains(listed[static_cast<size_t>((i + t * 1000) % 5000)]) != 1) ++wrong;
                // The capital makes the folded form differ from the given one, so both have to
                // miss.
                if (list.contains("Unshared" + std::to_string(i)) != 0) ++wrong;
            }
        });
    // The joins must come before the count is read and before the list, the words and the counter,
    // which the threads hold by reference, go out of scope.
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Built on x86-64 by `pwd-policy blocklist build -o x86_64_small.pwbl
// small_words.txt`: big-endian keys read the same on every architecture, and
// a build here gives the same bytes.
TEST_F(LookupTest, AListBuiltOnX86_64ReadsAndRebuildsTheSame) {
    const std::string fixtures = std::string(PWD_POLICY_TEST_DATA_DIR) + "/blocklist/fixtures/";
    const OpenList list(fixtures + "x86_64_small.pwbl");
    ASSERT_EQ(list.result(), 0);
    std::vector<std::string> words;
    {
        std::string text = read_file(fixtures + "small_words.txt");
        size_t start = 0;
        // Takes only lines that end in a newline, so the fixture's last word needs one to be
        // looked up.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            words.push_back(text.substr(start, end - start));
    }
    ASSERT_FALSE(words.empty());
    // Holds only while the fixture has no repeated words, which would share a key, and no word
    // with a capital, which would add a second one.
    EXPECT_EQ(pwd_blocklist_size(list.get()), words.size());
    for (const std::string &word : words) EXPECT_EQ(list.contains(word), 1) << "a fixture word";
    EXPECT_EQ(list.contains("Summer2024!"), 1);  // listed as summer2024!
    EXPECT_EQ(list.contains("not-in-the-fixture"), 0);
    build({fixtures + "small_words.txt"}, path("rebuilt.pwbl"));
    // Compares the whole file, so a change to the header, the keys or their order shows up here
    // even if lookups still work.
    EXPECT_EQ(read_file(path("rebuilt.pwbl")), read_file(fixtures + "x86_64_small.pwbl"));
}

}  // namespace
}  // namespace pwd_policy_blocklist_test
