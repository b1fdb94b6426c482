// SPDX-License-Identifier: Apache-2.0
// The checks with explicit settings against their counterparts that read the
// env files: with the same settings in the struct and in the files, the same
// results and the same debug lines; the struct's own refusals; the load.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// As SettingsTest::kNoFile: no file for this setting.
constexpr int kNoFile = INT_MIN;

// One combination of settings as raw numbers, before any mapping. write_policy puts it into the
// files and into a struct, so both sides start from the same input.
struct Policy {
    int min_size;  // kNoFile: no minimum size file, -1 in the struct
    int strong;
    int printable;
};

// A password with the length claimed for it. The two disagree on purpose in some rows, to reach
// the parameter errors.
struct Password {
    const char *text;
    int len;
};

// Minimum sizes around the default of 8 and the values the getter maps to -1;
// flags with the raw value 2, which the getters read as off.
const int kMinSizes[] = {kNoFile, -5, 0, 4, 8, 10};
const int kFlags[] = {0, 1, 2};
// The rows vary length, character classes and the presence of a user name. Two claim a wrong
// length for "Abcdef12", 7 and -1, and the null texts claim 5 and 12, one on each side of the
// default minimum. Results and names are derived from this array, so a new row joins every test
// that loops over it.
const Password kPasswords[] = {
    {"Abcdef12", 8},
    {"abcdefgh", 8},
    {"abc", 3},
    {"Abc1", 4},
    {"alice", 5},
    {"ALICE", 5},
    {"xAlice12!", 9},
    {"abcdef1!", 8},
    {"abcdef1?", 8},
    {"ab cd 12", 8},
    {"", 0},
    {nullptr, 5},
    {nullptr, 12},
    {"Abcdef12", 7},
    {"Abcdef12", -1},
    {"\xc3\xa9\xc3\xa9"
     "Ab1",
     7},
    {"Zq7alice", 8},
    {"Zq7secret", 9},
};
// The name in both cases, since the search ignores case, then an empty and an absent one.
const char *const kUsers[] = {"alice", "ALICE", "", nullptr};

// Holds the two halves of each comparison: write_policy gives files and struct the same policy,
// and run captures the result and the debug lines of one call as a pair. Comparing two pairs with
// EXPECT_EQ then covers both at once.
class ExplicitSettingsTest : public SettingsTest {
  protected:
    // The same numbers into the env files and into the struct.
    pwd_policy_settings write_policy(const Policy &policy, int debug_api) {
        // The minimum alone can be without a file here; the flags are written as they are, 2
        // included.
        set_or_remove(PWD_POLICY_ENV_PWD_MIN_SIZE, policy.min_size);
        set(PWD_POLICY_ENV_STRONG, policy.strong);
        set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, policy.printable);
        set(PWD_POLICY_ENV_DEBUG_API, debug_api);
        pwd_policy_settings settings{};
        // The checks refuse a struct whose size member isn't exactly its own size, so this has to
        // be set before any use.
        settings.size = sizeof settings;
        // An absent file becomes -1, the value the getter gives for it. Other numbers go in
        // unmapped, so with -5 the struct side has to treat a negative minimum just as the file
        // side does.
        settings.min_size = policy.min_size == kNoFile ? -1 : policy.min_size;
        settings.strong = policy.strong;
        settings.printable = policy.printable;
        settings.debug_api = debug_api;
        // The matching file isn't written here, so the comparisons don't vary this flag.
        settings.debug_msg = 0;
        return settings;
    }

    // The result and debug lines of one call.
    template <class Call>
    std::pair<int, std::vector<std::string>> run(Call call) {
        // Each call starts with an empty log, otherwise the second call of a comparison would also
        // be credited with the lines of the first.
        clear_logs();
        // Kept in a variable so that the call has finished before the lines are collected.
        const int result = call();
        return {result, debug_lines()};
    }

    // Names the failing combination. The password appears as a row number and a length, because
    // some texts are null or not printable.
    static std::string describe(const Policy &policy, int debug, const Password &pwd,
                                const char *user) {
        // The row number is the distance from the start of kPasswords, so pwd must be a reference
        // to an element of that array; a copy would give a meaningless number.
        return "min " + std::to_string(policy.min_size) + ", strong " +
               std::to_string(policy.strong) + ", printable " + std::to_string(policy.printable) +
               ", debug " + std::to_string(debug) + ", password row " +
               std::to_string(&pwd - kPasswords) + " len " + std::to_string(pwd.len) + ", user " +
               (user ? "'" + std::string(user) + "'" : "(absent)");
    }
};

