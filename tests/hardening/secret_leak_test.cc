// SPDX-License-Identifier: Apache-2.0
// Every exported function, with diagnostics on, given a password, salts and
// stored texts that carry a unique marker: no log line, user text or output on
// stdout/stderr may carry the marker or a stored text. Failure messages name
// the function, never the secret.
#include <cstring>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// Unique in this program; nothing the library prints can hold it by chance.
const std::string kMarker = "Qz7kMv2Wp";

class SecretLeakTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, 8);
        set(PWD_POLICY_ENV_STRONG, 1);
        set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, 1);
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
        set(PWD_POLICY_ENV_RUNNING, 1);
        set(PWD_POLICY_ENV_LIFE_CYCLE, 30);
        set(PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, 7);
        debug_on();
        saved_iter_ = pwd_sha256_iter;
        ASSERT_EQ(login_pwd_set_iter(10, PWD_ENCRYPT_SHA256), 0);
        clear_logs();
    }
    void TearDown() override {
        pwd_sha256_iter = saved_iter_;
        SettingsTest::TearDown();
    }

    // Remembers a text that must not be seen anywhere.
    void forbid(const std::string &text) { forbidden_.push_back(text); }

    // Notes each step whose logs so far or user texts carry a secret; the
    // notes name only the step. Checked once stdout and stderr are released,
    // so that the failure messages are not swallowed by the capture.
    void expect_nothing_leaked(const char *step, const std::vector<std::string> &outputs = {}) {
        for (const std::string &secret : forbidden_) {
            if (any_log_contains(secret)) leaks_.push_back(std::string(step) + ": a log line");
            for (const std::string &out : outputs)
                if (out.find(secret) != std::string::npos)
                    leaks_.push_back(std::string(step) + ": a user text or output");
        }
    }

    std::vector<std::string> leaks_;
    std::vector<std::string> forbidden_;
    int saved_iter_ = 1000;
};

pwd_pri_info fresh_record() {
    pwd_pri_info info{};
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    info.pwd_time.tv_sec = 1;
    return info;
}

