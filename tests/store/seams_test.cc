// SPDX-License-Identifier: Apache-2.0
// The flows on a system without randomness (the seam of random_seam.cc):
// every step that draws a salt or an index refuses with kNoRandomness, and
// the store stays as it was.
#include <cstdio>
#include <string>

#include "file_bytes.h"
#include "store_fixture.h"

namespace pwd_policy_store_test {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;
using store::Form;

class StoreRandomnessTest : public StoreTest {
  protected:
    void TearDown() override {
        fail_random_from(0);
        StoreTest::TearDown();
    }
};

TEST_F(StoreRandomnessTest, EveryDrawThatFailsRefusesTheChange) {
    struct Case {
        const char *what;
        bool existing_user;  // bob is in the store before the change
        Form form;
        int failing_call;  // the first RAND_bytes call that fails
    } const cases[] = {
        // A new user's history salt is drawn first, the password's salt next.
        {"new user, history salt", false, Form::kSha256, 1},
        {"new user, sha256 salt", false, Form::kSha256, 2},
        {"existing user, sha256 salt", true, Form::kSha256, 1},
        {"existing user, secret salt", true, Form::kSecret, 1},
        {"existing user, aes index", true, Form::kAes, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(store_path().c_str());
        if (c.existing_user) {
            ASSERT_EQ(change("bob", "First7Horse").outcome, ChangeOutcome::kCreated);
        }
        const std::string before = pwd_policy_test::file_bytes(store_path());

        fail_random_from(c.failing_call);
        const store::ChangeResult result = change("bob", "Second7Horse", c.form);
        const int calls = random_calls();
        fail_random_from(0);

        EXPECT_EQ(result.outcome, ChangeOutcome::kNoRandomness);
        EXPECT_GE(calls, c.failing_call) << "the failing draw was not reached";
        EXPECT_EQ(pwd_policy_test::file_bytes(store_path()), before);
        // With randomness back, the same change goes through.
        EXPECT_EQ(change("bob", "Second7Horse", c.form).outcome,
                  c.existing_user ? ChangeOutcome::kChanged : ChangeOutcome::kCreated);
    }
}

// The upgrade at login draws a fresh salt: without one the login stands and
// the stored text stays.
TEST_F(StoreRandomnessTest, AnUpgradeWithoutRandomnessLeavesTheLoginAndTheStore) {
    ASSERT_EQ(change("bob", "First7Horse", Form::kSecret).outcome, ChangeOutcome::kCreated);
    const std::string before = pwd_policy_test::file_bytes(store_path());

    fail_random_from(1);
    const store::AuthResult result = login("bob", "First7Horse");
    fail_random_from(0);

    EXPECT_EQ(result.verdict, store::Verdict::kAccepted);
    EXPECT_EQ(result.upgrade, store::UpgradeReason::kWeakerForm);
    EXPECT_FALSE(result.upgraded);
    EXPECT_EQ(result.upgrade_error.fault, store::StoreFault::kSystem);
    EXPECT_EQ(result.upgrade_error.message, "no randomness for a fresh salt");
    EXPECT_EQ(pwd_policy_test::file_bytes(store_path()), before);
}

}  // namespace
}  // namespace pwd_policy_store_test