// Every check, for every policy, password and user name, debug lines on and
// off: the struct gives exactly what the files give.
TEST_F(ExplicitSettingsTest, ChecksMatchTheirFileReadingCounterparts) {
    // Guards against a loop that silently runs empty. Now 6 minimums, 3 by 3 flags and 2 debug
    // states make 108 policies; 18 passwords with 2 checks each, plus 2 for each of 4 users, make
    // 180 comparisons per policy and 19440 in total.
    int compared = 0;
    // Counts the lines of the file-reading side, to prove that the equal line lists are not just
    // equally empty.
    int lines_compared = 0;
    for (int min_size : kMinSizes)
        for (int strong : kFlags)
            for (int printable : kFlags)
                for (int debug = 0; debug <= 1; ++debug) {
                    const Policy policy{min_size, strong, printable};
                    // Written once per policy; the loops below only read it, through the struct or
                    // through the files.
                    const pwd_policy_settings settings = write_policy(policy, debug);
                    for (const Password &pwd : kPasswords) {
                        // The size and strength checks take no user, so the description says
                        // "(absent)" for them.
                        const std::string row = describe(policy, debug, pwd, nullptr);
                        const auto size_files = run(
                            [&] { return pwd_policy_chk_pwd_is_over_min_size(pwd.text, pwd.len); });
                        const auto size_given = run([&] {
                            return pwd_policy_chk_pwd_is_over_min_size_with_settings(
                                &settings, pwd.text, pwd.len);
                        });
                        // Compares result and lines together. A struct check that returns the
                        // right number but logs another minimum would fail here.
                        EXPECT_EQ(size_given, size_files) << "size check, " << row;
                        const auto strong_files =
                            run([&] { return pwd_policy_chk_pwd_is_strong(pwd.text, pwd.len); });
                        const auto strong_given = run([&] {
                            return pwd_policy_chk_pwd_is_strong_with_settings(&settings, pwd.text,
                                                                              pwd.len);
                        });
                        EXPECT_EQ(strong_given, strong_files) << "strength check, " << row;
                        compared += 2;
                        lines_compared +=
                            static_cast<int>(size_files.second.size() + strong_files.second.size());
                        for (const char *user : kUsers) {
                            const std::string user_row = describe(policy, debug, pwd, user);
                            // This check takes the password first and the user second, while the
                            // composite below takes the user first. Both are char pointers, so the
                            // compiler won't notice a swap.
                            const auto similar_files = run([&] {
                                return pwd_policy_chk_pwd_is_similar_to_username(pwd.text, user);
                            });
                            const auto similar_given = run([&] {
                                return pwd_policy_chk_pwd_is_similar_to_username_with_settings(
                                    &settings, pwd.text, user);
                            });
                            EXPECT_EQ(similar_given, similar_files)
                                << "similar check, " << user_row;
                            const auto safety_files = run([&] {
                                return pwd_policy_chk_pwd_safety_with_username(user, pwd.text,
                                                                               pwd.len);
                            });
                            const auto safety_given = run([&] {
                                return pwd_policy_chk_pwd_safety_with_username_with_settings(
                                    &settings, user, pwd.text, pwd.len);
                            });
                            EXPECT_EQ(safety_given, safety_files) << "composite, " << user_row;
                            compared += 2;
                            lines_compared += static_cast<int>(similar_files.second.size() +
                                                               safety_files.second.size());
                        }
                    }
                }
    // The table reaches every result of the composite and real debug lines.
    EXPECT_GT(compared, 10000);
    // Half of the policies run with debug off and add nothing, so this count comes from the other
    // half.
    EXPECT_GT(lines_compared, 10000);
}

