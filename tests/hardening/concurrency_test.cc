// SPDX-License-Identifier: Apache-2.0
// Many threads run checks, encodings, decodings and verifications at once,
// each on its own record and texts: every thread's results equal those of the
// same work done on one thread.
#include <string>
#include <thread>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// Builds a single-threaded baseline and then compares concurrent runs with it, item by item. The
// fixture fixes the policy settings and the iteration count before any worker starts; the work
// function derives its inputs from a worker number and returns its results as an ordered list of
// strings. The test collects one list per number on the main thread, repeats the same numbers on
// threads, joins them and compares. This holds only while no random text gets into a list.
class ConcurrencyTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, 8);
        set(PWD_POLICY_ENV_STRONG, 1);
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
        set(PWD_POLICY_ENV_RUNNING, 1);
        set(PWD_POLICY_ENV_LIFE_CYCLE, 30);
        // The count is a global that outlives the fixture, so its value is kept before being
        // overwritten and TearDown can put it back.
        saved_iter_ = pwd_sha256_iter;
        pwd_sha256_iter = 20;  // set before the threads start, read by all
    }
    void TearDown() override {
        pwd_sha256_iter = saved_iter_;
        SettingsTest::TearDown();
    }
    int saved_iter_ = 1000;
};

// The work of one thread, from its number alone; every result and text goes
// into the returned list. Random salts and offsets are used too, but only
// through results that do not depend on them.
std::vector<std::string> work(int worker) {
    std::vector<std::string> out;
    auto note = [&out](const std::string &what, long value) {
        out.push_back(what + "=" + std::to_string(value));
    };
    const std::string user = "user" + std::to_string(worker);
    // Worker 3 gets "Abc3defgh", "user3", "xXuser39", "short", 23 letters a and "P@ss w0rd 23757":
    // among them the username itself, a text containing it and texts below the minimum size of 8.
    const std::string passwords[] = {"Abc" + std::to_string(worker) + "defgh",
                                     user,
                                     "xX" + user + "9",
                                     "short",
                                     std::string(static_cast<size_t>(20 + worker), 'a'),
                                     "P@ss w0rd " + std::to_string(worker * 7919)};

    pwd_pri_info info{};
    // An empty history is a list head linked to itself. The record is local, so no two threads
    // touch the same list.
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    info.pwd_time.tv_sec = 1000;

    for (const std::string &p : passwords) {
        const char *pwd = p.c_str();
        const int len = static_cast<int>(p.size());
        note("safety", pwd_policy_chk_pwd_safety(pwd, len));
        note("with_user", pwd_policy_chk_pwd_safety_with_username(user.c_str(), pwd, len));
        note("similar", pwd_policy_chk_pwd_is_similar_to_username(pwd, user.c_str()));

        char priv[256];
        // The remainder keeps the first character a digit: worker 12 gives "23". A fixed offset
        // makes the encoded text repeatable, so it can go into the list.
        char offset[3] = {static_cast<char>('0' + worker % 10), '3', '\0'};
        note("priv", login_password_priv_encrypt(pwd, priv, offset, sizeof priv));
        out.emplace_back(priv);
        char aes[256];
        const std::string index = std::to_string(worker * 131 % 1024);
        note("aes", login_password_encrypt(pwd, aes, index.c_str(), sizeof aes));
        out.emplace_back(aes);
        // Zeroed so that the text added below is a defined string even if a decode writes nothing.
        char clear[256] = {};
        note("decrypt_priv", login_password_decrypt(priv, clear, sizeof clear));
        out.emplace_back(clear);
        note("decrypt_aes", login_password_decrypt(aes, clear, sizeof clear));
        out.emplace_back(clear);

        char secret[PWD_POLICY_SECRET_TEXT_SIZE];
        note("secret", login_secret_encrypt(pwd, secret, "sA1t"));
        out.emplace_back(secret);
        note("secret_equal", login_chk_secret_equal(pwd, secret));
        char sha[PWD_POLICY_SHA256_TEXT_SIZE];
        note("sha", login_sha256_encrypt(pwd, sha, "0123456789"));
        out.emplace_back(sha);
        note("sha_check", login_chk_password(pwd, sha, PWD_ENCRYPT_SHA256));
        // For the password that is the username itself this checks a matching pair, for the others
        // a differing one.
        note("sha_other", login_chk_password(user.c_str(), sha, PWD_ENCRYPT_SHA256));

        // Random salts and offsets: the texts differ, the verdicts do not.
        char random_text[256];
        // The random text is reduced to one 0 or 1. The decode runs only if the encoding
        // succeeded, and the comparison only if the decode did.
        note("priv_random", login_password_priv_encrypt(pwd, random_text, nullptr, 256) == 7 &&
                                login_password_decrypt(random_text, clear, sizeof clear) == 7 &&
                                p == clear);
        note("sha_random", login_sha256_encrypt(pwd, sha, nullptr) == 0 &&
                               login_chk_password(pwd, sha, PWD_ENCRYPT_SHA256));
        note("secret_random", login_secret_encrypt(pwd, secret, nullptr) == 0 &&
                                  login_chk_secret_equal(pwd, secret));

        note("equal_cipher",
             pwd_policy_chk_pwd_is_equal_to_curr(aes, PWD_CRYPT_CIPHER, pwd, PWD_CRYPT_CLEAR));
        // By now secret holds the text with the random salt, so only the verdict is noted; priv is
        // still the one with the fixed offset.
        note("equal_secret",
             pwd_policy_chk_pwd_is_equal_to_curr(secret, PWD_CRYPT_SECRET, priv, PWD_CRYPT_CIPHER));

        // The record lives across the whole loop, so each password meets the history left by the
        // earlier ones, and their order is part of the expected result.
        note("repeat_before", pwd_policy_chk_pwd_is_repeat_pwd(&info, pwd));
        note("record", pwd_policy_record_repeat_pwd(&info, pwd));
        note("repeat_after", pwd_policy_chk_pwd_is_repeat_pwd(&info, pwd));
        note("entries", info.no_repeat_pwd_idx);
    }
    note("past", pwd_policy_chk_pwd_past_of_life_cycle(&info));
    pwd_policy_free_no_repeat_pwd_list(&info);
    note("entries_after_free", info.no_repeat_pwd_idx);
    return out;
}

TEST_F(ConcurrencyTest, ThreadsGetTheSingleThreadedResults) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 3;
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < kThreads; ++i) expected.push_back(work(i));
    // Each of the six passwords adds 27 items and the end adds two, 164 in all; a baseline cut
    // short would make the comparison meaningless.
    ASSERT_GT(expected[0].size(), 100u);

    for (int round = 0; round < kRounds; ++round) {
        // Sized before the threads start: each thread assigns only its own element and the outer
        // vector never reallocates, so no lock is needed.
        std::vector<std::vector<std::string>> got(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([i, &got] { got[static_cast<size_t>(i)] = work(i); });
        for (std::thread &t : threads) t.join();
        for (size_t i = 0; i < kThreads; ++i) {
            // Equal sizes are required first, because the loop below indexes both lists with the
            // same k.
            ASSERT_EQ(got[i].size(), expected[i].size()) << "thread " << i;
            for (size_t k = 0; k < got[i].size(); ++k)
                // The texts are of test passwords only: safe to show.
                ASSERT_EQ(got[i][k], expected[i][k])
                    << "thread " << i << ", step " << k << ", round " << round;
        }
    }
}

}  // namespace
}  // namespace pwd_policy_test