TEST_F(SecretLeakTest, NoExportedFunctionLogsOrPrintsASecret) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();

    const std::string password = "Aa1!" + kMarker;
    const std::string other = "Bb2@" + kMarker + "x";
    const std::string username = "operator";
    const std::string salt10 = kMarker + "S";
    forbid(kMarker);

    // Policy checks.
    const char *pwd = password.c_str();
    const int len = static_cast<int>(password.size());
    pwd_policy_chk_pwd_is_over_min_size(pwd, len);
    pwd_policy_chk_pwd_is_over_min_size(pwd, len + 1);
    pwd_policy_chk_is_all_digital(pwd, len);
    pwd_policy_chk_is_all_digital(pwd, len + 1);
    pwd_policy_chk_is_all_character(pwd, len);
    pwd_policy_chk_is_all_character(pwd, len + 1);
    pwd_policy_strstri(pwd, "z7k");
    pwd_policy_chk_pwd_is_strong(pwd, len);
    pwd_policy_chk_pwd_is_strong(pwd, len - 1);
    pwd_policy_chk_pwd_is_same_to_username(pwd, username.c_str());
    pwd_policy_chk_pwd_is_similar_to_username(pwd, username.c_str());
    pwd_policy_chk_pwd_safety(pwd, len);
    pwd_policy_chk_pwd_safety(pwd, 3);
    pwd_policy_chk_pwd_safety_with_username(username.c_str(), pwd, len);
    pwd_policy_chk_pwd_safety_with_username(username.c_str(), pwd, 2);
    expect_nothing_leaked("policy checks");

    // Stored forms: every text the encoders write is a secret too.
    char priv[256] = {};
    ASSERT_EQ(login_password_priv_encrypt(pwd, priv, "07", sizeof priv), PWD_CRYPT_CIPHER);
    char priv_random[256] = {};
    ASSERT_EQ(login_password_priv_encrypt(pwd, priv_random, nullptr, sizeof priv_random),
              PWD_CRYPT_CIPHER);
    char aes[256] = {};
    ASSERT_EQ(login_password_encrypt(pwd, aes, "321", sizeof aes), PWD_CRYPT_CIPHER);
    char aes_random[256] = {};
    ASSERT_EQ(login_password_encrypt(pwd, aes_random, nullptr, sizeof aes_random),
              PWD_CRYPT_CIPHER);
    char secret[PWD_POLICY_SECRET_TEXT_SIZE] = {};
    ASSERT_EQ(login_secret_encrypt(pwd, secret, kMarker.c_str()), 0);
    char secret_random[PWD_POLICY_SECRET_TEXT_SIZE] = {};
    ASSERT_EQ(login_secret_encrypt(pwd, secret_random, nullptr), 0);
    char sha[PWD_POLICY_SHA256_TEXT_SIZE] = {};
    ASSERT_EQ(login_sha256_encrypt(pwd, sha, salt10.c_str()), 0);
    char sha_random[PWD_POLICY_SHA256_TEXT_SIZE] = {};
    ASSERT_EQ(login_sha256_encrypt(pwd, sha_random, nullptr), 0);
    for (const char *text :
         {priv, priv_random, aes, aes_random, secret, secret_random, sha, sha_random})
        forbid(text);
    // The salts and digests inside the stored texts.
    forbid(std::string(secret + 3, 4));
    forbid(std::string(secret + 8, 16));
    forbid(std::string(sha + 4, 10));
    forbid(std::string(sha + 15, 40));
    forbid(std::string(aes + 8, std::strlen(aes) - 9));
    forbid(std::string(priv + 2));
    expect_nothing_leaked("encoders");

    char clear[256];
    EXPECT_EQ(login_password_decrypt(priv, clear, sizeof clear), PWD_CRYPT_CIPHER);
    EXPECT_EQ(login_password_decrypt(aes, clear, sizeof clear), PWD_CRYPT_CIPHER);
    EXPECT_EQ(login_password_decrypt(aes, clear, 4), 0);
    login_chk_priv_password(priv);
    login_chk_isvalid_encrypted_pwd(priv);
    login_chk_isvalid_aes_pwd(aes);
    login_chk_get_aes_len(len);
    parse_unsigned(priv, nullptr);
    login_chk_isgood_secret(secret);
    EXPECT_EQ(login_chk_secret_equal(pwd, secret), 1);
    EXPECT_EQ(login_chk_secret_equal(other.c_str(), secret), 0);
    unsigned char digest[16];
    pwd_policy_md5_password(reinterpret_cast<const unsigned char *>(pwd),
                            static_cast<unsigned>(len), digest);
    EXPECT_EQ(login_chk_password(pwd, sha, PWD_ENCRYPT_SHA256), 1);
    EXPECT_EQ(login_chk_password(other.c_str(), sha, PWD_ENCRYPT_SHA256), 0);
    EXPECT_EQ(login_chk_password(pwd, (std::string(sha) + "x").c_str(), PWD_ENCRYPT_SHA256), 0);
    login_chk_isgood_password(sha, PWD_ENCRYPT_SHA256);
    login_chk_isgood_password(priv, PWD_ENCRYPT_SHA256);
    EXPECT_EQ(login_sha256_encrypt(pwd, sha_random, "short"), -1);
    login_pwd_set_iter(10, 2);
    login_pwd_set_iter(10, PWD_ENCRYPT_SHA256);
    expect_nothing_leaked("decoders and verifiers");

    // Comparison with the current password in every pair of forms.
    struct Stored {
        const char *text;
        int type;
    } const forms[] = {{pwd, PWD_CRYPT_CLEAR},
                       {secret, PWD_CRYPT_SECRET},
                       {priv, PWD_CRYPT_CIPHER},
                       {aes, PWD_CRYPT_CIPHER}};
    for (const Stored &cur : forms)
        for (const Stored &next : forms) {
            pwd_policy_chk_pwd_is_equal_to_curr(cur.text, cur.type, next.text, next.type);
            pwd_policy_chk_pwd_is_equal_to_curr(cur.text, cur.type, other.c_str(), PWD_CRYPT_CLEAR);
        }
    expect_nothing_leaked("comparison with the current password");

    // History: texts recorded, compared, trimmed and released.
    pwd_pri_info info = fresh_record();
    EXPECT_EQ(pwd_policy_record_repeat_pwd(&info, secret), 1);
    EXPECT_EQ(pwd_policy_record_repeat_pwd(&info, pwd), 1);
    EXPECT_EQ(pwd_policy_record_repeat_pwd_for_recover_data(&info, sha), 1);
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&info, pwd), 1);
    pwd_policy_chk_pwd_is_repeat_pwd(&info, other.c_str());
    set(PWD_POLICY_ENV_NO_REPEAT_TS, 1);
    pwd_policy_reform_recording_pwd(&info);
    pwd_policy_chk_pwd_past_of_life_cycle(&info);
    pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(&info);
    pwd_policy_get_pwd_past_expire_days(&info);
    pwd_policy_free_no_repeat_pwd_list(&info);
    void *block = pwd_policy_malloc(32);
    pwd_policy_free(block);
    expect_nothing_leaked("history");

    // Messages and settings carry no secret of their own; they run with the
    // same switches so that their lines are part of the check.
    std::vector<std::string> texts;
    for (int result = -1; result <= 10; ++result) {
        pwd_policy_print_result_info(result);
        char text[512];
        pwd_policy_format_result_string(result, text, sizeof text);
        texts.emplace_back(text);
        for (int proc = 0; proc <= 5; ++proc) {
            pwd_policy_format_proc_string(result, proc, text, sizeof text);
            texts.emplace_back(text);
        }
    }
    char path[PWD_POLICY_PATH_SIZE + 64];
    pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, path);
    pwd_policy_set_env_info(PWD_POLICY_ENV_DEBUG_MSG, 1);
    pwd_policy_get_env_info(PWD_POLICY_ENV_DEBUG_MSG);
    for (int (*getter)() :
         {pwd_policy_get_pwd_min_size, pwd_policy_get_life_cycle_days,
          pwd_policy_get_life_cycle_prompt_days, pwd_policy_get_no_repeat_ts,
          pwd_policy_get_life_cycle_days_flag, pwd_policy_get_no_repeat_ts_flag,
          pwd_policy_get_strong_enable_flag, pwd_policy_get_printable_character_check_flag,
          pwd_policy_get_api_debug_flag, pwd_policy_get_msg_debug_flag,
          pwd_policy_get_cli_debug_flag, pwd_policy_get_main_debug_flag, pwd_policy_chk_is_running,
          login_is_service_pwd_encrypt_enable, pwd_policy_is_config_policy})
        getter();
    expect_nothing_leaked("messages and settings", texts);

    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    expect_nothing_leaked("stdout and stderr", {out, err});
    for (const std::string &leak : leaks_) ADD_FAILURE() << "secret leaked by " << leak;

    // The check is not empty: the calls above did log, masked.
    EXPECT_GT(debug_lines().size(), 50u);
    EXPECT_TRUE(any_log_contains("*****"));
}

}  // namespace
}  // namespace pwd_policy_test