// The composite reaches each of its results somewhere in the table above:
// the comparison is not between two functions that always agree on 0.
TEST_F(ExplicitSettingsTest, TheTableReachesEveryCompositeResult) {
    // One slot for each result from 0 to 9, marked when the composite returns it.
    std::vector<bool> seen(10, false);
    for (int min_size : kMinSizes)
        for (int strong : kFlags) {
            // Debug stays off, since only results count here.
            const pwd_policy_settings settings = write_policy({min_size, strong, 1}, 0);
            for (const Password &pwd : kPasswords)
                for (const char *user : kUsers) {
                    const int result = pwd_policy_chk_pwd_safety_with_username_with_settings(
                        &settings, user, pwd.text, pwd.len);
                    // The two bounds are fatal because the result becomes an index below. A
                    // negative one, cast to size_t, would point far outside the vector.
                    ASSERT_GE(result, 0);
                    ASSERT_LT(result, 10);
                    seen[static_cast<size_t>(result)] = true;
                }
        }
    // Just these results have to turn up. The test makes no statement about 4, 5 and 8.
    for (int result : {0, 1, 2, 3, 6, 7, 9})
        EXPECT_TRUE(seen[static_cast<size_t>(result)]) << result;
}

// The result text, for every result, buffer size and minimum size, debug
// lines on and off: the same bytes, return value and lines as the formatter
// that reads the files.
TEST_F(ExplicitSettingsTest, FormatterMatchesItsFileReadingCounterpart) {
    // Negative and zero sizes, sizes too small for a message, and 200, which is exactly the length
    // of the buffers below.
    const int sizes[] = {INT_MIN, -1, 0, 1, 2, 10, 45, 64, 200};
    // The size message contains the minimum, so 123456 makes it longer than 10 does and moves the
    // point where a small buffer cuts it.
    for (int min_size : {kNoFile, -5, 0, 10, 16, 123456})
        for (int debug = 0; debug <= 1; ++debug) {
            const pwd_policy_settings settings = write_policy({min_size, 1, 1}, debug);
            // Runs one step past the results 0 to 9 on both sides, to cover unknown numbers as
            // well.
            for (int result = -1; result <= 10; ++result)
                for (int size : sizes)
                    for (bool null_buffer : {false, true}) {
                        const std::string row =
                            "min " + std::to_string(min_size) + ", debug " + std::to_string(debug) +
                            ", result " + std::to_string(result) + ", size " +
                            std::to_string(size) + (null_buffer ? ", no buffer" : "");
                        char from_files[200];
                        char from_struct[200];
                        // Both buffers start with the same filler, so a byte written by just one
                        // formatter shows up, even behind the end of the text.
                        std::memset(from_files, 'x', sizeof from_files);
                        std::memset(from_struct, 'x', sizeof from_struct);
                        // Sizes beyond the buffer are only passed with no buffer.
                        const bool fits = size <= static_cast<int>(sizeof from_files);
                        // A size of 201 or more added to the list would reach both formatters with
                        // a null buffer, in the same way as null_buffer does now.
                        char *files_buffer = null_buffer || !fits ? nullptr : from_files;
                        char *struct_buffer = null_buffer || !fits ? nullptr : from_struct;
                        const auto files = run([&] {
                            return pwd_policy_format_result_string(result, files_buffer, size);
                        });
                        const auto given = run([&] {
                            return pwd_policy_format_result_string_with_settings(
                                &settings, result, struct_buffer, size);
                        });
                        EXPECT_EQ(given, files) << row;
                        // Compares all 200 bytes rather than two strings, because a call that
                        // writes nothing leaves no terminator.
                        EXPECT_EQ(std::memcmp(from_struct, from_files, sizeof from_files), 0)
                            << row;
                    }
        }
}

// The size refusal names the struct's minimum, not the files' one.
TEST_F(ExplicitSettingsTest, SizeTextNamesTheStructsMinimum) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 8);
    // Neither value equals the 8 in the file, so a formatter that read the file would print the
    // wrong number.
    for (int min_size : {10, 16}) {
        pwd_policy_settings settings{};
        settings.size = sizeof settings;
        settings.min_size = min_size;
        settings.strong = 1;
        char text[128];
        // Returns 1 when it has written a text. The assertion is fatal because the buffer has no
        // content before that.
        ASSERT_EQ(pwd_policy_format_result_string_with_settings(
                      &settings, PWD_POLICY_RESULT_TOO_SMALL, text, sizeof text),
                  1);
        EXPECT_EQ(std::string(text), "Error: The password must contain at least " +
                                         std::to_string(min_size) + " characters.\r\n");
    }
    // The files' minimum is still 8 for the formatter that reads them.
    char text[128];
    ASSERT_EQ(pwd_policy_format_result_string(PWD_POLICY_RESULT_TOO_SMALL, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), "Error: The password must contain at least 8 characters.\r\n");
}

