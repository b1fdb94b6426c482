// SPDX-License-Identifier: Apache-2.0
// Whole-password class tests for callers: all digits, all letters.
#include <cctype>

#include "policy/checks.h"
#include "policy/password_pair.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"

namespace {

// Tests whether a whole password lies in one character class. The exported functions forward to
// the two checks, which refuse bad parameters first and then pass a per-byte predicate to this
// loop; it stops at the first byte outside the class.
template <typename Predicate>
int every_byte_is(const char *pwd_str, int pwd_len, Predicate in_class) {
    for (int i = 0; i < pwd_len; ++i) {
        // Without the cast, a byte from 0x80 up could reach std::isalpha as a negative value,
        // which is undefined.
        if (!in_class(static_cast<unsigned char>(pwd_str[i]))) return 0;
    }
    // A length of zero or less also ends here with 1, since no byte has failed.
    return 1;
}

}  // namespace

namespace pwd_policy::detail {

int is_all_digital(const char *pwd_str, int pwd_len) noexcept {
    // The null test must stay first, so that pair_length_matches is not handed a null pointer. The
    // 0 for refused parameters equals the 0 for a non-digit.
    if (pwd_str == nullptr || !pair_length_matches(pwd_str, pwd_len)) {
        PWD_POLICY_DEBUG("PWD_POLICY: all digital chk para error, pwd_len(%d)!\n", pwd_len);
        return 0;
    }
    // "2024" with length 4 gives 1; "20a4" stops at index 2 and gives 0.
    const int answer = every_byte_is(pwd_str, pwd_len,
                                     [](unsigned char byte) { return byte >= '0' && byte <= '9'; });
    PWD_POLICY_DEBUG("PWD_POLICY: all digital chk ret(%d), pwd_str(%s), pwd_len(%d)!\n", answer,
                     kDebugMask, pwd_len);
    return answer;
}

int is_all_character(const char *pwd_str, int pwd_len) noexcept {
    if (pwd_str == nullptr || !pair_length_matches(pwd_str, pwd_len)) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd all character chk para error, pwd_len(%d)!\n", pwd_len);
        return 0;
    }
    // Letters by the current locale's classification, as callers expect.
    const int answer =
        every_byte_is(pwd_str, pwd_len, [](unsigned char byte) { return std::isalpha(byte) != 0; });
    PWD_POLICY_DEBUG("PWD_POLICY: pwd all character chk ret(%d), pwd_str(%s), pwd_len(%d)!\n",
                     answer, kDebugMask, pwd_len);
    return answer;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_is_all_digital(const char *pwd_str, int pwd_len) {
    return pwd_policy::detail::is_all_digital(pwd_str, pwd_len);
}

// The answer for bytes outside ASCII can change with the host program's setlocale calls.
extern "C" PWD_POLICY_API int pwd_policy_chk_is_all_character(const char *pwd_str, int pwd_len) {
    return pwd_policy::detail::is_all_character(pwd_str, pwd_len);
}
