// SPDX-License-Identifier: Apache-2.0
// The checks with explicit settings read nothing under TMPDIR: they look up
// no environment variable and open no file, whatever TMPDIR holds, while
// their counterparts open one settings file per setting and diagnostic gate.
// Not a *_test.cc: it needs its own open() (file_access_counter.cc).
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_access_counter.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

class NoFileAccessTest : public SettingsTest {
  protected:
    // Every call with explicit settings that the ldap module makes, on a
    // password accepted under `settings` and one refused for its size.
    static std::vector<int> explicit_calls(const pwd_policy_settings &settings) {
        char text[128];
        return {
            pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice", "Abcdef12",
                                                                  8),
            pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice", "Ab1", 3),
            pwd_policy_chk_pwd_is_over_min_size_with_settings(&settings, "Abcdef12", 8),
            pwd_policy_chk_pwd_is_strong_with_settings(&settings, "abcdef1!", 8),
            pwd_policy_chk_pwd_is_similar_to_username_with_settings(&settings, "xALICEx", "alice"),
            pwd_policy_format_result_string_with_settings(&settings, 3, text, sizeof text),
            text[sizeof "Error: The password must contain at least " - 1] - '0',
        };
    }

    static pwd_policy_settings policy(int debug_api) {
        pwd_policy_settings settings{};
        settings.size = sizeof settings;
        settings.min_size = 8;
        settings.strong = 1;
        settings.printable = 1;
        settings.debug_api = debug_api;
        return settings;
    }
};

// What the struct gives: accepted, too small, pass, pass, similar, a text
// naming 8.
const std::vector<int> kExpected = {0, 3, 0, 0, 9, 1, 8};

// The files say otherwise (minimum 20, strong and printable off, diagnostics
// on): the results follow the struct and nothing is opened or looked up.
TEST_F(NoFileAccessTest, FilesThatSayOtherwiseAreNotRead) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 20);
    set(PWD_POLICY_ENV_STRONG, 0);
    set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, 0);
    debug_on();
    for (int debug_api = 0; debug_api <= 1; ++debug_api) {
        const pwd_policy_settings settings = policy(debug_api);
        clear_logs();
        std::vector<int> results;
        std::vector<std::string> accesses;
        {
            const FileAccessCount count;
            results = explicit_calls(settings);
            accesses = count.accesses();
        }
        EXPECT_EQ(results, kExpected) << "debug_api " << debug_api;
        EXPECT_EQ(accesses, std::vector<std::string>{}) << "debug_api " << debug_api;
        // The struct's switch, not the file's, decides about the lines.
        EXPECT_EQ(debug_lines().empty(), debug_api == 0) << "debug_api " << debug_api;
    }
}

// The counter sees the counterparts' reads: the check above can fail.
TEST_F(NoFileAccessTest, CounterpartsOpenTheirFiles) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 20);
    std::vector<std::string> accesses;
    int result = -1;
    {
        const FileAccessCount count;
        result = pwd_policy_chk_pwd_safety_with_username("alice", "Abcdef12", 8);
        accesses = count.accesses();
    }
    EXPECT_EQ(result, PWD_POLICY_RESULT_TOO_SMALL);
    ASSERT_FALSE(accesses.empty());
    EXPECT_EQ(accesses.front(), "secure_getenv TMPDIR");
    const std::string min_size_open = "open " + env_path(PWD_POLICY_ENV_PWD_MIN_SIZE);
    int min_size_opens = 0;
    for (const std::string &access : accesses) min_size_opens += access == min_size_open ? 1 : 0;
    EXPECT_EQ(min_size_opens, 1);
    // The load reads the five settings of the struct, and nothing else.
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    {
        const FileAccessCount count;
        ASSERT_EQ(pwd_policy_settings_load(&settings), 0);
        accesses = count.accesses();
    }
    const std::vector<std::string> expected_opens = {
        "open " + env_path(PWD_POLICY_ENV_PWD_MIN_SIZE),
        "open " + env_path(PWD_POLICY_ENV_STRONG),
        "open " + env_path(PWD_POLICY_ENV_PRINTABLE_CHARACTER),
        "open " + env_path(PWD_POLICY_ENV_DEBUG_API),
        "open " + env_path(PWD_POLICY_ENV_DEBUG_MSG),
    };
    std::vector<std::string> opens;
    for (const std::string &access : accesses)
        if (access.rfind("open ", 0) == 0) opens.push_back(access);
    EXPECT_EQ(opens, expected_opens);
    EXPECT_EQ(settings.min_size, 20);
}

// TMPDIR that leads nowhere usable (a regular file, a missing directory, an
// empty value) or is unset: the same results, and still nothing opened.
TEST_F(NoFileAccessTest, UnusableOrUnsetTmpdirChangesNothing) {
    const std::string file = tmpdir() + "/not-a-directory";
    std::ofstream(file) << "x";
    const std::string missing = tmpdir() + "/missing";
    for (const char *value :
         {file.c_str(), missing.c_str(), "", static_cast<const char *>(nullptr)}) {
        if (value != nullptr) {
            ::setenv("TMPDIR", value, 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        for (int debug_api = 0; debug_api <= 1; ++debug_api) {
            const pwd_policy_settings settings = policy(debug_api);
            std::vector<int> results;
            std::vector<std::string> accesses;
            {
                const FileAccessCount count;
                results = explicit_calls(settings);
                accesses = count.accesses();
            }
            const std::string row = std::string("TMPDIR ") + (value ? value : "(unset)");
            EXPECT_EQ(results, kExpected) << row;
            EXPECT_EQ(accesses, std::vector<std::string>{}) << row;
        }
    }
    // The fixture puts its own TMPDIR back in TearDown.
}

}  // namespace
}  // namespace pwd_policy_test