// Results follow the struct where the files say otherwise.
TEST_F(ExplicitSettingsTest, StructDecidesWhereTheFilesDiffer) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 20);
    set(PWD_POLICY_ENV_STRONG, 0);
    set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, 0);
    // The struct asks for 8 characters with both flags on, the files for 20 with both off, so no
    // value agrees and each result shows which side was used.
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = 8;
    settings.strong = 1;
    settings.printable = 1;
    // Eight characters are below the 20 in the file, which gives 3. The struct's minimum of 8
    // accepts the same password in the next call.
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", "Abcdef12", 8), 3);
    EXPECT_EQ(
        pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice", "Abcdef12", 8),
        0);
    EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size_with_settings(&settings, "Abcdef1", 7), 3);
    // Lowercase letters alone are too weak under the struct. The next password adds a digit and a
    // mark and passes.
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong_with_settings(&settings, "abcdefgh", 8), 2);
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong_with_settings(&settings, "abcdef1!", 8), 0);
    // The same password that just gave 0 gives 6 here, because the strength setting in the file is
    // off.
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong("abcdef1!", 8), 6);
    EXPECT_EQ(
        pwd_policy_chk_pwd_is_similar_to_username_with_settings(&settings, "xALICEx", "alice"), 9);
    // The name is contained in the password, as in the call above that gave 9. With strength off
    // in the file the search isn't reported and the result is 6.
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username("xALICEx", "alice"), 6);
}

// Only debug_api gates the lines, and only its value 1; the files' switch
// plays no part.
TEST_F(ExplicitSettingsTest, DebugSwitchesOfTheStruct) {
    // The file's switch and the struct's are set against each other in several rows. Lines follow
    // debug_api alone: 2 and -1 count as off, and debug_msg set to 1 doesn't turn them on.
    struct Case {
        int file_api;
        int debug_api;
        int debug_msg;
        bool lines;
    } const cases[] = {
        {0, 1, 0, true},  {1, 1, 0, true},  {1, 0, 0, false},  {1, 0, 1, false},
        {0, 0, 1, false}, {1, 2, 0, false}, {0, -1, 1, false},
    };
    // The order shows the path of the composite: it logs its own arguments, then runs the size
    // check, the user name check and the strength check. The last line comes from the formatter,
    // which is called separately afterwards.
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd safety_with_username chk username_str(alice)!\n",
        "PWD_POLICY: pwd safety_with_username chk pwd_str(*****), pwd_len(8)!\n",
        "PWD_POLICY: pwd over min-size chk, pwd min-size(8), pwd_len(8)!\n",
        "PWD_POLICY: pwd same to username chk strong enable flag(1)!\n",
        "PWD_POLICY: pwd same to username chk pwd_str(*****), username_str(alice)!\n",
        "PWD_POLICY: pwd strong chk strong enable flag(1)!\n",
        "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(8)!\n",
        "PWD_POLICY: pwd strong chk strong success!\n",
        "PWD_POLICY: pwd format result str para result(3)!\r\n",
    };
    for (const Case &c : cases) {
        set(PWD_POLICY_ENV_DEBUG_API, c.file_api);
        pwd_policy_settings settings{};
        settings.size = sizeof settings;
        settings.min_size = 8;
        settings.strong = 1;
        settings.printable = 1;
        settings.debug_api = c.debug_api;
        settings.debug_msg = c.debug_msg;
        // Cleared after the file is written and before both calls, so one list holds the lines of
        // the composite and of the formatter.
        clear_logs();
        // Has to return 0: a password refused on the way would end the composite early and shorten
        // the list of lines.
        EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice",
                                                                        "Zq7!ecre", 8),
                  0);
        char text[80];
        EXPECT_EQ(pwd_policy_format_result_string_with_settings(&settings, 3, text, sizeof text),
                  1);
        const std::string row = "file " + std::to_string(c.file_api) + ", debug_api " +
                                std::to_string(c.debug_api) + ", debug_msg " +
                                std::to_string(c.debug_msg);
        EXPECT_EQ(debug_lines(), c.lines ? expected : std::vector<std::string>{}) << row;
        EXPECT_FALSE(any_log_contains("Zq7!ecre")) << "a debug line carries the password";
    }
}

