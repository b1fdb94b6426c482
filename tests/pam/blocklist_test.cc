// SPDX-License-Identifier: Apache-2.0
// The blocklist= option through the PAM library: a listed new password is
// refused, and a correct password that was listed after it was set is
// accepted at auth and must be changed in the account step.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_bytes.h"
#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

constexpr const char *kListedText =
    "Error: The password is on a list of passwords known to attackers.";
constexpr const char *kChangeNowText =
    "Your password appears on a list of passwords known to attackers. You must change it now.";
// A marker in the listed password that nothing the module or the library
// says may carry.
constexpr const char *kMarker = "Qz7kMv2Wp";
const std::string kInUse = std::string("In-Use-") + kMarker;
constexpr const char *kFresh = "Fresh-Passw0rd2";

class BlocklistTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
        build_list({"summer2024!", "p@ssw0rd1234"});
    }

    // The service with blocklist= and these options after it.
    void listed_service(const std::string &options) const {
        service("blocklist=" + list() + " " + options);
    }

    // No log line of the module or the library, and no text the user saw,
    // carries the marker. Never prints what it found.
    static void expect_no_marker(const char *step, const std::vector<Outcome> &outcomes) {
        EXPECT_FALSE(syslog_contains(kMarker)) << step << ": a module log line";
        EXPECT_FALSE(pwd_policy_test::any_log_contains(kMarker)) << step << ": a library line";
        for (const Outcome &outcome : outcomes)
            for (const Strings *texts : {&outcome.prompts, &outcome.errors, &outcome.infos})
                for (const std::string &text : *texts)
                    EXPECT_EQ(text.find(kMarker), std::string::npos) << step << ": a user text";
    }
};

TEST_F(BlocklistTest, AListedNewPasswordIsRefusedOnceThePolicyAcceptedIt) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    set(PWD_POLICY_ENV_STRONG, 1);
    listed_service("enforce_for_root");
    const struct {
        const char *password;
        int result;
        Strings errors;
    } kCases[] = {
        {"Summer2024!", PAM_AUTHTOK_ERR, {kListedText}},
        {"P@SSw0rd1234", PAM_AUTHTOK_ERR, {kListedText}},
        {"summer", PAM_AUTHTOK_ERR, {"Error: The password must contain at least 10 characters."}},
        {"Correct7Horse", PAM_SUCCESS, {}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.password);
        const Outcome outcome = change("alice", c.password);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errors, c.errors);
    }
    // Without enforce_for_root root is told and the change goes on.
    listed_service("");
    const Outcome root = change("bob", "Summer2024!");
    if (::getuid() == 0) {
        EXPECT_TRUE(root.errors.empty());
        EXPECT_EQ(root.infos, Strings{"The password is on a list of passwords known to attackers. "
                                      "This rule is not enforced for root."});
        EXPECT_EQ(root.result, PAM_SUCCESS);
    } else {
        EXPECT_EQ(root.errors, Strings{kListedText});
        EXPECT_EQ(root.result, PAM_AUTHTOK_ERR);
    }
}

