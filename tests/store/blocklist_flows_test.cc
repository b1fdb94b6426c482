// SPDX-License-Identifier: Apache-2.0
// The blocklist in the change and login flows: where the change looks a
// password up, and that a login looks up only a correct password.
#include <string>
#include <vector>

#include "builder.h"
#include "file_bytes.h"
#include "pwd_policy.h"
#include "pwd_policy_blocklist.h"
#include "pwd_policy_store/file.h"
#include "store_fixture.h"

namespace pwd_policy_store_test {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;
using store::Form;
using store::Verdict;

// Each passes the strong policy of the fixture but "short7".
const std::vector<std::string> kListed = {"summer2024!", "P@ssw0rd1234", "correct7horse", "short7"};

// Runs the store's change and login calls against a real blocklist, built afresh for each test.
// SetUp writes the words to a file, has build_list turn it into a list file and opens that;
// change_listed and login_listed hand the open list over in their options. The inherited change
// and login work without it, which is how a test gives a user a password that the list would
// refuse. The tests then fix where the lookup stands among the other checks, the order of waived
// findings, and which logins end as compromised.
class StoreBlocklistTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        const std::string words = tmpdir() + "/words";
        std::string text;
        for (const std::string &word : kListed) text += word + "\n";
        // Must land in the same file that the words path names, since build_list reads it from
        // there.
        write_raw("/words", text);
        pwd_policy::blocklist::BuildSummary summary;
        std::string error;
        // A fatal failure here keeps the test body from running without a list.
        ASSERT_TRUE(
            pwd_policy::blocklist::build_list({words}, tmpdir() + "/list.pwbl", {}, summary, error))
            << error;
        ASSERT_EQ(pwd_blocklist_open((tmpdir() + "/list.pwbl").c_str(), &list_), 0);
    }
    // Undoes SetUp in reverse: the list opened last is closed before the base fixture cleans up.
    void TearDown() override {
        pwd_blocklist_close(list_);
        StoreTest::TearDown();
    }

    // With waive set, a finding no longer ends the change but is collected in the result's waived
    // entries.
    store::ChangeResult change_listed(const char *user, const char *password,
                                      bool waive = false) const {
        store::ChangeOptions options;
        options.blocklist = list_;
        options.waive_findings = waive;
        options.iterations = kTestIterations;
        return store::change_password(store_path(), user, password, Form::kSha256, options);
    }
    store::AuthResult login_listed(const char *user, const char *password) const {
        store::AuthOptions options;
        options.blocklist = list_;
        options.iterations = kTestIterations;
        return store::authenticate(store_path(), user, password, options);
    }

  private:
    // Owned by the fixture and only lent to the options, so it must stay open until the calls that
    // use it are over. Null until SetUp has opened the list.
    pwd_blocklist *list_ = nullptr;
};