// NULL, or a size this library does not know: 7 from the checks, 0 from the
// formatter with its buffer untouched, and no log line though the files have
// diagnostics on.
TEST_F(ExplicitSettingsTest, UnknownStructIsRefused) {
    // With the files' switches on, a refused call that fell back to the files would leave a line
    // and be noticed.
    debug_on();
    pwd_policy_settings settings{};
    // Apart from the size the values are usable, and the passwords below match their lengths, so
    // the 7 comes from the refused struct and not from another argument.
    settings.min_size = 4;
    settings.strong = 0;
    settings.debug_api = 1;
    // One byte less and one byte more are refused just like 0 and SIZE_MAX: the size must match
    // exactly, and a larger struct is not accepted for the part that is known.
    const size_t sizes[] = {
        0, sizeof settings - 1, sizeof settings + 1, sizeof settings + 8, sizeof(size_t), SIZE_MAX};
    for (size_t size : sizes) {
        settings.size = size;
        clear_logs();
        const pwd_policy_settings *given = &settings;
        EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size_with_settings(given, "Abcdef12", 8), 7)
            << size;
        EXPECT_EQ(pwd_policy_chk_pwd_is_strong_with_settings(given, "Abcdef12", 8), 7) << size;
        EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username_with_settings(given, "Abcdef12", "bob"),
                  7)
            << size;
        EXPECT_EQ(
            pwd_policy_chk_pwd_safety_with_username_with_settings(given, "bob", "Abcdef12", 8), 7)
            << size;
        char text[16];
        // The filler makes any write visible, even a lone terminator at the start.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(pwd_policy_format_result_string_with_settings(given, 3, text, sizeof text), 0)
            << size;
        // Built with an explicit length, because an untouched buffer has no terminator to stop at.
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, 'x')) << size;
        // Neither debug_api in the struct, which is 1, nor the switches in the files may produce a
        // line once the struct is refused.
        EXPECT_TRUE(logs().empty()) << size;
    }
    // The same expectations for a null struct, where there is no size to look at.
    clear_logs();
    EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size_with_settings(nullptr, "Abcdef12", 8), 7);
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong_with_settings(nullptr, "Abcdef12", 8), 7);
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username_with_settings(nullptr, "Abcdef12", "bob"),
              7);
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username_with_settings(nullptr, "bob", "Abcdef12", 8),
              7);
    char text[16];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(pwd_policy_format_result_string_with_settings(nullptr, 3, text, sizeof text), 0);
    EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, 'x'));
    EXPECT_TRUE(logs().empty());
    // The same struct with its right size is accepted.
    settings.size = sizeof settings;
    // The minimum of 4 is applied again and refuses three characters with 3 instead of 7, so it
    // was the size alone that caused the refusals above.
    EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size_with_settings(&settings, "Abc", 3), 3);
}

