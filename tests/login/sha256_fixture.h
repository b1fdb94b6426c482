// SPDX-License-Identifier: Apache-2.0
// The SHA-256 form's tests change the process-wide iteration count; this
// fixture gives it back after each test.
#ifndef PWD_POLICY_TESTS_LOGIN_SHA256_FIXTURE_H
#define PWD_POLICY_TESTS_LOGIN_SHA256_FIXTURE_H

#include <cstring>
#include <string>

#include "settings_fixture.h"

namespace pwd_policy_test {

class Sha256Test : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        saved_iter_ = pwd_sha256_iter;
    }
    void TearDown() override {
        pwd_sha256_iter = saved_iter_;
        SettingsTest::TearDown();
    }

    // The text login_sha256_encrypt writes; fails the test on -1 or on a
    // write past the 57 bytes.
    static std::string encode(const std::string &password, const char *salt) {
        char out[PWD_POLICY_SHA256_TEXT_SIZE + 8];
        std::memset(out, 'Q', sizeof out);
        EXPECT_EQ(login_sha256_encrypt(password.c_str(), out, salt), 0);
        for (size_t i = PWD_POLICY_SHA256_TEXT_SIZE; i < sizeof out; ++i)
            EXPECT_EQ(out[i], 'Q') << "written at " << i;
        return std::string(out);
    }

  private:
    int saved_iter_ = 0;
};

}  // namespace pwd_policy_test

#endif