TEST_F(StoreBlocklistTest, AChangeLooksUpAfterThePolicyAndBeforeTheCurrentPassword) {
    // alice's current password was set before it was listed.
    ASSERT_EQ(change("alice", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    // Compared byte for byte after each row, so a refusal that rewrote even part of the store
    // would show.
    const std::string before = pwd_policy_test::file_bytes(store_path());
    struct Case {
        const char *user;
        const char *password;
        ChangeOutcome outcome;
        int library_result;
    } const cases[] = {
        {"alice", "Summer2024!", ChangeOutcome::kListed, -1},
        {"alice", "SUmmer2024!", ChangeOutcome::kListed, -1},
        {"alice", "P@ssw0rd1234", ChangeOutcome::kListed, -1},
        // The current password, listed since: named as listed.
        {"alice", "Correct7Horse", ChangeOutcome::kListed, -1},
        // The library's verdict comes first and stays as it is.
        {"alice", "short7", ChangeOutcome::kRejectedByPolicy, PWD_POLICY_RESULT_TOO_SMALL},
        // A new user with a listed password is not created.
        {"bob", "Summer2024!", ChangeOutcome::kListed, -1},
    };
    // The rows pin the order of the checks. "short7" is on the list too, yet gives the policy's
    // outcome, so the policy runs first; alice's own password gives kListed and not
    // kSameAsCurrent, so the lookup runs before that comparison. "SUmmer2024!" matches the listed
    // "summer2024!", so letter case does not matter.
    for (const Case &c : cases) {
        const store::ChangeResult result = change_listed(c.user, c.password);
        EXPECT_EQ(result.outcome, c.outcome) << "row " << (&c - cases);
        EXPECT_EQ(result.library_result, c.library_result) << "row " << (&c - cases);
        EXPECT_EQ(pwd_policy_test::file_bytes(store_path()), before) << "row " << (&c - cases);
    }
    // The same users and list with an unlisted password go through, so the refusals came from the
    // password. For bob, kCreated also confirms that the refused row left no record of him.
    EXPECT_EQ(change_listed("alice", "Unlisted7Horse").outcome, ChangeOutcome::kChanged);
    EXPECT_EQ(change_listed("bob", "Unlisted7Horse").outcome, ChangeOutcome::kCreated);
}

TEST_F(StoreBlocklistTest, AWaivedListingIsReportedFirstAndTheChangeGoesOn) {
    ASSERT_EQ(change("root", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    // The very password root already has, so one call meets three findings: it is listed, it is
    // the current one, and it is in the history.
    const store::ChangeResult result = change_listed("root", "Correct7Horse", true);
    EXPECT_EQ(result.outcome, ChangeOutcome::kChanged);
    // Fatal, because the entries are indexed below; their order is the order in which the checks
    // ran.
    ASSERT_EQ(result.waived.size(), 3u);
    EXPECT_EQ(result.waived[0].outcome, ChangeOutcome::kListed);
    EXPECT_EQ(result.waived[0].library_result, -1);
    EXPECT_EQ(result.waived[1].outcome, ChangeOutcome::kSameAsCurrent);
    EXPECT_EQ(result.waived[2].outcome, ChangeOutcome::kRepeated);
}

TEST_F(StoreBlocklistTest, OnlyACorrectListedPasswordIsCompromised) {
    ASSERT_EQ(change("alice", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    // Stored in another form than kSha256, to show that a correct listed password is compromised
    // there as well.
    ASSERT_EQ(change("carol", "Correct7Horse", Form::kAes).outcome, ChangeOutcome::kCreated);
    ASSERT_EQ(change("bob", "Unlisted7Horse").outcome, ChangeOutcome::kCreated);
    struct Case {
        const char *user;
        const char *password;
        Verdict verdict;
    } const cases[] = {
        {"alice", "Correct7Horse", Verdict::kCompromised},
        {"carol", "Correct7Horse", Verdict::kCompromised},
        // A listed password that is not the user's is only wrong.
        {"alice", "Summer2024!", Verdict::kWrongPassword},
        {"bob", "Summer2024!", Verdict::kWrongPassword},
        {"nobody", "Summer2024!", Verdict::kUnknownUser},
        {"bob", "Unlisted7Horse", Verdict::kAccepted},
    };
    for (const Case &c : cases) {
        // Starts the count at zero so that the check below sees this login alone.
        reset_sha256_verifications();
        const store::AuthResult result = login_listed(c.user, c.password);
        EXPECT_EQ(result.verdict, c.verdict) << "row " << (&c - cases);
        // A compromised login is still a correct one, so its result carries the password's time
        // and life cycle verdict.
        if (c.verdict == Verdict::kCompromised) {
            EXPECT_GT(result.life_cycle.pwd_time, 0) << "row " << (&c - cases);
            EXPECT_EQ(result.life_cycle.result, PWD_POLICY_RESULT_OK) << "row " << (&c - cases);
        }
        if (c.verdict != Verdict::kAccepted && c.verdict != Verdict::kCompromised) {
            // A refused login costs exactly one verification, even for "nobody", who has no stored
            // password: an unknown name takes the same hashing work as a wrong password.
            // Successful rows are left out, as carol's password is not stored as SHA-256.
            EXPECT_EQ(sha256_verifications(), 1) << "row " << (&c - cases);
        }
    }
    // Without a list nothing is looked up.
    EXPECT_EQ(login("alice", "Correct7Horse").verdict, Verdict::kAccepted);
}

}  // namespace
}  // namespace pwd_policy_store_test
