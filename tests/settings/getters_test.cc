// SPDX-License-Identifier: Apache-2.0
// The getters' three mappings, the policy-configured rule and the debug gate.
#include <string>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using GettersTest = SettingsTest;

// Checks the integer getters against a table whose rows pair a setting with a function and the
// kind of mapping its raw value goes through. expected_result restates those mappings on the
// test's side, so one loop can compare a getter with it over a range of raw values. Two further
// tests take pwd_policy_is_config_policy, which combines several settings, and the debug gate
// around the size check. The loops over tables remove a setting once its row is done, so a row
// sees only its own file.
struct Getter {
    const char *env_name;
    int (*get)(void);
    enum Kind { kValue, kOnlyOne, kAnyPositive } kind;
};

// PWD_POLICY_ENV_LIFE_CYCLE and PWD_POLICY_ENV_NO_REPEAT_TS have two rows, since a value getter
// and a flag getter read the same setting: a raw 7 gives 7 from one and 1 from the other. A getter
// is covered by the two table loops only if it has a row here.
const Getter kGetters[] = {
    {PWD_POLICY_ENV_PWD_MIN_SIZE, pwd_policy_get_pwd_min_size, Getter::kValue},
    {PWD_POLICY_ENV_STRONG, pwd_policy_get_strong_enable_flag, Getter::kOnlyOne},
    {PWD_POLICY_ENV_PRINTABLE_CHARACTER, pwd_policy_get_printable_character_check_flag,
     Getter::kOnlyOne},
    {PWD_POLICY_ENV_LIFE_CYCLE, pwd_policy_get_life_cycle_days, Getter::kValue},
    {PWD_POLICY_ENV_LIFE_CYCLE, pwd_policy_get_life_cycle_days_flag, Getter::kAnyPositive},
    {PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, pwd_policy_get_life_cycle_prompt_days, Getter::kValue},
    {PWD_POLICY_ENV_NO_REPEAT_TS, pwd_policy_get_no_repeat_ts, Getter::kValue},
    {PWD_POLICY_ENV_NO_REPEAT_TS, pwd_policy_get_no_repeat_ts_flag, Getter::kAnyPositive},
    {PWD_POLICY_ENV_RUNNING, pwd_policy_chk_is_running, Getter::kOnlyOne},
    {PWD_POLICY_ENV_CRYPT, login_is_service_pwd_encrypt_enable, Getter::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_API, pwd_policy_get_api_debug_flag, Getter::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_MSG, pwd_policy_get_msg_debug_flag, Getter::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_CLI, pwd_policy_get_cli_debug_flag, Getter::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_MAIN, pwd_policy_get_main_debug_flag, Getter::kOnlyOne},
};

// A raw -5 gives -1 for kValue and 0 for both flag kinds; a raw 2 gives 2, 0 and 1 in the order of
// the cases.
int expected_result(Getter::Kind kind, int raw) {
    switch (kind) {
        case Getter::kValue:
            return raw >= 0 ? raw : -1;
        case Getter::kOnlyOne:
            return raw == 1 ? 1 : 0;
        case Getter::kAnyPositive:
            return raw > 0 ? 1 : 0;
    }
    // Reached only by a kind outside the enumerators; no mapping above yields -2.
    return -2;
}

TEST_F(GettersTest, EveryGetterMapsItsRawValue) {
    // The first entry is the lowest int, written as a subtraction because 2147483648 does not fit
    // an int. The pair -1 and 0 straddles the limit of kValue, and 2 tells kOnlyOne from
    // kAnyPositive.
    const int raws[] = {-2147483647 - 1, -5, -1, 0, 1, 2, 7, 30000, 2147483647};
    for (const Getter &getter : kGetters) {
        remove_setting(getter.env_name);
        // A missing file maps as a stored -1 does.
        EXPECT_EQ(getter.get(), getter.kind == Getter::kValue ? -1 : 0)
            << getter.env_name << " without its file";
        for (int raw : raws) {
            set(getter.env_name, raw);
            EXPECT_EQ(getter.get(), expected_result(getter.kind, raw))
                << getter.env_name << " holding " << raw;
        }
        remove_setting(getter.env_name);
    }
}

