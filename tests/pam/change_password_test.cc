// SPDX-License-Identifier: Apache-2.0
// Password changes through the PAM library: what the user is told, what the
// store holds afterwards, and which changes are refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pam_fixture.h"
#include "pwd_policy.h"
#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/history.h"

namespace pwd_policy::pam_test {
namespace {

using pwd_policy_test::user_access_lines;

// Runs password changes through a PAM service line and checks both sides of each: the prompts,
// messages and result code in the returned Outcome, and what the store holds afterwards. A test
// sets the policy and the service line first, then makes the change, then reads the entry with
// stored() or the whole file with store_bytes(). Refusals are checked against bytes taken
// beforehand. SetUp gives the tests a history depth of 3, which the reuse and history checks count
// on unless a test sets another value.
class ChangePasswordTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
    }

    // The stored text verifies the password in its own form.
    static bool stored_verifies(const pwd_policy::store::Account &account, const char *password) {
        // A sha256 text verifies at the count the store records for it.
        const pwd_policy::store::HoldSha256Iterations held(account.iterations);
        // There is no default label, so a compiler that checks enum switches can point out a newly
        // added form. kPriv leaves the switch for the final false: a text in that form never
        // counts as verified here.
        switch (account.form) {
            case pwd_policy::store::Form::kSha256:
                return login_chk_password(password, account.password.c_str(), PWD_ENCRYPT_SHA256) ==
                       1;
            case pwd_policy::store::Form::kSecret:
                return login_chk_secret_equal(password, account.password.c_str()) == 1;
            // This form can be turned back into the password, so the text is decrypted and
            // compared. The return value is tested first, and && keeps strcmp from reading the
            // buffer after a failure. The 256 bytes hold the longest accepted password, 255
            // characters, and its terminator.
            case pwd_policy::store::Form::kAes: {
                char decoded[256] = {};
                return login_password_decrypt(account.password.c_str(), decoded, sizeof decoded) ==
                           PWD_CRYPT_CIPHER &&
                       std::strcmp(decoded, password) == 0;
            }
            case pwd_policy::store::Form::kPriv:
                break;
        }
        return false;
    }
};

TEST_F(ChangePasswordTest, RejectionsShowTheExactTextAndLeaveTheStoreAlone) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    set(PWD_POLICY_ENV_STRONG, 1);
    // Without this option a run as root would get notes instead of refusals, and the results below
    // would depend on who runs the test.
    service("enforce_for_root");
    ASSERT_EQ(change("dave", kGood).result, PAM_SUCCESS);
    // Taken after dave's change, so the snapshot is not empty and dave has a current password for
    // his case to repeat.
    const std::string before = store_bytes();

    // The passwords are picked so that the named rule answers: "Ab1-short" has 9 characters
    // against a minimum of 10, while "xx-BOB-1234567" has 14 and all four character types, leaving
    // only its likeness to "bob", found despite the case. "abcdefghijkl" is long enough but has
    // one type. The last has 256 + 2 = 258 characters, over the limit of 255. A nullptr means that
    // the refusal must leave no User_access line.
    const struct {
        const char *user;
        std::string password;
        const char *text;
        const char *user_access;  // the library's log line, or nullptr
    } kCases[] = {
        {"alice", "Ab1-short", "Error: The password must contain at least 10 characters.",
         "User_access reject: invalid password, the password is too small, min-size(10).\r\n"},
        {"administrator1", "administrator1",
         "Error: The password cannot be the same as the username.",
         "User_access reject: invalid password, the password is same as username.\r\n"},
        {"bob", "xx-BOB-1234567", "Error: The password cannot be similar to the username.",
         "User_access reject: invalid password, the password is similar to username.\r\n"},
        {"carol", "abcdefghijkl",
         "Error: The password must contain at least three of the following four types of "
         "characters: uppercase letters, lowercase letters, symbols and numbers.",
         "User_access reject: invalid password, the password is too simple.\r\n"},
        {"dave", kGood, "Error: The password is the same as the current password.", nullptr},
        {"erin", "", "No password has been supplied.", nullptr},
        {"erin", std::string(256, 'a') + "B1", "The password must contain at most 255 characters.",
         nullptr},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        pwd_policy_test::clear_logs();
        const Outcome outcome = change(c.user, c.password);
        EXPECT_EQ(outcome.result, PAM_AUTHTOK_ERR);
        // Both prompts are expected even for an empty or overlong password: the refusal comes
        // after the retype, not between the two questions.
        EXPECT_EQ(outcome.prompts, (Strings{"New password: ", "Retype new password: "}));
        EXPECT_EQ(outcome.errors, Strings{c.text});
        EXPECT_TRUE(outcome.infos.empty());
        EXPECT_EQ(user_access_lines(), c.user_access ? Strings{c.user_access} : Strings{});
        // Comparing the whole file also catches an entry made for a user who had none, such as
        // alice, and not only a change to dave's.
        EXPECT_EQ(store_bytes(), before);
    }
}

