// SPDX-License-Identifier: Apache-2.0
// The module's options as a service file gives them, and what the module
// logs through pam_syslog.
#include <syslog.h>

#include <string>
#include <vector>

#include "pam_fixture.h"
#include "pwd_policy.h"
#include "syslog_capture.h"

namespace pwd_policy::pam_test {
namespace {

using Strings = std::vector<std::string>;

constexpr const char *kGood = "Good-Passw0rd1";

class OptionsTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_RUNNING, 1);
    }

    static bool any_text_contains(const Strings &texts, const std::string &needle) {
        for (const std::string &text : texts)
            if (text.find(needle) != std::string::npos) return true;
        return false;
    }
};

TEST_F(OptionsTest, UnknownOptionsAndBadValuesAreLoggedAndIgnored) {
    service("nodelay frobnicate form=rot13 enforce_for_root");
    EXPECT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    const Strings errors = syslog_texts(LOG_ERR);
    EXPECT_TRUE(any_text_contains(errors, "unknown option ignored: frobnicate"));
    EXPECT_TRUE(any_text_contains(errors, "form= is sha256, secret or aes, ignored: form=rot13"));
    const auto account = stored("alice");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->form, pwd_policy::store::Form::kSha256);
    EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
}

TEST_F(OptionsTest, WithoutAUsableStoreTheModuleRefusesEverything) {
    for (const char *args : {"", "store=relative/accounts"}) {
        SCOPED_TRACE(args);
        service_lines(std::string("auth required MODULE nodelay ") + args +
                      "\naccount required MODULE " + args + "\npassword required MODULE " + args +
                      "\n");
        clear_syslog();
        EXPECT_EQ(change("alice", kGood).result, PAM_SERVICE_ERR);
        EXPECT_EQ(login("alice", kGood).result, PAM_SERVICE_ERR);
        EXPECT_EQ(account("alice").result, PAM_SERVICE_ERR);
        EXPECT_TRUE(any_text_contains(syslog_texts(LOG_ERR), "no store=FILE option"));
    }
}

TEST_F(OptionsTest, DebugLinesOnlyWithDebugAndNeverASecret) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    ASSERT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    EXPECT_TRUE(syslog_texts(LOG_DEBUG).empty());

    service("nodelay debug");
    clear_syslog();
    ASSERT_EQ(change("alice", "Other-Passw0rd2").result, PAM_SUCCESS);
    ASSERT_EQ(login("alice", "Other-Passw0rd2").result, PAM_SUCCESS);
    ASSERT_EQ(account("alice").result, PAM_SUCCESS);
    const Strings debug = syslog_texts(LOG_DEBUG);
    EXPECT_TRUE(any_text_contains(debug, "user alice: composite check 0"));
    EXPECT_TRUE(any_text_contains(debug, "user alice: authenticated (sha256 form)"));
    EXPECT_TRUE(any_text_contains(debug, "user alice: life cycle 0"));
    EXPECT_TRUE(any_text_contains(syslog_texts(LOG_NOTICE), "password changed for alice"));
    const auto account = stored("alice");
    ASSERT_TRUE(account);
    EXPECT_FALSE(syslog_contains("Other-Passw0rd2")) << "a password reached the log";
    EXPECT_FALSE(syslog_contains(account->password.c_str())) << "a stored text reached the log";
    // The library's own diagnostics stay under its own switch.
    EXPECT_TRUE(pwd_policy_test::debug_lines().empty());
}

TEST_F(OptionsTest, UseAuthtokTakesOnlyAPasswordFromAnEarlierModule) {
    // Nothing earlier in this stack gave one: no prompt, no change.
    service("enforce_for_root use_authtok");
    const Outcome outcome = change("alice", kGood);
    EXPECT_NE(outcome.result, PAM_SUCCESS);
    EXPECT_TRUE(outcome.prompts.empty());
    EXPECT_FALSE(stored("alice"));
    EXPECT_FALSE(any_text_contains(syslog_texts(LOG_ERR), "unknown option"));
}

}  // namespace
}  // namespace pwd_policy::pam_test
