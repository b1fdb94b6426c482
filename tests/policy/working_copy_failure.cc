// SPDX-License-Identifier: Apache-2.0
// The similar check when a working copy cannot be allocated: 7 with its debug
// line, nothing leaked, and the composite carrying on as if the user name test
// had passed. Built against the library variant whose allocator can be told
// to fail.
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "settings_fixture.h"
#include "working_copy_alloc_seam.h"

namespace pwd_policy_test {
namespace {

using pwd_policy::detail::fail_nth_working_copy;

class WorkingCopyFailureTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, 4);
        set(PWD_POLICY_ENV_STRONG, 1);
        debug_on();
        clear_logs();
    }
    void TearDown() override {
        fail_nth_working_copy(0);
        SettingsTest::TearDown();
    }
};

const std::string kFlagOn = "PWD_POLICY: pwd same to username chk strong enable flag(1)!\n";
const std::string kCompare =
    "PWD_POLICY: pwd same to username chk pwd_str(*****), username_str(alice)!\n";

TEST_F(WorkingCopyFailureTest, EitherCopyFailingGivesSevenAndReleasesTheOther) {
    struct Case {
        int failing;  // 1: the password's copy, 2: the user name's
        int strong;
        std::string last_line;
        int releases;
    } const cases[] = {
        {1, 1, "PWD_POLICY: malloc pwd str[*****] fail!\n", 0},
        {1, 0, "PWD_POLICY: malloc pwd str[*****] fail!\n", 0},
        {2, 1, "PWD_POLICY: malloc username str[alice] fail!\n", 1},
        {2, 0, "PWD_POLICY: malloc username str[alice] fail!\n", 1},
    };
    for (const Case &c : cases) {
        set(PWD_POLICY_ENV_STRONG, c.strong);
        clear_logs();
        fail_nth_working_copy(c.failing);
        AllocationCounter counter;
        EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username("Zq7ALICE", "alice"),
                  PWD_POLICY_RESULT_PARAM_ILLEGAL)
            << "copy " << c.failing << " failing";
        if (AllocationCounter::available()) {
            EXPECT_EQ(counter.allocations().size(), static_cast<size_t>(c.failing - 1))
                << "copy " << c.failing << " failing";
            EXPECT_EQ(counter.releases(), c.releases) << "copy " << c.failing << " failing";
        }
        const std::vector<std::string> expected = {
            c.strong == 1 ? kFlagOn
                          : "PWD_POLICY: pwd same to username chk strong enable flag(0)!\n",
            kCompare, c.last_line};
        EXPECT_EQ(debug_lines(), expected) << "copy " << c.failing << " failing";
        EXPECT_FALSE(any_log_contains("Zq7ALICE")) << "a debug line carries the password";
    }
}

// An exact copy of the user name is told without any allocation.
TEST_F(WorkingCopyFailureTest, ExactCopyNeedsNoAllocation) {
    fail_nth_working_copy(1);
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username("alice", "alice"),
              PWD_POLICY_RESULT_SAME_TO_USERNAME);
    // The armed failure is still waiting for the first allocation.
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username("xalice", "alice"),
              PWD_POLICY_RESULT_PARAM_ILLEGAL);
}

TEST_F(WorkingCopyFailureTest, CompositeIgnoresTheSimilarChecksSeven) {
    struct Case {
        int failing;
        const char *pwd;
        int result;  // the strength check's verdict, not 7 and not 9
    } const cases[] = {
        {1, "Zq7ALICE", PWD_POLICY_RESULT_OK},
        {2, "Zq7ALICE", PWD_POLICY_RESULT_OK},
        {1, "zqALICE", PWD_POLICY_RESULT_TOO_SIMPLE},
    };
    for (const Case &c : cases) {
        clear_logs();
        fail_nth_working_copy(c.failing);
        EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username(
                      "alice", c.pwd, static_cast<int>(std::string(c.pwd).size())),
                  c.result)
            << c.pwd << ", copy " << c.failing << " failing";
        // The strength check ran after the failure.
        const std::vector<std::string> lines = debug_lines();
        bool strength_ran = false;
        for (const std::string &line : lines)
            strength_ran = strength_ran || line.rfind("PWD_POLICY: pwd strong chk pwd_str", 0) == 0;
        EXPECT_TRUE(strength_ran) << c.pwd << ", copy " << c.failing << " failing";
    }
    fail_nth_working_copy(0);
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", "Zq7ALICE", 8),
              PWD_POLICY_RESULT_SIMILAR_TO_USERNAME);
}

// With explicit settings the same: 7 from the similar check, and the
// composite carries on to the strength check, under the struct's strong flag
// (the files say strong 1, the struct 0).
TEST_F(WorkingCopyFailureTest, ExplicitSettingsFailTheSameWay) {
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = 4;
    settings.strong = 0;
    settings.debug_api = 1;
    for (int failing : {1, 2}) {
        clear_logs();
        fail_nth_working_copy(failing);
        EXPECT_EQ(
            pwd_policy_chk_pwd_is_similar_to_username_with_settings(&settings, "Zq7ALICE", "alice"),
            PWD_POLICY_RESULT_PARAM_ILLEGAL)
            << "copy " << failing << " failing";
        ASSERT_FALSE(debug_lines().empty());
        EXPECT_EQ(debug_lines().front(),
                  "PWD_POLICY: pwd same to username chk strong enable flag(0)!\n");
        fail_nth_working_copy(failing);
        EXPECT_EQ(
            pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice", "zqALICE", 7),
            PWD_POLICY_RESULT_WEAK)
            << "copy " << failing << " failing";
    }
    fail_nth_working_copy(0);
    EXPECT_EQ(
        pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice", "zqALICE", 7),
        PWD_POLICY_RESULT_WEAK);
    settings.strong = 1;
    EXPECT_EQ(
        pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "alice", "zqALICE", 7),
        PWD_POLICY_RESULT_SIMILAR_TO_USERNAME);
}

}  // namespace
}  // namespace pwd_policy_test
