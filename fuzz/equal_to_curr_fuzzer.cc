// SPDX-License-Identifier: Apache-2.0
// The comparison with the current password over pairs made from one or two
// passwords in every stored form (clear, secret, priv, AES): the answer is 1
// exactly when both stand for the same password and the pair can be compared
// (a secret form meets a clear text or the very same secret text; never a
// reversible form). No form's text, salt or password reaches a log line.
// The texts are made by the model of the forms, independently of the
// library's encoders.
#include <cstring>
#include <string>
#include <string_view>

#include "forms_model.h"
#include "fuzz_buffer.h"
#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

struct Form {
    int crypt_type;
    std::string text;
    int password;  // which of the two passwords it stands for
};

// The stored texts come from the model of the forms (support/forms_model.h),
// not from the library's encoders, so that an encoder and a decoder that
// agree on a wrong form do not pass here.
std::string secret_form(const std::string &password, const char *salt) {
    return pwd_policy_fuzz::model_secret_text(password, std::string_view(salt, 4));
}

std::string priv_form(const std::string &password, const char *offset) {
    return pwd_policy_fuzz::model_priv_text(
        password, static_cast<unsigned>((offset[0] - '0') * 10 + (offset[1] - '0')));
}

std::string aes_form(const std::string &password, const char *index) {
    return pwd_policy_fuzz::model_aes_text(password, pwd_policy_fuzz::model_aes_index(index));
}

int expected_answer(const Form &cur, const Form &fresh, const std::string passwords[2]) {
    const bool same_password = passwords[cur.password] == passwords[fresh.password];
    const bool cur_secret = cur.crypt_type == PWD_CRYPT_SECRET;
    const bool new_secret = fresh.crypt_type == PWD_CRYPT_SECRET;
    if (cur_secret && new_secret) return cur.text == fresh.text ? 1 : 0;
    if (cur_secret || new_secret) {
        const bool other_clear = (cur_secret ? fresh : cur).crypt_type == PWD_CRYPT_CLEAR;
        return other_clear && same_password ? 1 : 0;
    }
    return same_password ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1024) return -1;
    pwd_policy_fuzz::choose_settings_source(data, size);
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t shape = input.byte();
    pwd_policy_fuzz::set_diagnostics((shape & 1) != 0);
    char salts[2][5] = {};
    for (auto &salt : salts)
        for (int i = 0; i < 4; ++i) salt[i] = static_cast<char>(input.byte() | 1);
    char offset[3] = {static_cast<char>('0' + input.byte() % 10),
                      static_cast<char>('0' + input.byte() % 10), '\0'};
    const std::string index = std::to_string(input.byte() * 4 + input.byte() % 4);
    std::string passwords[2];
    passwords[0] = input.text(200);
    // The second password: the first again, the first with one byte changed,
    // or a text of its own.
    switch ((shape >> 1) & 3) {
        case 0:
            passwords[1] = passwords[0];
            break;
        case 1:
            passwords[1] = passwords[0];
            if (!passwords[1].empty()) passwords[1].back() ^= 0x20;
            break;
        default:
            passwords[1] = input.text(200);
    }
    for (const std::string &password : passwords) {
        if (password.empty() || password.find('\0') != std::string::npos) return 0;
    }

    // One pair of the eight forms (each password in each form) an input:
    // the pairs are the fuzzer's to choose, and an input costs two texts and
    // four comparisons instead of eighty-eight.
    const uint8_t pair = input.byte();
    const auto form_of = [&](int which) {
        const int p = which & 1;
        const std::string &password = passwords[p];
        switch ((which >> 1) & 3) {
            case 0:
                return Form{PWD_CRYPT_CLEAR, password, p};
            case 1:
                return Form{PWD_CRYPT_SECRET,
                            secret_form(password, salts[(shape >> 3) & 1 ? p : 0]), p};
            case 2:
                return Form{PWD_CRYPT_CIPHER, priv_form(password, offset), p};
            default:
                return Form{PWD_CRYPT_CIPHER, aes_form(password, index.c_str()), p};
        }
    };
    const Form cur = form_of(pair & 7);
    const Form fresh = form_of((pair >> 3) & 7);
    pwd_policy_fuzz::SecretScope secrets;
    for (const std::string &password : passwords) secrets.secret(password);
    secrets.secret(cur.text);
    secrets.secret(fresh.text);
    for (const auto &salt : salts) secrets.secret(salt, sizeof salt);

    const size_t debug_before = pwd_policy_fuzz::debug_line_count();
    const int answer = pwd_policy_chk_pwd_is_equal_to_curr(cur.text.c_str(), cur.crypt_type,
                                                           fresh.text.c_str(), fresh.crypt_type);
    if (answer != expected_answer(cur, fresh, passwords)) fail("comparison differs");
    // Unknown crypt types, NULL and empty texts are never equal.
    check(pwd_policy_chk_pwd_is_equal_to_curr(cur.text.c_str(), 3, cur.text.c_str(), 3) == 0,
          "unknown crypt type compared");
    check(pwd_policy_chk_pwd_is_equal_to_curr(nullptr, cur.crypt_type, cur.text.c_str(),
                                              cur.crypt_type) == 0,
          "NULL current password");
    check(pwd_policy_chk_pwd_is_equal_to_curr(cur.text.c_str(), cur.crypt_type, "",
                                              cur.crypt_type) == 0,
          "empty new password");
    if ((shape & 1) == 0)
        check(pwd_policy_fuzz::debug_line_count() == debug_before, "debug line while off");
    return 0;
}
