// SPDX-License-Identifier: Apache-2.0
// Each test has its own TMPDIR (settings, with the policy switched on), its
// own PAM configuration directory with one service file for the module, its
// own account store and the path of its own blocklist.
#ifndef PAM_PWD_POLICY_TESTS_PAM_FIXTURE_H
#define PAM_PWD_POLICY_TESTS_PAM_FIXTURE_H

#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "pam_session.h"
#include "pwd_policy_store/file.h"
#include "settings_fixture.h"

namespace pwd_policy::pam_test {

// The module's lines, through the test program's one log capture.
using pwd_policy_test::clear_syslog;
using pwd_policy_test::syslog_contains;
using pwd_policy_test::syslog_lines;
using pwd_policy_test::syslog_texts;
using pwd_policy_test::SyslogLine;

using Strings = std::vector<std::string>;

// A password the policy of every test accepts.
constexpr const char *kGood = "Good-Passw0rd1";

class PamTest : public pwd_policy_test::SettingsTest {
  protected:
    static constexpr const char *kService = "pwd-policy-test";
    // The PBKDF2 count that service() configures: above the count of a store
    // that records none (1000), far below the default's cost.
    static constexpr int kTestIterations = 2000;

    void SetUp() override;

    // Writes the service file: the module in store mode in the auth, account
    // and password stacks, each with store= the test's store, iterations=kTestIterations
    // and these options after them.
    void service(const std::string &options) const;
    // The same with the lines of a service file given whole; "MODULE" and
    // "STORE" stand for the module's path (in store mode: a line that says
    // mode=host is in host mode; PLAINMODULE: no mode on the line) and the
    // test's store.
    void service_lines(const std::string &lines) const;

    // A password change answering both prompts with password.
    Outcome change(const std::string &user, const std::string &password, int flags = 0) const;
    Outcome login(const std::string &user, const std::string &password, int flags = 0) const;
    Outcome account(const std::string &user, int flags = 0) const;

    const std::string &store_path() const { return store_path_; }
    // The test's PAM configuration directory, for sessions of several calls.
    const std::string &confdir() const { return confdir_; }
    // The account as the store holds it now; none when the store or the user
    // is missing.
    std::optional<pwd_policy::store::Account> stored(const std::string &user) const;
    // Rewrites the user's pwd_time in the store.
    void set_pwd_time(const std::string &user, int64_t seconds) const;
    // The store file's bytes ("" when missing).
    std::string store_bytes() const;

    // The test's blocklist (TMPDIR/known.pwbl), built from these passwords.
    const std::string &list() const { return list_; }
    void build_list(const Strings &passwords) const;

    // How many of the module's lines at priority, each at authpriv, hold
    // every needle; logged_at: whether one does.
    static int log_lines(int priority, const Strings &needles);
    static bool logged_at(int priority, const std::string &needle) {
        return log_lines(priority, {needle}) > 0;
    }

  private:
    std::string confdir_;
    std::string store_path_;
    std::string list_;
};

}  // namespace pwd_policy::pam_test

#endif