// The load reads each value as its getter does; the size is kept.
TEST_F(ExplicitSettingsTest, LoadReadsAsTheGetters) {
    // Raw values for the five files. The first row has none of them, and the others mix on, off
    // and values that the getters map.
    struct Case {
        int min_size, strong, printable, debug_api, debug_msg;
    } const cases[] = {
        {kNoFile, kNoFile, kNoFile, kNoFile, kNoFile},
        {12, 1, 1, 1, 1},
        {-5, 2, 0, 2, 0},
        {0, 0, 2, 0, 1},
    };
    for (const Case &c : cases) {
        set_or_remove(PWD_POLICY_ENV_PWD_MIN_SIZE, c.min_size);
        set_or_remove(PWD_POLICY_ENV_STRONG, c.strong);
        set_or_remove(PWD_POLICY_ENV_PRINTABLE_CHARACTER, c.printable);
        set_or_remove(PWD_POLICY_ENV_DEBUG_API, c.debug_api);
        set_or_remove(PWD_POLICY_ENV_DEBUG_MSG, c.debug_msg);
        pwd_policy_settings settings;
        // Filled with a pattern first, so a member that the load leaves out keeps a value no
        // getter gives. The size follows afterwards, since the load refuses a struct without it.
        std::memset(&settings, 0x5a, sizeof settings);
        settings.size = sizeof settings;
        clear_logs();
        ASSERT_EQ(pwd_policy_settings_load(&settings), 0);
        const std::string row = "min " + std::to_string(c.min_size);
        EXPECT_EQ(settings.size, sizeof settings) << row;
        // The getter reads the same file at this point, so both must map a raw value alike; -5,
        // for example, has to become the same number on both sides.
        EXPECT_EQ(settings.min_size, pwd_policy_get_pwd_min_size()) << row;
        EXPECT_EQ(settings.strong, pwd_policy_get_strong_enable_flag()) << row;
        EXPECT_EQ(settings.printable, pwd_policy_get_printable_character_check_flag()) << row;
        EXPECT_EQ(settings.debug_api, pwd_policy_get_api_debug_flag()) << row;
        EXPECT_EQ(settings.debug_msg, pwd_policy_get_msg_debug_flag()) << row;
        // The load stays silent even in the row that switches both kinds of diagnostics on.
        EXPECT_TRUE(logs().empty()) << row;
    }
    // Spelled out for one row, so that a getter and the load cannot agree on
    // a wrong value.
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, -5);
    set(PWD_POLICY_ENV_STRONG, 2);
    set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, 1);
    set(PWD_POLICY_ENV_DEBUG_API, 1);
    set(PWD_POLICY_ENV_DEBUG_MSG, 7);
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    ASSERT_EQ(pwd_policy_settings_load(&settings), 0);
    // A negative minimum loads as -1, the same value as an absent file.
    EXPECT_EQ(settings.min_size, -1);
    // The raw 2 becomes 0, and so does the 7 of the last flag: for a flag, 1 alone means on.
    EXPECT_EQ(settings.strong, 0);
    EXPECT_EQ(settings.printable, 1);
    EXPECT_EQ(settings.debug_api, 1);
    EXPECT_EQ(settings.debug_msg, 0);
}

TEST_F(ExplicitSettingsTest, LoadRefusesUnknownStruct) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 12);
    // The load reports a refusal with -1 and success with 0, unlike the checks, which use 7 for a
    // struct they don't accept.
    EXPECT_EQ(pwd_policy_settings_load(nullptr), -1);
    for (size_t size :
         {size_t{0}, sizeof(pwd_policy_settings) - 4, sizeof(pwd_policy_settings) + 4}) {
        pwd_policy_settings settings;
        std::memset(&settings, 0x5a, sizeof settings);
        settings.size = size;
        // Taken after the size is set, so that the comparison below covers the complete struct as
        // the load received it.
        pwd_policy_settings before = settings;
        EXPECT_EQ(pwd_policy_settings_load(&settings), -1) << size;
        // A refused load must leave the caller's struct as it was, with no member filled in from
        // the file that holds 12.
        EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0) << size;
    }
}

// A loaded struct gives what the files give at the moment of the load.
TEST_F(ExplicitSettingsTest, LoadedStructMatchesTheFiles) {
    for (int min_size : kMinSizes)
        for (int strong : {0, 1}) {
            // Called for the files it writes; the struct it returns is dropped, since the load has
            // to build its own. Debug is on, so that the comparison below includes lines.
            write_policy({min_size, strong, 1}, 1);
            pwd_policy_settings settings{};
            settings.size = sizeof settings;
            // Loaded once per policy and then used for every password, which works because the
            // files don't change in between.
            ASSERT_EQ(pwd_policy_settings_load(&settings), 0);
            for (const Password &pwd : kPasswords) {
                const auto files = run([&] {
                    return pwd_policy_chk_pwd_safety_with_username("alice", pwd.text, pwd.len);
                });
                const auto given = run([&] {
                    return pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice",
                                                                                 pwd.text, pwd.len);
                });
                // Result and lines must agree, so the loaded minimum and flags also appear in the
                // log just as the file-reading check prints them.
                EXPECT_EQ(given, files) << describe({min_size, strong, 1}, 1, pwd, "alice");
            }
        }
}

}  // namespace
}  // namespace pwd_policy_test
