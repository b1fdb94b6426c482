// SPDX-License-Identifier: Apache-2.0
/* Compiled as C99: the public header must stay valid C. */
#include <stdio.h>
#include <string.h>

#include "pwd_policy.h"

int main(void) {
    char path[PWD_POLICY_PATH_SIZE + 64];
    pwd_pri_info record;
    pwd_policy_history_node node;

    record.pwd_info_lst.next = &record.pwd_info_lst;
    record.pwd_info_lst.prev = &record.pwd_info_lst;
    record.no_repeat_pwd_ts = 0;
    record.no_repeat_pwd_idx = 0;
    record.pwd_time.tv_sec = 0;
    record.pwd_time.tv_usec = 0;
    memset(&node, 0, sizeof node);

    if (pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, path) != path) return 1;
    if (strstr(path, PWD_POLICY_ENV_STRONG) == NULL) return 1;
    /* No env file exists under this name: the raw value is -1. */
    if (pwd_policy_get_env_info("/libpub/pwd_policy/no_such_env_file_for_c99") != -1) return 1;
    if (pwd_policy_chk_pwd_is_over_min_size(NULL, 3) == PWD_POLICY_RESULT_PARAM_ILLEGAL) return 1;
    if (sizeof node.pwd != PWD_POLICY_HISTORY_TEXT_SIZE) return 1;
    puts("header_c99_test: ok");
    return 0;
}