TEST_F(BlocklistTest, BothLinesOfAStackRefuseAListedPasswordAndRetryAsksAgain) {
    const std::string listed = "blocklist=" + list() + " enforce_for_root";
    // The checking line alone: the refusal comes before the system's module
    // would be asked, and nothing is saved.
    service_lines("password requisite MODULE store=STORE check_only " + listed + "\n");
    clear_syslog();
    const Outcome checked = change("alice", "Summer2024!");
    EXPECT_EQ(checked.result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(checked.errors, Strings{kListedText});
    EXPECT_EQ(store_bytes(), "");
    Strings refusals;
    for (const SyslogLine &line : syslog_lines()) {
        if (line.text.find("refused") == std::string::npos) continue;
        refusals.push_back(line.text);
        EXPECT_EQ(line.facility, LOG_AUTHPRIV);
    }
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("password change for alice refused: on the blocklist " + list()),
              std::string::npos)
        << refusals[0];

    // The saving line checks again, whatever the checking line let through.
    service_lines(
        "password requisite MODULE store=STORE check_only enforce_for_root\n"
        "password required MODULE store=STORE use_authtok " +
        listed + "\n");
    const Outcome saved = change("alice", "Summer2024!");
    EXPECT_EQ(saved.result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(saved.errors, Strings{kListedText});
    EXPECT_EQ(store_bytes(), "");

    // retry= asks again after a listed password, as after any refusal.
    service(listed + " retry=2");
    PamSession session(tmpdir() + "/pam.d", kService, "alice");
    session.answer({"Summer2024!", "Summer2024!", kFresh, kFresh});
    const Outcome retried = session.chauthtok();
    EXPECT_EQ(retried.result, PAM_SUCCESS);
    EXPECT_EQ(retried.prompts.size(), 4u);
    EXPECT_EQ(retried.errors, Strings{kListedText});
    EXPECT_TRUE(stored("alice"));
}

TEST_F(BlocklistTest, APasswordListedAfterItWasSetMustBeChangedAtTheNextLogin) {
    debug_on();
    service("enforce_for_root");
    ASSERT_EQ(change("alice", kInUse).result, PAM_SUCCESS);
    ASSERT_EQ(change("bob", "Bobs-Passw0rd1").result, PAM_SUCCESS);
    build_list({"summer2024!", kInUse});
    listed_service("enforce_for_root debug");
    clear_syslog();
    pwd_policy_test::clear_logs();

    std::vector<Outcome> seen;
    {
        PamSession session(confdir(), kService, "alice");
        ASSERT_EQ(session.start_result(), PAM_SUCCESS);
        session.answer({kInUse});
        seen.push_back(session.authenticate());
        EXPECT_EQ(seen.back().result, PAM_SUCCESS);
        seen.push_back(session.acct_mgmt());
        EXPECT_EQ(seen.back().result, PAM_NEW_AUTHTOK_REQD);
        EXPECT_EQ(seen.back().errors, Strings{kChangeNowText});
        // The forced change is the normal change: a listed password is refused.
        session.answer({"Summer2024!", "Summer2024!"});
        seen.push_back(session.chauthtok(PAM_CHANGE_EXPIRED_AUTHTOK));
        EXPECT_EQ(seen.back().result, PAM_AUTHTOK_ERR);
        EXPECT_EQ(seen.back().errors, Strings{kListedText});
        session.answer({kInUse, kInUse});
        seen.push_back(session.chauthtok(PAM_CHANGE_EXPIRED_AUTHTOK));
        EXPECT_EQ(seen.back().result, PAM_AUTHTOK_ERR);
        EXPECT_EQ(seen.back().errors, Strings{kListedText});
        session.answer({kFresh, kFresh});
        seen.push_back(session.chauthtok(PAM_CHANGE_EXPIRED_AUTHTOK));
        EXPECT_EQ(seen.back().result, PAM_SUCCESS);
        // The finding went with the listed password.
        seen.push_back(session.acct_mgmt());
        EXPECT_EQ(seen.back().result, PAM_SUCCESS);
    }
    // One line at authpriv for the finding, naming the user and the list.
    Strings findings;
    for (const SyslogLine &line : syslog_lines()) {
        if (line.level != LOG_WARNING) continue;
        findings.push_back(line.text);
        EXPECT_EQ(line.facility, LOG_AUTHPRIV);
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].find("user alice"), std::string::npos) << findings[0];
    EXPECT_NE(findings[0].find(list()), std::string::npos) << findings[0];
    EXPECT_FALSE(pwd_policy_test::debug_lines().empty()) << "the library's diagnostics were on";
    expect_no_marker("listed login and forced change", seen);

    const Outcome again = login("alice", kFresh);
    EXPECT_EQ(again.result, PAM_SUCCESS);
    const Outcome after = account("alice");
    EXPECT_EQ(after.result, PAM_SUCCESS);
    EXPECT_TRUE(after.errors.empty() && after.infos.empty());
    EXPECT_EQ(login("alice", kInUse).result, PAM_AUTH_ERR);

    // An unlisted user sees nothing new.
    clear_syslog();
    PamSession session(confdir(), kService, "bob");
    session.answer({"Bobs-Passw0rd1"});
    const Outcome bob = session.authenticate();
    EXPECT_EQ(bob.result, PAM_SUCCESS);
    const Outcome bob_account = session.acct_mgmt();
    EXPECT_EQ(bob_account.result, PAM_SUCCESS);
    EXPECT_TRUE(bob_account.errors.empty() && bob_account.infos.empty());
    EXPECT_TRUE(syslog_texts(LOG_WARNING).empty());
}

