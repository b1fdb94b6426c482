// SPDX-License-Identifier: Apache-2.0
// A store in the test's own directory, with the policy switched on.
#ifndef PWD_POLICY_TESTS_STORE_FIXTURE_H
#define PWD_POLICY_TESTS_STORE_FIXTURE_H

#include <string>

#include <gtest/gtest.h>

#include "pwd_policy_store/file.h"
#include "pwd_policy_store/flows.h"
#include "settings_fixture.h"

namespace pwd_policy_store_test {

// The uid and gid a planted file belongs to when the tests run as root.
constexpr unsigned kOtherUid = 65534;
constexpr unsigned kOtherGid = 65534;

class StoreTest : public pwd_policy_test::SettingsTest {
  protected:
    // The configured count of the flows here: above the count of a store
    // that records none (1000), far below the default's cost.
    static constexpr int kTestIterations = 2000;

    void SetUp() override {
        SettingsTest::SetUp();
        set(PWD_POLICY_ENV_RUNNING, 1);
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
        set(PWD_POLICY_ENV_STRONG, 1);
        store_path_ = tmpdir() + "/accounts";
    }
    const std::string &store_path() const { return store_path_; }
    void set_store_path(const std::string &path) { store_path_ = path; }

    pwd_policy::store::ChangeResult change(
        const char *user, const char *password,
        pwd_policy::store::Form form = pwd_policy::store::Form::kSha256) const {
        pwd_policy::store::ChangeOptions options;
        options.iterations = kTestIterations;
        return pwd_policy::store::change_password(store_path_, user, password, form, options);
    }
    pwd_policy::store::AuthResult login(const char *user, const char *password) const {
        pwd_policy::store::AuthOptions options;
        options.iterations = kTestIterations;
        return pwd_policy::store::authenticate(store_path_, user, password, options);
    }
    // The user's account as the store holds it now (empty, with a failure,
    // when there is none).
    pwd_policy::store::Account stored(const char *user) const {
        namespace store = pwd_policy::store;
        store::StoreError error;
        const auto accounts = store::AccountStore::open(
            store_path_, store::AccountStore::Access::kRead, false, error);
        EXPECT_TRUE(accounts) << error.message;
        const store::Account *account = accounts ? accounts->find(user) : nullptr;
        EXPECT_NE(account, nullptr) << user;
        return account != nullptr ? *account : store::Account{};
    }

  private:
    std::string store_path_;
};

// The SHA-256 verifications (login_chk_password) this process made since the
// last reset, the iteration count the last one ran at, and the counts of all
// of them together.
void reset_sha256_verifications();
int sha256_verifications();
int last_sha256_iterations();
long sha256_iterations_total();

// The randomness seam (random_seam.cc): from call nth of RAND_bytes on
// (counted from now), every call fails; 0 lets every call through. The
// calls made since.
void fail_random_from(int nth);
int random_calls();

}  // namespace pwd_policy_store_test

#endif
