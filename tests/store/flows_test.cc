// SPDX-License-Identifier: Apache-2.0
// The change and login flows: every outcome, the order of the checks, the
// root waiver, fresh salts, a damaged store, and equal work for every failed
// login.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "file_bytes.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "replace_first.h"
#include "store_fixture.h"

namespace pwd_policy_store_test {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;
using store::Form;
using store::Verdict;

// Adds a way to give an account a sha256 text of a chosen iteration count, which the login cost
// test needs.
class StoreFlowTest : public StoreTest {
  protected:
    // Stores user's password again as a sha256 text made at iterations.
    void restore_at(const char *user, const char *password, int iterations) const {
        store::StoreError error;
        // Update access, because the account found is altered in place and then saved through the
        // same handle.
        auto accounts = store::AccountStore::open(
            store_path(), store::AccountStore::Access::kUpdate, false, error);
        ASSERT_TRUE(accounts) << error.message;
        store::Account *account = accounts->find(user);
        ASSERT_NE(account, nullptr) << user;
        // The new text goes straight into the account's password field. Form and count are set
        // next to it so that the record describes the text it holds.
        ASSERT_EQ(store::encode_password(Form::kSha256, password, account->password, iterations),
                  store::EncodeResult::kOk);
        account->form = Form::kSha256;
        account->iterations = iterations;
        ASSERT_TRUE(accounts->save(error)) << error.message;
    }
};

// The steps build on each other: each runs against the store the one before it left, so their
// order matters. The step back to First7Horse, for example, is a repeat only because two other
// passwords have been set since.
TEST_F(StoreFlowTest, EachStepOfTheChangeHasItsOutcome) {
    struct Step {
        const char *password;
        Form form;
        ChangeOutcome outcome;
        // Besides -1, the value -2 stands for a refusal by the policy check: the result must
        // differ from OK and equal check_result, without naming the rule. Values from 0 up are
        // compared exactly.
        int library_result;  // -1: none
    } const steps[] = {
        {"First7Horse", Form::kSha256, ChangeOutcome::kCreated, -1},
        {"alice", Form::kSha256, ChangeOutcome::kRejectedByPolicy, -2},
        {"First7Horse", Form::kSha256, ChangeOutcome::kSameAsCurrent, -1},
        {"Second7Horse", Form::kSecret, ChangeOutcome::kChanged, -1},
        {"Second7Horse", Form::kSecret, ChangeOutcome::kSameAsCurrent, -1},
        {"Third7Horse", Form::kAes, ChangeOutcome::kChanged, -1},
        {"Third7Horse", Form::kSha256, ChangeOutcome::kSameAsCurrent, -1},
        {"First7Horse", Form::kSha256, ChangeOutcome::kRepeated, PWD_POLICY_RESULT_REPEATED},
        {"Fourth7Horse", Form::kSha256, ChangeOutcome::kChanged, -1},
    };
    store::ChangeOptions check_only;
    check_only.check_only = true;
    // Third7Horse is set in the aes form and then tried as sha256; it still counts as the current
    // password, so the comparison is of passwords and not of stored texts or forms.
    for (const Step &step : steps) {
        // The check alone comes to the change's outcome and leaves the store
        // as it was (a missing store stays missing).
        const std::string before = pwd_policy_test::file_bytes(store_path());
        // The check has to run before the change, which alters the answer: once First7Horse is
        // set, the same question gives kSameAsCurrent instead of kCreated.
        const store::ChangeResult checked =
            store::change_password(store_path(), "alice", step.password, step.form, check_only);
        EXPECT_EQ(pwd_policy_test::file_bytes(store_path()), before) << step.password;
        const store::ChangeResult result = change("alice", step.password, step.form);
        // These two comparisons hold for every step, also where the table gives no library result.
        EXPECT_EQ(checked.outcome, result.outcome) << step.password;
        EXPECT_EQ(checked.library_result, result.library_result) << step.password;
        EXPECT_EQ(result.outcome, step.outcome) << step.password;
        if (step.library_result == -2) {
            EXPECT_NE(result.library_result, PWD_POLICY_RESULT_OK) << step.password;
            EXPECT_EQ(result.library_result, result.check_result) << step.password;
        } else if (step.library_result >= 0) {
            EXPECT_EQ(result.library_result, step.library_result) << step.password;
        }
    }
    const store::Account alice = stored("alice");
    EXPECT_EQ(alice.form, Form::kSha256);
    // Four passwords were accepted (First, Second, Third, Fourth) and three entries remain, so one
    // has been dropped.
    EXPECT_EQ(alice.history.size(), 3u) << "held at the no-repeat depth";
    EXPECT_EQ(login("alice", "Fourth7Horse").verdict, Verdict::kAccepted);
}

TEST_F(StoreFlowTest, WaivedFindingsAreReportedAndTheChangeGoesOn) {
    ASSERT_EQ(change("root", "First7Horse").outcome, ChangeOutcome::kCreated);
    // Waiving turns a finding that would stop the change into an entry in the result's waived
    // list.
    store::ChangeOptions waive;
    waive.waive_findings = true;
    waive.iterations = kTestIterations;
    // The current password is also in the history, so setting it again gives two findings: first
    // that it is the current one, then that it is a repeat.
    const store::ChangeResult same =
        store::change_password(store_path(), "root", "First7Horse", Form::kSha256, waive);
    EXPECT_EQ(same.outcome, ChangeOutcome::kChanged);
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(same.waived.size(), 2u);
    EXPECT_EQ(same.waived[0].outcome, ChangeOutcome::kSameAsCurrent);
    EXPECT_EQ(same.waived[1].outcome, ChangeOutcome::kRepeated);
    EXPECT_EQ(same.waived[1].library_result, PWD_POLICY_RESULT_REPEATED);
    // The password equals the user name, which the policy check refuses. Only the first finding is
    // pinned, as others may follow it.
    const store::ChangeResult weak =
        store::change_password(store_path(), "root", "root", Form::kSha256, waive);
    EXPECT_EQ(weak.outcome, ChangeOutcome::kChanged);
    ASSERT_FALSE(weak.waived.empty());
    EXPECT_EQ(weak.waived[0].outcome, ChangeOutcome::kRejectedByPolicy);
    EXPECT_EQ(weak.waived[0].library_result, weak.check_result);
    // The weak password really was stored; the waiver did more than report success.
    EXPECT_EQ(login("root", "root").verdict, Verdict::kAccepted);
}

TEST_F(StoreFlowTest, APasswordSetAtTheMustChangeTimeHasPassedItsLifeCycle) {
    // No life cycle is configured: only the mark makes it expire.
    const store::LifeCycle marked = store::life_cycle_of(store::kMustChangeTime);
    EXPECT_TRUE(marked.must_change);
    EXPECT_EQ(marked.result, PWD_POLICY_RESULT_PAST_LIFE_CYCLE);
    // Without a configured life cycle the time 1 passes, so the result above comes from the mark
    // and not from age.
    const store::LifeCycle recent = store::life_cycle_of(1);
    EXPECT_FALSE(recent.must_change);
    EXPECT_EQ(recent.result, PWD_POLICY_RESULT_OK);
}

// Every change draws its own salts: two users given one password share none,
// whether both changes run in this process or each in a child forked from it
// (both children start from this process's state, as two runs of a front end
// start from one program: a random source seeded once would repeat itself).
TEST_F(StoreFlowTest, TwoUsersWithOnePasswordGetDifferentSalts) {
    // (The aes form has no salt: its index takes 1024 values only.)
    const struct {
        Form form;
        bool forked;
    } kCases[] = {
        {Form::kSha256, false},
        {Form::kSecret, false},
        {Form::kSha256, true},
        {Form::kSecret, true},
    };
    // Each round starts without a store, as the unlink at its end removes it, so both users are
    // expected to be created each time.
    for (const auto &c : kCases) {
        // The row says where the salt sits in a text of this form and how long it is, so one test
        // body serves both layouts.
        const store::FormRow &row = store::form_row(c.form);
        SCOPED_TRACE(std::string(row.name) + (c.forked ? ", each change in a child" : ""));
        for (const char *user : {"alice", "bob"}) {
            if (!c.forked) {
                ASSERT_EQ(change(user, "Shared7Horse", c.form).outcome, ChangeOutcome::kCreated);
                continue;
            }
            // The parent draws nothing between the two forks, so a generator kept in process
            // memory would hand both children the same salt.
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(change(user, "Shared7Horse", c.form).outcome == ChangeOutcome::kCreated
                            ? 0
                            : 1);
            int status = 0;
            // Waiting here makes the two changes run one after the other, so the second finds the
            // first user's entry in the store.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << user;
        }
        const store::Account alice = stored("alice");
        const store::Account bob = stored("bob");
        // Checked before the salts are cut out, because the positions in row only hold for this
        // form.
        ASSERT_EQ(alice.form, c.form);
        ASSERT_EQ(bob.form, c.form);
        const std::string alice_text(alice.password.c_str()), bob_text(bob.password.c_str());
        // The salts are compared directly, so a failure points at them and not just at the whole
        // text.
        EXPECT_NE(alice_text.substr(row.salt_at, row.salt_length),
                  bob_text.substr(row.salt_at, row.salt_length));
        EXPECT_FALSE(alice.password == bob.password);
        // The history has a salt of its own, apart from the one in the password text, and it must
        // differ too.
        EXPECT_NE(alice.history_salt, bob.history_salt);
        // Each text still verifies with its own salt.
        EXPECT_EQ(login("alice", "Shared7Horse").verdict, Verdict::kAccepted);
        EXPECT_EQ(login("bob", "Shared7Horse").verdict, Verdict::kAccepted);
        ASSERT_EQ(::unlink(store_path().c_str()), 0);
    }
}

TEST_F(StoreFlowTest, SaltsAreLettersAndDigitsOfTheRightLength) {
    std::string salt;
    // One flag for each character: 26 capitals, 26 small letters and 10 digits.
    bool seen[62] = {};
    // 200 salts of 10 characters make the 2000 draws counted below.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(store::random_salt(10, salt));
        ASSERT_EQ(salt.size(), 10u);
        for (const char c : salt) {
            const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            const char *at = std::strchr(alphabet, c);
            // The test for '\0' is needed because strchr also finds the terminator; its index, 62,
            // would lie one past the end of seen.
            ASSERT_TRUE(at != nullptr && c != '\0') << c;
            seen[at - alphabet] = true;
        }
    }
    // 2000 draws over 62 characters miss one with odds below 1e-26.
    for (const bool s : seen) EXPECT_TRUE(s);
    store::SecretString text;
    ASSERT_EQ(store::encode_password(Form::kSecret, "Correct7Horse", text),
              store::EncodeResult::kOk);
    EXPECT_EQ(text.substr(0, 3), "$1$");
    // The prefix takes positions 0 to 2 and the salt 3 to 6, so the next '$' stands at 7.
    EXPECT_EQ(text.find('$', 3), 7u) << "a 4-character salt";
    ASSERT_EQ(store::encode_password(Form::kSha256, "Correct7Horse", text),
              store::EncodeResult::kOk);
    // The search starts behind a prefix of four characters; a salt at 4 to 13 puts the '$' at 14.
    EXPECT_EQ(text.find('$', 4), 14u) << "a 10-character salt";
}