TEST_F(GettersTest, EveryGetterReadsItsFileAfresh) {
    for (const Getter &getter : kGetters) {
        set(getter.env_name, 1);
        // One expectation serves every row, as all three mappings take 1 to 1 and 0 to 0.
        EXPECT_EQ(getter.get(), 1) << getter.env_name;
        write_raw(getter.env_name, "0\n");
        // A result kept from the first call would still be 1, and a value getter that found no
        // file would give -1.
        EXPECT_EQ(getter.get(), 0) << getter.env_name;
        remove_setting(getter.env_name);
    }
}

TEST_F(GettersTest, PolicyConfiguredCountsOnlyTheFourPolicySettings) {
    EXPECT_EQ(pwd_policy_is_config_policy(), 0);

    const char *not_counted[] = {PWD_POLICY_ENV_PRINTABLE_CHARACTER,
                                 PWD_POLICY_ENV_LIFE_CYCLE_PROMPT,
                                 PWD_POLICY_ENV_RUNNING,
                                 PWD_POLICY_ENV_CRYPT,
                                 PWD_POLICY_ENV_DEBUG_API,
                                 PWD_POLICY_ENV_DEBUG_MSG,
                                 PWD_POLICY_ENV_DEBUG_CLI,
                                 PWD_POLICY_ENV_DEBUG_MAIN};
    // Set all together to 1, so a single one that counted would turn the result to 1.
    for (const char *name : not_counted) set(name, 1);
    EXPECT_EQ(pwd_policy_is_config_policy(), 0);
    for (const char *name : not_counted) remove_setting(name);

    struct Case {
        const char *env_name;
        int value;
        int configured;
    } const cases[] = {
        {PWD_POLICY_ENV_PWD_MIN_SIZE, 1, 1},  {PWD_POLICY_ENV_PWD_MIN_SIZE, 0, 0},
        {PWD_POLICY_ENV_PWD_MIN_SIZE, -3, 0}, {PWD_POLICY_ENV_STRONG, 1, 1},
        {PWD_POLICY_ENV_STRONG, 2, 0},        {PWD_POLICY_ENV_LIFE_CYCLE, 2, 1},
        {PWD_POLICY_ENV_LIFE_CYCLE, 0, 0},    {PWD_POLICY_ENV_NO_REPEAT_TS, 5, 1},
        {PWD_POLICY_ENV_NO_REPEAT_TS, -1, 0},
    };
    // Only one setting is present at a time, so a 1 shows that it suffices alone. The strong flag
    // counts only at exactly 1, while the other three count at any positive value.
    for (const Case &c : cases) {
        set(c.env_name, c.value);
        EXPECT_EQ(pwd_policy_is_config_policy(), c.configured) << c.env_name << " = " << c.value;
        remove_setting(c.env_name);
    }
}

TEST_F(GettersTest, DebugLinesGoThroughTheHostSinkOnlyWhileTheGateReadsOne) {
    // The size check writes a debug line; it must reach this program's own
    // printk_syslog_ext (interposition) with the diagnostic arguments.
    for (int raw : {0, 2, -1}) {
        set(PWD_POLICY_ENV_DEBUG_API, raw);
        clear_logs();
        pwd_policy_chk_pwd_is_over_min_size("abcdefgh", 8);
        // 2 and -1 keep the gate closed, so being nonzero is not enough.
        EXPECT_TRUE(logs().empty()) << "debug file holding " << raw;
    }
    remove_setting(PWD_POLICY_ENV_DEBUG_API);
    pwd_policy_chk_pwd_is_over_min_size("abcdefgh", 8);
    EXPECT_TRUE(logs().empty());

    debug_on();
    clear_logs();
    pwd_policy_chk_pwd_is_over_min_size("abcdefgh", 8);
    const std::vector<LogRecord> records = logs();
    // Fatal, because the lines below index the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 7);
    EXPECT_EQ(records[0].module, "UNKNOW_MODULE");
    EXPECT_EQ(records[0].category, "DEBUG");
    EXPECT_EQ(records[0].kind, 2);
    // The -1 is the minimum size with no file set for it, and the 8 is the length passed in.
    EXPECT_EQ(records[0].text,
              "PWD_POLICY: pwd over min-size chk, pwd min-size(-1), pwd_len(8)!\n");
}

}  // namespace
}  // namespace pwd_policy_test
