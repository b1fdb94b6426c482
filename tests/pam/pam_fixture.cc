// SPDX-License-Identifier: Apache-2.0
#include "pam_fixture.h"

#include "file_bytes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>

#include <fstream>

#include "builder.h"
#include "log_capture.h"

namespace pwd_policy::pam_test {
namespace {

// Gives each test its own PAM configuration directory, store path and blocklist path under
// tmpdir(), and runs password changes, logins and account checks against them. SetUp() has to come
// first, since it fills in the paths, and service() or service_lines() has to write the service
// file before change(), login() or account() opens a session on it. The sessions meet stored(),
// store_bytes() and set_pwd_time() in the store file on disk, so a test reads back what the module
// saved there.
void replace_all(std::string &text, const std::string &from, const std::string &to) {
    // The search resumes behind the inserted text, so a replacement that holds the word itself is
    // not expanded again: STORE at 0 replaced by /t/STORE goes on at 8.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

void PamTest::SetUp() {
    SettingsTest::SetUp();
    // The skip returns from this function alone; a derived SetUp() that called it still runs its
    // remaining lines.
    if (::getpwnam("alice") == nullptr)
        GTEST_SKIP() << "the test users are missing: the tests run as root, where "
                        "with_test_users.sh adds them in a private mount namespace";
    confdir_ = tmpdir() + "/pam.d";
    ASSERT_EQ(::mkdir(confdir_.c_str(), 0700), 0);
    store_path_ = tmpdir() + "/accounts";
    list_ = tmpdir() + "/known.pwbl";
    set(PWD_POLICY_ENV_RUNNING, 1);
    // Comes last so that a test does not count lines logged during the setup.
    clear_syslog();
}

void PamTest::service(const std::string &options) const {
    // A small count keeps the tests quick; a test's own iterations= comes
    // later and wins.
    const std::string args =
        " store=STORE iterations=" + std::to_string(kTestIterations) + " " + options + "\n";
    service_lines("auth required MODULE" + args + "account required MODULE" + args +
                  "password required MODULE" + args);
}

void PamTest::service_lines(const std::string &lines) const {
    std::string text = lines;
    // These tests are of the store mode unless a line says mode=host (a
    // later word wins); PLAINMODULE is the module with no mode of the line.
    replace_all(text, "PLAINMODULE", PAM_PWD_POLICY_MODULE);
    // PLAINMODULE has to be gone by now, or its tail would match here and leave PLAIN in front of
    // the path.
    replace_all(text, "MODULE", std::string(PAM_PWD_POLICY_MODULE) + " mode=store");
    replace_all(text, "STORE", store_path_);
    std::ofstream out(confdir_ + "/" + kService, std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good());
}

// Each call opens a new session, so a service file rewritten between two calls takes effect. A
// failed start is reported without stopping the test, and the outcome is then the default
// PAM_SYSTEM_ERR.
Outcome PamTest::change(const std::string &user, const std::string &password, int flags) const {
    PamSession session(confdir_, kService, user);
    EXPECT_EQ(session.start_result(), PAM_SUCCESS);
    session.answer({password, password});
    return session.chauthtok(flags);
}

Outcome PamTest::login(const std::string &user, const std::string &password, int flags) const {
    PamSession session(confdir_, kService, user);
    EXPECT_EQ(session.start_result(), PAM_SUCCESS);
    session.answer({password});
    return session.authenticate(flags);
}

Outcome PamTest::account(const std::string &user, int flags) const {
    PamSession session(confdir_, kService, user);
    EXPECT_EQ(session.start_result(), PAM_SUCCESS);
    return session.acct_mgmt(flags);
}

std::optional<pwd_policy::store::Account> PamTest::stored(const std::string &user) const {
    pwd_policy::store::StoreError error;
    const auto store = pwd_policy::store::AccountStore::open(
        store_path_, pwd_policy::store::AccountStore::Access::kRead, false, error);
    if (!store) return std::nullopt;
    const pwd_policy::store::Account *account = store->find(user);
    if (account == nullptr) return std::nullopt;
    // Returns a copy, because the store that the pointer leads into is closed when this function
    // ends.
    return *account;
}

void PamTest::set_pwd_time(const std::string &user, int64_t seconds) const {
    pwd_policy::store::StoreError error;
    auto store = pwd_policy::store::AccountStore::open(
        store_path_, pwd_policy::store::AccountStore::Access::kUpdate, false, error);
    ASSERT_TRUE(store) << error.message;
    pwd_policy::store::Account *account = store->find(user);
    ASSERT_NE(account, nullptr) << user;
    account->pwd_time = seconds;
    ASSERT_TRUE(store->save(error)) << error.message;
}

std::string PamTest::store_bytes() const {
    return pwd_policy_test::file_bytes(store_path_);
}

void PamTest::build_list(const Strings &passwords) const {
    std::string text;
    for (const std::string &password : passwords) text += password + "\n";
    write_raw("/words", text);
    pwd_policy::blocklist::BuildSummary summary;
    std::string error;
    ASSERT_TRUE(pwd_policy::blocklist::build_list({tmpdir() + "/words"}, list_, {}, summary, error))
        << error;
}

int PamTest::log_lines(int priority, const Strings &needles) {
    int count = 0;
    for (const SyslogLine &line : syslog_lines()) {
        // The priority must match exactly: a LOG_ERR line does not count for LOG_WARNING. Without
        // needles every authpriv line at the priority counts, and a line that holds a needle twice
        // counts once.
        bool all = line.level == priority && line.facility == LOG_AUTHPRIV;
        for (const std::string &needle : needles)
            all = all && line.text.find(needle) != std::string::npos;
        count += all ? 1 : 0;
    }
    return count;
}

}  // namespace pwd_policy::pam_test
