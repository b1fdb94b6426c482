// SPDX-License-Identifier: Apache-2.0
// The checks take heap memory only for the similar check's two working copies,
// and release both on every path. Counted through the sanitizer allocator's
// hooks, so these tests run in the sanitizer build only.
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

class HeapUseTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        if (!AllocationCounter::available())
            GTEST_SKIP() << "allocations are counted in the sanitizer build only";
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, 4);
    }
};

TEST_F(HeapUseTest, SimilarCheckTakesExactlyItsTwoCopies) {
    struct Case {
        const char *pwd;
        const char *user;
        int strong;
        int result;
        bool copies;
    } const cases[] = {
        {"Q9ALICE", "alice", 1, 9, true},  {"Q9ALICE", "alice", 0, 6, true},
        {"Q9wonder", "alice", 1, 0, true}, {"pass", "", 1, 9, true},
        {"alice", "alice", 1, 1, false},   {"alice", "alice", 0, 6, false},
        {nullptr, "alice", 1, 0, false},   {"alice", nullptr, 1, 7, false},
    };
    for (int debug = 0; debug <= 1; ++debug) {
        set(PWD_POLICY_ENV_DEBUG_API, debug);
        for (const Case &c : cases) {
            set(PWD_POLICY_ENV_STRONG, c.strong);
            AllocationCounter counter;
            const int result = pwd_policy_chk_pwd_is_similar_to_username(c.pwd, c.user);
            const std::vector<size_t> sizes = counter.allocations();
            const int releases = counter.releases();
            EXPECT_EQ(result, c.result) << "row with result " << c.result << ", debug " << debug;
            const std::vector<size_t> expected =
                c.copies ? std::vector<size_t>{std::strlen(c.pwd) + 1, std::strlen(c.user) + 1}
                         : std::vector<size_t>{};
            EXPECT_EQ(sizes, expected) << "row with result " << c.result << ", debug " << debug;
            EXPECT_EQ(releases, static_cast<int>(expected.size()))
                << "row with result " << c.result << ", debug " << debug;
        }
    }
}

TEST_F(HeapUseTest, OtherChecksTakeNothing) {
    debug_on();
    set(PWD_POLICY_ENV_STRONG, 1);
    set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, 1);
    const char *passwords[] = {"Abc123!", "abcdefgh", "", nullptr};
    for (const char *pwd : passwords) {
        const int len = pwd ? static_cast<int>(std::strlen(pwd)) : 8;
        AllocationCounter counter;
        pwd_policy_chk_pwd_is_strong(pwd, len);
        pwd_policy_chk_pwd_is_strong(pwd, len + 1);
        pwd_policy_chk_pwd_is_same_to_username(pwd, "abc");
        pwd_policy_chk_pwd_is_same_to_username(pwd, nullptr);
        pwd_policy_chk_pwd_safety(pwd, len);
        pwd_policy_chk_pwd_safety(pwd, len + 1);
        EXPECT_TRUE(counter.allocations().empty()) << "password of length " << len;
    }
}

// The composite with a user name allocates only through the similar check.
TEST_F(HeapUseTest, CompositeWithUsername) {
    set(PWD_POLICY_ENV_STRONG, 1);
    AllocationCounter counter;
    const int result = pwd_policy_chk_pwd_safety_with_username("bob", "Abcdef12", 8);
    const std::vector<size_t> sizes = counter.allocations();
    EXPECT_EQ(result, PWD_POLICY_RESULT_OK);
    EXPECT_EQ(sizes, (std::vector<size_t>{9, 4}));
    EXPECT_EQ(counter.releases(), 2);

    AllocationCounter exact;
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("Bob12", "Bob12", 5),
              PWD_POLICY_RESULT_SAME_TO_USERNAME);
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("bob", "Abcdef12", 7),
              PWD_POLICY_RESULT_PARAM_ILLEGAL);
    EXPECT_TRUE(exact.allocations().empty());
}

// With explicit settings: the similar check's two copies and nothing else,
// in the composite as alone; the size and strength checks, the formatter and
// the refusals of a bad struct take nothing.
TEST_F(HeapUseTest, ExplicitSettings) {
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = 8;
    settings.strong = 1;
    settings.printable = 1;
    settings.debug_api = 1;
    AllocationCounter counter;
    EXPECT_EQ(
        pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "bob", "Abcdef12", 8),
        PWD_POLICY_RESULT_OK);
    // Taken before the expected vector is made: that one is counted too.
    const std::vector<size_t> sizes = counter.allocations();
    EXPECT_EQ(sizes, (std::vector<size_t>{9, 4}));
    EXPECT_EQ(counter.releases(), 2);

    AllocationCounter none;
    char text[80];
    pwd_policy_settings unknown = settings;
    unknown.size = 0;
    EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size_with_settings(&settings, "Abc", 3), 3);
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong_with_settings(&settings, "abcdefgh", 8), 2);
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username_with_settings(&settings, "bob", "bob"), 1);
    EXPECT_EQ(pwd_policy_format_result_string_with_settings(&settings, 3, text, sizeof text), 1);
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username_with_settings(&unknown, "bob", "Abcdef12", 8),
              7);
    EXPECT_EQ(pwd_policy_settings_load(&settings), 0);
    EXPECT_TRUE(none.allocations().empty());
}

}  // namespace
}  // namespace pwd_policy_test
