// SPDX-License-Identifier: Apache-2.0
// A host program that defines functions of the library's exported names
// does not change what the library's own checks do: the composite checks,
// the same check and the comparison with the current password reach their
// sub-checks through internal names, never through these.
// Not a *_test.cc: this program's definitions would replace the library's
// functions for every other test.
#include <gtest/gtest.h>

#include <cstring>

#include "settings_fixture.h"

// The host's own functions of these names: each gives an answer the
// library's never would for the cases below.
extern "C" {
int interposed_calls = 0;
char *pwd_policy_strstri(const char *, const char *) {
    ++interposed_calls;
    return nullptr;
}
int pwd_policy_chk_pwd_is_over_min_size(const char *, int) {
    ++interposed_calls;
    return PWD_POLICY_RESULT_OK;
}
int pwd_policy_chk_pwd_is_strong(const char *, int) {
    ++interposed_calls;
    return PWD_POLICY_RESULT_OK;
}
int pwd_policy_chk_pwd_is_similar_to_username(const char *, const char *) {
    ++interposed_calls;
    return PWD_POLICY_RESULT_OK;
}
int pwd_policy_chk_pwd_is_over_min_size_with_settings(const pwd_policy_settings *, const char *,
                                                      int) {
    ++interposed_calls;
    return PWD_POLICY_RESULT_OK;
}
int pwd_policy_chk_pwd_is_strong_with_settings(const pwd_policy_settings *, const char *, int) {
    ++interposed_calls;
    return PWD_POLICY_RESULT_OK;
}
int pwd_policy_chk_pwd_is_similar_to_username_with_settings(const pwd_policy_settings *,
                                                            const char *, const char *) {
    ++interposed_calls;
    return PWD_POLICY_RESULT_OK;
}
int pwd_policy_chk_pwd_safety_with_username(const char *, const char *, int) {
    ++interposed_calls;
    return PWD_POLICY_RESULT_OK;
}
int pwd_policy_format_result_string(int, char *, int) {
    ++interposed_calls;
    return 0;
}
int login_password_decrypt(const char *, char *, int) {
    ++interposed_calls;
    return 0;
}
}

namespace pwd_policy_test {
namespace {

class InterposedNamesTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, 8);
        set(PWD_POLICY_ENV_STRONG, 1);
        set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, 0);
        interposed_calls = 0;
    }
};

TEST_F(InterposedNamesTest, CompositeChecksKeepTheirOwnSubChecks) {
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = 8;
    settings.strong = 1;
    struct Case {
        const char *user;
        const char *pwd;
        int safety;
        int with_username;
    } const cases[] = {
        {"alice", "Ab1", 3, 3},
        {"alice", "abcdefgh", 2, 2},
        {"alice", "Zq7ALICEx", 0, 9},
        {"alice", "Abcdef12", 0, 0},
    };
    for (const Case &c : cases) {
        const int len = static_cast<int>(std::strlen(c.pwd));
        EXPECT_EQ(pwd_policy_chk_pwd_safety(c.pwd, len), c.safety) << c.pwd;
        EXPECT_EQ(
            pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, c.user, c.pwd, len),
            c.with_username)
            << c.pwd;
    }
    EXPECT_EQ(interposed_calls, 0);
}

TEST_F(InterposedNamesTest, SameCheckKeepsItsOwnSearch) {
    EXPECT_EQ(pwd_policy_chk_pwd_is_same_to_username("xxALICEyy", "alice"),
              PWD_POLICY_RESULT_SAME_TO_USERNAME);
    EXPECT_EQ(interposed_calls, 0);
}

TEST_F(InterposedNamesTest, ComparisonKeepsItsOwnDecoder) {
    char cipher[64];
    ASSERT_EQ(login_password_priv_encrypt("Zq7secret", cipher, "05", sizeof cipher),
              PWD_CRYPT_CIPHER);
    EXPECT_EQ(
        pwd_policy_chk_pwd_is_equal_to_curr(cipher, PWD_CRYPT_CIPHER, "Zq7secret", PWD_CRYPT_CLEAR),
        1);
    EXPECT_EQ(interposed_calls, 0);
}

// The program's definitions are really in place: a call by name reaches them.
TEST_F(InterposedNamesTest, TheProgramsDefinitionsAreInPlace) {
    EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size("Ab1", 3), PWD_POLICY_RESULT_OK);
    EXPECT_EQ(interposed_calls, 1);
}

}  // namespace
}  // namespace pwd_policy_test