TEST_F(BlocklistTest, WithTheCheckAtLoginOffOnlyChangesUseTheList) {
    service("enforce_for_root");
    ASSERT_EQ(change("alice", "Summer2024!").result, PAM_SUCCESS);
    listed_service("enforce_for_root blocklist_at_login=no");
    clear_syslog();
    PamSession session(confdir(), kService, "alice");
    session.answer({"Summer2024!"});
    EXPECT_EQ(session.authenticate().result, PAM_SUCCESS);
    const Outcome account = session.acct_mgmt();
    EXPECT_EQ(account.result, PAM_SUCCESS);
    EXPECT_TRUE(account.errors.empty());
    EXPECT_TRUE(syslog_texts(LOG_WARNING).empty());
    // The list stays in force for changes.
    session.answer({"P@ssw0rd1234", "P@ssw0rd1234"});
    EXPECT_EQ(session.chauthtok().errors, Strings{kListedText});
}

TEST_F(BlocklistTest, AListThatCannotBeUsedFailsClosedWithTheReason) {
    service("enforce_for_root");
    ASSERT_EQ(change("alice", kFresh).result, PAM_SUCCESS);
    const std::string writable = tmpdir() + "/writable.pwbl";
    write_raw("/writable.pwbl", pwd_policy_test::file_bytes(list()));
    ASSERT_EQ(::chmod(writable.c_str(), 0664), 0);
    write_raw("/junk.pwbl", std::string(64, 'j'));
    const struct {
        std::string option;
        std::string reason;
    } kCases[] = {
        {"blocklist=" + writable, "the blocklist " + writable + " is writable by group or others"},
        {"blocklist=" + tmpdir() + "/none", "cannot be opened: No such file or directory"},
        {"blocklist=" + tmpdir() + "/junk.pwbl", "is not a valid list or is damaged"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.option);
        service("enforce_for_root nodelay " + c.option);
        clear_syslog();
        const Outcome auth = login("alice", kFresh);
        EXPECT_EQ(auth.result, PAM_AUTHINFO_UNAVAIL);
        EXPECT_TRUE(auth.prompts.empty()) << "no password is asked for";
        const Outcome changed = change("alice", "Other-Passw0rd3");
        EXPECT_EQ(changed.result, PAM_AUTHINFO_UNAVAIL);
        EXPECT_TRUE(changed.prompts.empty());
        EXPECT_TRUE(logged_at(LOG_ERR, c.reason)) << c.reason;
        // Without the check at login the login needs no list.
        service("enforce_for_root nodelay blocklist_at_login=no " + c.option);
        EXPECT_EQ(login("alice", kFresh).result, PAM_SUCCESS);
    }
    // A path that is no absolute path is a line the module cannot read: every
    // step fails, with blocklist_at_login=no too, and nothing is asked.
    for (const char *at_login : {"", "blocklist_at_login=no "}) {
        SCOPED_TRACE(at_login);
        service(std::string("enforce_for_root nodelay ") + at_login + "blocklist=relative.pwbl");
        clear_syslog();
        const Outcome auth = login("alice", kFresh);
        EXPECT_EQ(auth.result, PAM_SERVICE_ERR);
        EXPECT_TRUE(auth.prompts.empty());
        const Outcome changed = change("alice", "Other-Passw0rd3");
        EXPECT_EQ(changed.result, PAM_SERVICE_ERR);
        EXPECT_TRUE(changed.prompts.empty());
        EXPECT_TRUE(logged_at(LOG_ERR, "blocklist= needs an absolute path, not 'relative.pwbl'"));
    }
}

}  // namespace
}  // namespace pwd_policy::pam_test
