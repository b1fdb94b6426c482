// The policy checks with arbitrary user names, passwords, lengths and
// settings: every result lies in the documented set, and the composite checks
// agree with their sub-checks.
#include <strings.h>

#include <cstring>
#include <string>

#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

bool in(int value, std::initializer_list<int> allowed) {
    for (int a : allowed)
        if (value == a) return true;
    return false;
}

// strncasecmp at every position; an empty str never matches.
const char *expected_strstri(const char *str, const char *sub) {
    if (*str == '\0') return nullptr;
    const size_t n = std::strlen(sub);
    for (const char *p = str; *p != '\0'; ++p)
        if (::strncasecmp(p, sub, n) == 0) return p;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 2048) return -1;
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    pwd_policy_set_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE, static_cast<int8_t>(input.byte()));
    pwd_policy_set_env_info(PWD_POLICY_ENV_STRONG, flags & 3);
    pwd_policy_set_env_info(PWD_POLICY_ENV_PRINTABLE_CHARACTER, (flags >> 2) & 3);
    // Mostly the true length, sometimes off by a little or anything.
    const int8_t length_delta = (flags & 0x10) ? static_cast<int8_t>(input.byte()) : 0;
    const std::string user_text = input.text(300);
    const std::string pwd_text = input.rest();
    const char *user = (flags & 0x20) ? nullptr : user_text.c_str();
    const char *pwd = (flags & 0x40) ? nullptr : pwd_text.c_str();
    const int len = static_cast<int>(pwd_text.size()) + length_delta;

    const int min_size = pwd_policy_chk_pwd_is_over_min_size(pwd, len);
    const int strong = pwd_policy_chk_pwd_is_strong(pwd, len);
    const int same = pwd_policy_chk_pwd_is_same_to_username(pwd, user);
    const int similar = pwd_policy_chk_pwd_is_similar_to_username(pwd, user);
    const int safety = pwd_policy_chk_pwd_safety(pwd, len);
    const int with_user = pwd_policy_chk_pwd_safety_with_username(user, pwd, len);
    check(in(min_size, {0, 3, 6, 7}), "size check result");
    check(in(strong, {0, 2, 6, 7}), "strength check result");
    check(in(same, {0, 1, 7}), "same check result");
    check(in(similar, {0, 1, 6, 7, 9}), "similar check result");
    check(in(safety, {0, 2, 3, 6, 7}), "safety result");
    check(in(with_user, {0, 1, 2, 3, 6, 7, 9}), "safety with user name result");
    check(in(pwd_policy_chk_is_all_digital(pwd, len), {0, 1}), "all digits answer");
    check(in(pwd_policy_chk_is_all_character(pwd, len), {0, 1}), "all letters answer");

    // A length mismatch with a password given is a parameter error for both
    // composite checks; otherwise a rejecting sub-check decides.
    if (pwd != nullptr && length_delta != 0) {
        check(safety == 7 && with_user == 7, "length mismatch not refused");
    } else if (pwd != nullptr) {
        if (min_size == 3) check(safety == 3, "size rejection lost");
        if (min_size != 3 && strong == 2) check(safety == 2, "strength rejection lost");
        if (min_size == 0 && strong == 0) check(safety == 0, "clean password rejected");
        if (user != nullptr && min_size == 3) check(with_user == 3, "size rejection lost");
    }
    if (user == nullptr) check(with_user == 7 && similar == 7 && same == 7, "NULL user name");

    if (pwd != nullptr && user != nullptr) {
        check(pwd_policy_strstri(pwd, user) == expected_strstri(pwd, user), "strstri position");
    }
    check(pwd_policy_strstri(nullptr, user_text.c_str()) == nullptr, "strstri NULL");
    return 0;
}
