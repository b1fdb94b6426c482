// SPDX-License-Identifier: Apache-2.0
// The module's options as a service file gives them, and what the module
// logs through pam_syslog.
#include <syslog.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

using OptionsTest = PamTest;

// A word the module cannot accept must stop auth, account and password alike, before any prompt
// and without touching the store. alice first gets a working entry under a good line, so the later
// failures can only come from the added word.
TEST_F(OptionsTest, AnUnknownOptionOrABadValueFailsEveryLine) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    const std::string before = store_bytes();
    const struct {
        const char *word;
        const char *logged;
    } kCases[] = {
        {"requre_policy", "unknown option 'requre_policy'"},
        {"enforce_for_rot", "unknown option 'enforce_for_rot'"},
        {"blocklst=/x", "unknown option 'blocklst=/x'"},
        {"frobnicate", "unknown option 'frobnicate'"},
        {"form=rot13", "form= is sha256, secret or aes, not 'rot13'"},
        {"blocklist_at_login=maybe", "blocklist_at_login= is yes or no, not 'maybe'"},
        {"debug=1", "debug takes no value, not '1'"},
        {"store=", "store= needs an absolute path, not ''"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.word);
        // The bad word stands between two valid options, so neither a good start nor a good end of
        // the line may hide it.
        service(std::string("nodelay ") + c.word + " enforce_for_root");
        clear_syslog();
        const Outcome changed = change("alice", "Other-Passw0rd2");
        EXPECT_EQ(changed.result, PAM_SERVICE_ERR);
        EXPECT_TRUE(changed.prompts.empty()) << "nothing is asked";
        const Outcome auth = login("alice", kGood);
        EXPECT_EQ(auth.result, PAM_SERVICE_ERR);
        EXPECT_TRUE(auth.prompts.empty());
        EXPECT_EQ(account("alice").result, PAM_SERVICE_ERR);
        // The log was cleared after the service line was written, so the count covers just the
        // three calls above: change, login and account. Each has to name the bad word once, which
        // gives 3. Lines without the expected text are skipped, so other messages do not disturb
        // the count or the level check.
        int naming = 0;
        for (const SyslogLine &line : syslog_lines()) {
            if (line.text.find(c.logged) == std::string::npos) continue;
            ++naming;
            EXPECT_EQ(line.level, LOG_ERR);
            EXPECT_EQ(line.facility, LOG_AUTHPRIV);
        }
        EXPECT_EQ(naming, 3) << "one line for each of auth, account and password";
        EXPECT_EQ(store_bytes(), before);
    }
}

TEST_F(OptionsTest, WithoutAUsableStoreTheModuleRefusesEverything) {
    const struct {
        const char *args;
        const char *logged;
    } kCases[] = {
        {"", "no store=FILE option"},
        {"store=relative/accounts", "store= needs an absolute path, not 'relative/accounts'"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.args);
        // The three lines are spelled out so that the store option can be left out altogether, as
        // in the first case, or given a relative path, as in the second.
        service_lines(std::string("auth required MODULE nodelay ") + c.args +
                      "\naccount required MODULE " + c.args + "\npassword required MODULE " +
                      c.args + "\n");
        clear_syslog();
        EXPECT_EQ(change("alice", kGood).result, PAM_SERVICE_ERR);
        EXPECT_EQ(login("alice", kGood).result, PAM_SERVICE_ERR);
        EXPECT_EQ(account("alice").result, PAM_SERVICE_ERR);
        EXPECT_TRUE(logged_at(LOG_ERR, c.logged));
    }
}

TEST_F(OptionsTest, DebugLinesOnlyWithDebugAndNeverASecret) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    ASSERT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    // A change and a login have both succeeded by now, so the empty list means silence without the
    // option, not a lack of activity.
    EXPECT_TRUE(syslog_texts(LOG_DEBUG).empty());

    service("nodelay debug");
    // Clearing here ties the lines found below to the run with debug switched on.
    clear_syslog();
    ASSERT_EQ(change("alice", "Other-Passw0rd2").result, PAM_SUCCESS);
    ASSERT_EQ(login("alice", "Other-Passw0rd2").result, PAM_SUCCESS);
    ASSERT_EQ(account("alice").result, PAM_SUCCESS);
    EXPECT_TRUE(logged_at(LOG_DEBUG, "user alice: composite check 0"));
    EXPECT_TRUE(logged_at(LOG_DEBUG, "user alice: authenticated (sha256 form)"));
    EXPECT_TRUE(logged_at(LOG_DEBUG, "user alice: life cycle 0"));
    EXPECT_TRUE(logged_at(LOG_NOTICE, "password changed for alice"));
    // The stored text is read back so that the log can be searched for it as well as for the
    // password. The assertion guards the dereference when there is no entry.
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
    // Only failure is required, not a particular code; the empty prompts and the missing entry
    // carry the rest of the rule.
    EXPECT_NE(outcome.result, PAM_SUCCESS);
    EXPECT_TRUE(outcome.prompts.empty());
    EXPECT_FALSE(stored("alice"));
    // Shows that use_authtok was recognised, so the failure is not the one an unknown option
    // gives.
    EXPECT_FALSE(logged_at(LOG_ERR, "unknown option"));
}

}  // namespace
}  // namespace pwd_policy::pam_test