// A login that fails faster for some names would tell a caller which accounts exist or what form
// they use. The test therefore adds up the SHA-256 iterations of a whole login and compares the
// sum with the configured count.
TEST_F(StoreFlowTest, EveryFailedLoginCostsTheSha256WorkOfTheConfiguredCount) {
    ASSERT_EQ(change("sha", "Correct7Horse", Form::kSha256).outcome, ChangeOutcome::kCreated);
    ASSERT_EQ(change("secret", "Correct7Horse", Form::kSecret).outcome, ChangeOutcome::kCreated);
    ASSERT_EQ(change("aes", "Correct7Horse", Form::kAes).outcome, ChangeOutcome::kCreated);
    ASSERT_EQ(change("old", "Correct7Horse", Form::kSha256).outcome, ChangeOutcome::kCreated);
    ASSERT_EQ(change("dear", "Correct7Horse", Form::kSha256).outcome, ChangeOutcome::kCreated);
    // A text the store made before it recorded counts, and one made at a
    // higher count than the configured one.
    restore_at("old", "Correct7Horse", store::kStoreIterations);
    // Twice the configured count, so checking this text alone costs more than the work other
    // failures are held to.
    restore_at("dear", "Correct7Horse", 2 * kTestIterations);
    // The failing rows cover an unknown name, a malformed name, each form, an empty password and
    // both unusual counts. The secret and aes rows expect the full SHA-256 work although their own
    // texts are not sha256.
    struct Case {
        const char *user;
        const char *password;
        Verdict verdict;
        long iterations;  // the SHA-256 work of the whole login; 0: not checked
    } const cases[] = {
        {"nobody-here", "Correct7Horse", Verdict::kUnknownUser, kTestIterations},
        {"bad name!", "Correct7Horse", Verdict::kUnknownUser, kTestIterations},
        {"sha", "Wrong7Horse", Verdict::kWrongPassword, kTestIterations},
        {"secret", "Wrong7Horse", Verdict::kWrongPassword, kTestIterations},
        {"aes", "Wrong7Horse", Verdict::kWrongPassword, kTestIterations},
        {"secret", "", Verdict::kWrongPassword, kTestIterations},
        {"old", "Wrong7Horse", Verdict::kWrongPassword, kTestIterations},
        // No cheaper than its own text: the one exception to equal work.
        {"dear", "Wrong7Horse", Verdict::kWrongPassword, 2 * kTestIterations},
        {"sha", "Correct7Horse", Verdict::kAccepted, kTestIterations},
        {"dear", "Correct7Horse", Verdict::kAccepted, 2 * kTestIterations},
        {"secret", "Correct7Horse", Verdict::kAccepted, 0},
        {"aes", "Correct7Horse", Verdict::kAccepted, 0},
    };
    for (const Case &c : cases) {
        // The host's own count differs from the store's: the flow holds the
        // user's around its work and gives the host's back.
        pwd_sha256_iter = 7;
        // Reset just before the login, so the work of setting up and of earlier rows is not
        // counted.
        reset_sha256_verifications();
        const store::AuthResult result = login(c.user, c.password);
        EXPECT_EQ(result.verdict, c.verdict) << c.user << " " << c.password;
        if (c.iterations != 0) {
            // The total is compared and not the last run, because the work may be made up of
            // several verifications.
            EXPECT_EQ(sha256_iterations_total(), c.iterations) << c.user << " " << c.password;
        }
        EXPECT_EQ(pwd_sha256_iter, 7) << c.user;
    }
    // The count is a process-wide variable, so it is set back before anything else in this program
    // relies on it.
    pwd_sha256_iter = store::kStoreIterations;
    // Without a store nobody is known, at the same cost.
    ASSERT_EQ(::unlink(store_path().c_str()), 0);
    reset_sha256_verifications();
    EXPECT_EQ(login("sha", "Correct7Horse").verdict, Verdict::kUnknownUser);
    // One verification at the configured count: with no text to check, the work is still done.
    EXPECT_EQ(sha256_verifications(), 1);
    EXPECT_EQ(last_sha256_iterations(), kTestIterations);
}