TEST_F(ChangePasswordTest, AcceptedChangeStoresTheFormTheTimeAndTheHistory) {
    // Each form gets a user of its own, so every round starts without an entry and the first
    // history has exactly one text.
    for (const char *form : {"sha256", "secret", "aes"}) {
        SCOPED_TRACE(form);
        service(std::string("form=") + form);
        const std::string user = std::string("user-") + form;

        // The clock is read on both sides of the change, so the stored time can be bounded without
        // knowing the exact second.
        const int64_t before = std::time(nullptr);
        const Outcome first = change(user, kGood);
        const int64_t after = std::time(nullptr);
        EXPECT_EQ(first.result, PAM_SUCCESS);
        EXPECT_TRUE(first.errors.empty());
        EXPECT_TRUE(first.infos.empty());
        const auto account = stored(user);
        ASSERT_TRUE(account);
        EXPECT_EQ(pwd_policy::store::form_name(account->form), form);
        EXPECT_TRUE(stored_verifies(*account, kGood)) << "stored form does not verify";
        EXPECT_GE(account->pwd_time, before);
        EXPECT_LE(account->pwd_time, after);
        EXPECT_EQ(account->history_depth, 3);
        char history[PWD_POLICY_SHA256_TEXT_SIZE] = {};
        // The expected text is worked out from the stored account itself, since it cannot be
        // written down beforehand. The buffer is used again after the second change.
        ASSERT_TRUE(pwd_policy::store::history_text(*account, kGood, history));
        EXPECT_EQ(account->history, Strings{history});

        // A second change replaces the stored form and adds to the history.
        set_pwd_time(user, before - 86400);
        ASSERT_EQ(change(user, "Other-Passw0rd2").result, PAM_SUCCESS);
        const auto changed = stored(user);
        ASSERT_TRUE(changed);
        EXPECT_TRUE(stored_verifies(*changed, "Other-Passw0rd2"));
        EXPECT_FALSE(stored_verifies(*changed, kGood));
        // The stored time was set back by 86400 seconds, one day, so this holds only if the second
        // change wrote a new time. Without that step the first change's time would pass as well.
        EXPECT_GE(changed->pwd_time, before);
        ASSERT_EQ(changed->history.size(), 2u);
        // The history runs from oldest to newest: the first password's text stays at index 0 and
        // the second is added behind it.
        EXPECT_EQ(changed->history[0], history);
        EXPECT_EQ(changed->history_salt, account->history_salt);
    }
    struct stat info {};
    ASSERT_EQ(::stat(store_path().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ChangePasswordTest, WeakPasswordIsAcceptedWithTheWarning) {
    service("enforce_for_root");
    const Outcome outcome = change("alice", "Abc1234");
    EXPECT_EQ(outcome.result, PAM_SUCCESS);
    // The warning comes as an information message beside PAM_SUCCESS, so a caller looking only at
    // errors would not see it.
    EXPECT_EQ(outcome.infos,
              Strings{"Warning: The password is too weak, so security risks exist."});
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_TRUE(user_access_lines().empty());
    ASSERT_TRUE(stored("alice"));
}

TEST_F(ChangePasswordTest, ReuseIsRefusedWithinTheDepthOnly) {
    service("enforce_for_root");
    const char *const kPasswords[] = {"First-Passw0rd", "Second-Passw0rd", "Third-Passw0rd",
                                      "Fourth-Passw0rd"};
    ASSERT_EQ(change("alice", kPasswords[0]).result, PAM_SUCCESS);
    ASSERT_EQ(change("alice", kPasswords[1]).result, PAM_SUCCESS);

    const std::string before = store_bytes();
    pwd_policy_test::clear_logs();
    const Outcome reuse = change("alice", kPasswords[0]);
    EXPECT_EQ(reuse.result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(reuse.errors, Strings{"Error: The password has been used before."});
    EXPECT_EQ(user_access_lines(),
              Strings{"User_access reject: invalid password, the password is repeated.\r\n"});
    // The refused attempt must not enter the history either, or the count of newer passwords below
    // would be wrong.
    EXPECT_EQ(store_bytes(), before);

    // Three newer passwords push the first one out of a history of depth 3.
    ASSERT_EQ(change("alice", kPasswords[2]).result, PAM_SUCCESS);
    ASSERT_EQ(change("alice", kPasswords[3]).result, PAM_SUCCESS);
    // The history now holds the second, third and fourth passwords. This check has to come before
    // the next one: accepting the first password again pushes the second out, leaving third,
    // fourth and first.
    EXPECT_EQ(change("alice", kPasswords[1]).result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(change("alice", kPasswords[0]).result, PAM_SUCCESS);
    const auto account = stored("alice");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->history.size(), 3u);
}

TEST_F(ChangePasswordTest, TheCurrentPasswordIsRefusedInEveryForm) {
    // With the no-repeat rule off only the comparison with the current
    // password can find the reuse.
    set(PWD_POLICY_ENV_NO_REPEAT_TS, 0);
    for (const char *form : {"sha256", "secret", "aes"}) {
        SCOPED_TRACE(form);
        service(std::string("enforce_for_root form=") + form);
        const std::string user = std::string("user-") + form;
        ASSERT_EQ(change(user, kGood).result, PAM_SUCCESS);
        const Outcome again = change(user, kGood);
        EXPECT_EQ(again.result, PAM_AUTHTOK_ERR);
        EXPECT_EQ(again.errors,
                  Strings{"Error: The password is the same as the current password."});
        // A different password still goes through, so the refusal came from the match and not from
        // a block on changing this user again.
        EXPECT_EQ(change(user, "Good-Passw0rd2").result, PAM_SUCCESS);
    }
}

TEST_F(ChangePasswordTest, RootIsWarnedButNotRefusedWithoutEnforceForRoot) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    service("");
    const Outcome outcome = change("alice", "Ab1-short");
    // The expected outcome depends on the real uid of the test process, so each run covers one of
    // the two branches.
    if (::getuid() == 0) {
        // Told as what it is: a rule that does not hold for root, not an error.
        EXPECT_TRUE(outcome.errors.empty());
        EXPECT_EQ(outcome.infos, Strings{"The password must contain at least 10 characters. This "
                                         "rule is not enforced for root."});
        EXPECT_EQ(outcome.result, PAM_SUCCESS);
        EXPECT_TRUE(stored("alice"));
        EXPECT_TRUE(user_access_lines().empty());
    } else {
        EXPECT_EQ(outcome.errors,
                  Strings{"Error: The password must contain at least 10 characters."});
        EXPECT_EQ(outcome.result, PAM_AUTHTOK_ERR);
        EXPECT_FALSE(stored("alice"));
    }
    // The change of an expired password that login asks for is held to the
    // policy whoever runs it.
    const Outcome expired = change("bob", "Ab1-short", PAM_CHANGE_EXPIRED_AUTHTOK);
    EXPECT_EQ(expired.result, PAM_AUTHTOK_ERR);
    EXPECT_FALSE(stored("bob"));
}

TEST_F(ChangePasswordTest, RetypeMismatchIsAnAuthtokErrorAndChangesNothing) {
    service("enforce_for_root");
    // The session is built by hand because the two prompts need different answers, given in the
    // order in which they are asked.
    PamSession session(tmpdir() + "/pam.d", kService, "alice");
    session.answer({kGood, "Something-Else1"});
    const Outcome outcome = session.chauthtok();
    EXPECT_EQ(outcome.result, PAM_AUTHTOK_ERR);
    EXPECT_FALSE(stored("alice"));
}

}  // namespace
}  // namespace pwd_policy::pam_test
