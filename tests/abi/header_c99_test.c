// SPDX-License-Identifier: Apache-2.0
/* Compiled as C99: the public header must stay valid C. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "pwd_policy.h"

/* The explicit settings keep their layout: the size first, then the five ints
 * in this order (a C99 compile-time check). */
typedef char settings_size_first[offsetof(pwd_policy_settings, size) == 0 ? 1 : -1];
// A false condition gives an array size of -1, which does not compile; a true one costs nothing at
// run time.
typedef char
    settings_min_size_second[offsetof(pwd_policy_settings, min_size) == sizeof(size_t) ? 1 : -1];
// Four ints lie between size and debug_msg: with an 8-byte size_t and 4-byte ints the offset must
// be 8 + 16 = 24.
typedef char settings_debug_msg_last
    [offsetof(pwd_policy_settings, debug_msg) == sizeof(size_t) + 4 * sizeof(int) ? 1 : -1];

int main(void) {
    pwd_policy_settings settings;
    char text[80];
    char path[PWD_POLICY_PATH_SIZE + 64];
    pwd_pri_info record;
    pwd_policy_history_node node;

    // Both links point back at the record's own node, the usual form of an empty circular list.
    record.pwd_info_lst.next = &record.pwd_info_lst;
    record.pwd_info_lst.prev = &record.pwd_info_lst;
    record.no_repeat_pwd_ts = 0;
    record.no_repeat_pwd_idx = 0;
    record.pwd_time.tv_sec = 0;
    record.pwd_time.tv_usec = 0;
    memset(&node, 0, sizeof node);

    // The call must return the caller's own buffer, not another pointer.
    if (pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, path) != path) return 1;
    if (strstr(path, PWD_POLICY_ENV_STRONG) == NULL) return 1;
    /* No env file exists under this name: the raw value is -1. */
    if (pwd_policy_get_env_info("/libpub/pwd_policy/no_such_env_file_for_c99") != -1) return 1;
    // Any result but PARAM_ILLEGAL passes, as the outcome otherwise depends on the settings in
    // force.
    if (pwd_policy_chk_pwd_is_over_min_size(NULL, 3) == PWD_POLICY_RESULT_PARAM_ILLEGAL) return 1;
    if (sizeof node.pwd != PWD_POLICY_HISTORY_TEXT_SIZE) return 1;

    /* Every entry point with explicit settings links and answers. */
    memset(&settings, 0, sizeof settings);
    // The memset has just cleared size, so it is set again before the load receives the struct.
    settings.size = sizeof settings;
    if (pwd_policy_settings_load(&settings) != 0) return 1;
    // These values replace the loaded ones, so the results expected below do not depend on the
    // machine's configuration.
    settings.min_size = 10;
    settings.strong = 1;
    settings.printable = 1;
    settings.debug_api = 0;
    if (pwd_policy_chk_pwd_is_over_min_size_with_settings(&settings, "Abc1", 4) !=
        PWD_POLICY_RESULT_TOO_SMALL)
        return 1;
    // Eight characters are below the minimum of 10, yet the answer is TOO_SIMPLE: this check does
    // not report length.
    if (pwd_policy_chk_pwd_is_strong_with_settings(&settings, "abcdefgh", 8) !=
        PWD_POLICY_RESULT_TOO_SIMPLE)
        return 1;
    if (pwd_policy_chk_pwd_is_similar_to_username_with_settings(&settings, "c99user", "c99user") !=
        PWD_POLICY_RESULT_SAME_TO_USERNAME)
        return 1;
    // Exactly 10 characters, so this also shows that the minimum itself is accepted.
    if (pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, "c99user", "Abcdefgh12",
                                                              10) != PWD_POLICY_RESULT_OK)
        return 1;
    // The 10 in the text must come from settings.min_size.
    if (pwd_policy_format_result_string_with_settings(&settings, PWD_POLICY_RESULT_TOO_SMALL, text,
                                                      (int)sizeof text) != 1 ||
        strstr(text, "at least 10 characters") == NULL)
        return 1;
    // The same user and password passed just above, so only the null settings can cause the
    // refusal.
    if (pwd_policy_chk_pwd_safety_with_username_with_settings(NULL, "c99user", "Abcdefgh12", 10) !=
        PWD_POLICY_RESULT_PARAM_ILLEGAL)
        return 1;
    puts("header_c99_test: ok");
    return 0;
}