TEST_F(StoreFlowTest, AMissingStoreIsAStoreFailureWhenTheLoginAsks) {
    // By default a missing store reads as an empty one and the user is merely unknown; this option
    // makes it a failure that the caller can tell apart.
    store::AuthOptions strict;
    strict.missing_store_is_empty = false;
    strict.iterations = kTestIterations;
    const store::AuthResult missing =
        store::authenticate(store_path(), "alice", "Correct7Horse", strict);
    EXPECT_EQ(missing.verdict, Verdict::kStoreFailed);
    // The fault separates a store that is not there from one that is damaged or not trusted.
    EXPECT_EQ(missing.error.fault, store::StoreFault::kMissing);
    EXPECT_NE(missing.error.message.find(store_path()), std::string::npos);
}

// A store whose text does not parse is refused by both flows and by a
// reader, with the file, the line and what to do, and nothing is written:
// the words a front end passes on.
TEST_F(StoreFlowTest, ADamagedStoreIsRefusedWithItsLineAndLeftAsItWas) {
    // Two changes leave Second7Horse as the current password and First7Horse in the history, so
    // the damaged text is otherwise a realistic store.
    ASSERT_EQ(change("alice", "First7Horse").outcome, ChangeOutcome::kCreated);
    ASSERT_EQ(change("alice", "Second7Horse").outcome, ChangeOutcome::kChanged);
    const std::string good = pwd_policy_test::file_bytes(store_path());
    ASSERT_NE(good.find("\nuser alice\n  form sha256\n  password $1c$"), std::string::npos) << good;
    // Each line ends in a newline, so a field appended to the text stands on line lines + 1.
    const size_t lines = static_cast<size_t>(std::count(good.begin(), good.end(), '\n'));
    const struct {
        const char *what;
        std::string text;
        std::string where;  // the message after "PATH:"
    } kCases[] = {
        {"an impossible date",
         pwd_policy_test::replace_first(good, "  set *", "  set 2025-02-30T00:00:00Z"),
         "8: bad time '2025-02-30T00:00:00Z', expected YYYY-MM-DDTHH:MM:SSZ"},
        {"a field no store has", good + "  colour blue\n",
         std::to_string(lines + 1) + ": unknown field 'colour'"},
        {"another format", "pwd-policy-store 2\n",
         "1: not an account store: expected 'pwd-policy-store 1'"},
        {"an empty file", "", "1: no 'pwd-policy-store 1' line (an empty file?)"},
    };
    store::ChangeOptions check_only;
    check_only.check_only = true;
    check_only.iterations = kTestIterations;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        // Catches a replacement that found nothing to replace and would leave the store sound.
        ASSERT_NE(c.text, good);
        write_raw("/accounts", c.text);
        // Path, line number, cause and advice are compared as one string, so a change to any part
        // of the wording shows here.
        const std::string message =
            store_path() + ":" + c.where +
            " (the store is left as it is: correct that line or restore a copy)";

        // A new password that a sound store would accept, so only the damage can stop the change.
        const store::ChangeResult changed = change("alice", "Third7Horse");
        EXPECT_EQ(changed.outcome, ChangeOutcome::kStoreFailed);
        EXPECT_EQ(changed.error.fault, store::StoreFault::kDamaged);
        EXPECT_EQ(changed.error.message, message);
        // The check alone has to read the store as well, and must not report that the change would
        // work.
        const store::ChangeResult checked =
            store::change_password(store_path(), "alice", "Third7Horse", Form::kSha256, check_only);
        EXPECT_EQ(checked.outcome, ChangeOutcome::kStoreFailed);
        EXPECT_EQ(checked.error.message, message);
        // The right password of the last good text is no way in either.
        const store::AuthResult verdict = login("alice", "Second7Horse");
        EXPECT_EQ(verdict.verdict, Verdict::kStoreFailed);
        EXPECT_EQ(verdict.error.fault, store::StoreFault::kDamaged);
        EXPECT_EQ(verdict.error.message, message);
        // Damage is found while opening, whether the caller means to read or to write.
        for (const auto access :
             {store::AccountStore::Access::kRead, store::AccountStore::Access::kUpdate}) {
            store::StoreError error;
            EXPECT_FALSE(store::AccountStore::open(store_path(), access, false, error));
            EXPECT_EQ(error.fault, store::StoreFault::kDamaged);
            EXPECT_EQ(error.message, message);
        }
        // After all attempts the file still holds the damaged text: nothing was repaired, emptied
        // or replaced.
        EXPECT_EQ(pwd_policy_test::file_bytes(store_path()), c.text);
    }
}

