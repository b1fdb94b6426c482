// SPDX-License-Identifier: Apache-2.0
// Every function that allocates, with each of its allocations failing in
// turn (the library's own and OpenSSL's): the documented failure result, the
// caller's buffer as documented, and no block left behind.
#include <openssl/err.h>

#include <cstring>
#include <functional>
#include <string>

#include "failing_malloc.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

class AllocationFailureTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        set(PWD_POLICY_ENV_STRONG, 1);
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
        set(PWD_POLICY_ENV_RUNNING, 1);
        pwd_sha256_iter = 10;
        char aes[128];
        ASSERT_EQ(login_password_encrypt("Secret#1", aes, "77", sizeof aes), PWD_CRYPT_CIPHER);
        aes_ = aes;
        char secret[PWD_POLICY_SECRET_TEXT_SIZE];
        ASSERT_EQ(login_secret_encrypt("Secret#1", secret, "salt"), 0);
        secret_ = secret;
        char sha[PWD_POLICY_SHA256_TEXT_SIZE];
        ASSERT_EQ(login_sha256_encrypt("Secret#1", sha, "0123456789"), 0);
        sha_ = sha;
    }
    void TearDown() override {
        pwd_sha256_iter = 1000;
        SettingsTest::TearDown();
    }

    struct Case {
        const char *name;
        // Runs the call; true when its result is the documented one for a
        // failed allocation, or, where a call can survive the failure (some of
        // OpenSSL's allocations are optional), success with the right output.
        std::function<bool()> call;
    };

    // Fails allocation 1, 2, ... of the call until it makes no more.
    void fail_each_allocation(const Case &c) {
        (void)c.call();  // OpenSSL sets up its tables on first use, once per process
        int failures = 0;
        for (int nth = 1; nth < 200; ++nth) {
            // OpenSSL may keep a block after a failure (its per-thread error
            // state, a cache filled again): what one failing run leaves may stay,
            // but further runs must not add to it.
            arm_failing_malloc(nth);
            bool ok = c.call();
            ERR_clear_error();  // the error records hold allocated data
            if (!disarm_failing_malloc()) break;
            const size_t after_one = blocks_left();
            for (int again = 0; again < 3; ++again) {
                rearm_failing_malloc(nth);
                ok = c.call() && ok;
                ERR_clear_error();
                disarm_failing_malloc();
            }
            ++failures;
            EXPECT_TRUE(ok) << c.name << ": allocation " << nth << " failed: wrong result";
            EXPECT_LE(blocks_left(), after_one)
                << c.name << ": allocation " << nth << " failed: blocks left on every call";
        }
        EXPECT_GT(failures, 0) << c.name << ": no allocation to fail";
        RecordProperty(c.name, failures);
    }

    std::string aes_;
    std::string secret_;
    std::string sha_;
};

pwd_pri_info fresh_record() {
    pwd_pri_info info{};
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    return info;
}

TEST_F(AllocationFailureTest, HistoryNodes) {
    fail_each_allocation({"pwd_policy_malloc", [] {
                              void *block = pwd_policy_malloc(64);
                              const bool ok = block == nullptr;
                              pwd_policy_free(block);
                              return ok;
                          }});
    // A recording that gets no node records nothing; the record is unchanged.
    for (auto record :
         {pwd_policy_record_repeat_pwd, pwd_policy_record_repeat_pwd_for_recover_data}) {
        fail_each_allocation({"record", [record] {
                                  pwd_pri_info info = fresh_record();
                                  const bool ok = record(&info, "Secret#1") == 0 &&
                                                  info.no_repeat_pwd_idx == 0 &&
                                                  info.pwd_info_lst.next == &info.pwd_info_lst;
                                  pwd_policy_free_no_repeat_pwd_list(&info);
                                  return ok;
                              }});
    }
}

TEST_F(AllocationFailureTest, SimilarCheckCopies) {
    fail_each_allocation({"similar", [] {
                              return pwd_policy_chk_pwd_is_similar_to_username(
                                         "xxADMINxx", "admin") == PWD_POLICY_RESULT_PARAM_ILLEGAL;
                          }});
    // The composite check takes a similar check without its copies as
    // passed: the verdict rests on the other sub-checks.
    fail_each_allocation({"safety_with_username", [] {
                              return pwd_policy_chk_pwd_safety_with_username(
                                         "admin", "Abcdefg12", 9) == PWD_POLICY_RESULT_OK;
                          }});
}

TEST_F(AllocationFailureTest, SecretEncoderBuffer) {
    fail_each_allocation({"login_secret_encrypt", [] {
                              char out[PWD_POLICY_SECRET_TEXT_SIZE];
                              std::memset(out, 'U', sizeof out);
                              return login_secret_encrypt("Secret#1", out, "salt") == -1 &&
                                     out[0] == 'U' && out[24] == 'U';
                          }});
    fail_each_allocation({"login_chk_secret_equal", [this] {
                              return login_chk_secret_equal("Secret#1", secret_.c_str()) == 0;
                          }});
}

TEST_F(AllocationFailureTest, AesFormBios) {
    fail_each_allocation({"login_password_encrypt", [this] {
                              char out[128];
                              std::memset(out, 'U', sizeof out);
                              const int r =
                                  login_password_encrypt("Secret#1", out, "77", sizeof out);
                              if (r == PWD_CRYPT_CIPHER) return aes_ == out;
                              // Untouched when the cipher failed, all cleared when the
                              // base64 stage did.
                              const char fill = out[0] == 'U' ? 'U' : '\0';
                              for (char ch : out)
                                  if (ch != fill) return false;
                              return r == 0;
                          }});
    fail_each_allocation({"login_password_decrypt", [this] {
                              char out[64];
                              std::memset(out, 'U', sizeof out);
                              const int r = login_password_decrypt(aes_.c_str(), out, sizeof out);
                              if (r == PWD_CRYPT_CIPHER) return std::string(out) == "Secret#1";
                              return r == 0 && out[0] == 'U';
                          }});
    fail_each_allocation({"pwd_policy_chk_pwd_is_equal_to_curr", [this] {
                              const int r = pwd_policy_chk_pwd_is_equal_to_curr(
                                  aes_.c_str(), PWD_CRYPT_CIPHER, "Secret#1", PWD_CRYPT_CLEAR);
                              return r == 0 || r == 1;
                          }});
}

TEST_F(AllocationFailureTest, Sha256FormDerivation) {
    fail_each_allocation({"login_sha256_encrypt", [this] {
                              char out[PWD_POLICY_SHA256_TEXT_SIZE];
                              std::memset(out, 'U', sizeof out);
                              const int r = login_sha256_encrypt("Secret#1", out, "0123456789");
                              return r == 0 ? sha_ == out : r == -1 && out[0] == 'U';
                          }});
    fail_each_allocation({"login_chk_password", [this] {
                              const int r =
                                  login_chk_password("Secret#1", sha_.c_str(), PWD_ENCRYPT_SHA256);
                              return r == 0 || r == 1;
                          }});
}

}  // namespace
}  // namespace pwd_policy_test