TEST_F(StoreFlowTest, ALockedAccountCostsTheSameAndAcceptsNoPassword) {
    ASSERT_EQ(change("sha", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    store::AuthOptions options;
    options.iterations = kTestIterations;
    // The lock comes in with the caller's options and is not part of the stored account.
    options.locked_by_system = true;
    // Right and wrong password must look the same in verdict and in work, or a locked account
    // could still be used to test guesses.
    for (const char *password : {"Correct7Horse", "Wrong7Horse"}) {
        reset_sha256_verifications();
        const store::AuthResult result =
            store::authenticate(store_path(), "sha", password, options);
        EXPECT_EQ(result.verdict, Verdict::kWrongPassword) << password;
        EXPECT_TRUE(result.locked) << password;
        EXPECT_EQ(sha256_iterations_total(), kTestIterations) << password;
        EXPECT_FALSE(result.upgraded);
    }
    // With the flag off the same password is accepted, so the locked logins left the account
    // unchanged.
    options.locked_by_system = false;
    EXPECT_EQ(store::authenticate(store_path(), "sha", "Correct7Horse", options).verdict,
              Verdict::kAccepted);
}

TEST_F(StoreFlowTest, AnEntryOfAnotherUidIsNoEntryOfThisUser) {
    store::ChangeOptions made;
    made.iterations = kTestIterations;
    // The uid is recorded with the entry, so a later user who gets the same name under another uid
    // can be told apart.
    made.uid = 1001;
    ASSERT_EQ(
        store::change_password(store_path(), "dave", "Correct7Horse", Form::kSha256, made).outcome,
        ChangeOutcome::kCreated);
    EXPECT_EQ(stored("dave").uid, 1001);
    store::AuthOptions as_other;
    as_other.iterations = kTestIterations;
    as_other.uid = 1002;
    reset_sha256_verifications();
    // The password is right and the name matches; only the uid differs, and that alone makes the
    // user unknown.
    const store::AuthResult other =
        store::authenticate(store_path(), "dave", "Correct7Horse", as_other);
    EXPECT_EQ(other.verdict, Verdict::kUnknownUser);
    // Lets the caller see that an entry of this name exists but belongs to another uid.
    EXPECT_TRUE(other.stale_entry);
    EXPECT_EQ(sha256_iterations_total(), kTestIterations) << "the same work as an unknown user";
    // A change for the new uid starts afresh: the old password is no repeat.
    store::ChangeOptions again = made;
    again.uid = 1002;
    // Read before the change, which replaces the entry and its salt.
    const std::string salt = stored("dave").history_salt;
    // For the same uid this password would be reported as the current one. Here the entry is made
    // anew, so nothing of the old one is compared.
    EXPECT_EQ(
        store::change_password(store_path(), "dave", "Correct7Horse", Form::kSha256, again).outcome,
        ChangeOutcome::kCreated);
    EXPECT_EQ(stored("dave").uid, 1002);
    // Only the new password is in the history; the earlier user's entry was not carried over.
    EXPECT_EQ(stored("dave").history.size(), 1u);
    EXPECT_NE(stored("dave").history_salt, salt);
    EXPECT_EQ(store::authenticate(store_path(), "dave", "Correct7Horse", as_other).verdict,
              Verdict::kAccepted);
}

TEST_F(StoreFlowTest, WithoutKeepingThePasswordOnlyHistoryAndTimeAreRecorded) {
    // erin is created with the password text kept, so that the effect of frank's change on other
    // accounts can be seen.
    ASSERT_EQ(change("erin", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    store::ChangeOptions host;
    host.iterations = kTestIterations;
    // For a host that keeps the passwords itself: the store then serves only for the history and
    // the time of the change.
    host.keep_password = false;
    ASSERT_EQ(
        store::change_password(store_path(), "frank", "Second7Horse", Form::kSha256, host).outcome,
        ChangeOutcome::kCreated);
    EXPECT_TRUE(stored("frank").password.empty());
    // The history entry is made even though the password text is not, so repeats can still be
    // found.
    EXPECT_EQ(stored("frank").history.size(), 1u);
    EXPECT_TRUE(stored("erin").password.empty()) << "the save drops every text";
    EXPECT_EQ(stored("erin").history.size(), 1u);
    // With no current text to compare against, the history is what catches the same password, so
    // the outcome is kRepeated and not kSameAsCurrent.
    EXPECT_EQ(
        store::change_password(store_path(), "frank", "Second7Horse", Form::kSha256, host).outcome,
        ChangeOutcome::kRepeated);
    // The entry exists, so the user is known, but with no text stored not even the right password
    // is accepted.
    EXPECT_EQ(login("frank", "Second7Horse").verdict, Verdict::kWrongPassword);
}

}  // namespace
}  // namespace pwd_policy_store_test
