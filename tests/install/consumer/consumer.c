// SPDX-License-Identifier: Apache-2.0
/* A program built against an installed pwd_policy, once through pkg-config and
 * once through find_package(pwd_policy): the headers are found, the libraries
 * (pwd_policy and its blocklist) link and load, and their calls answer. */
#include <stdio.h>
#include <string.h>

#include <errno.h>

#include <pwd_policy.h>
#include <pwd_policy_blocklist.h>

int main(void) {
    char path[PWD_POLICY_PATH_SIZE + 64];
    if (pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, path) != path ||
        strstr(path, PWD_POLICY_ENV_STRONG) == NULL) {
        fputs("consumer: settings path wrong\n", stderr);
        return 1;
    }
    if (pwd_policy_chk_is_all_digital("2024", 4) != 1 ||
        pwd_policy_chk_is_all_digital("20x4", 4) != 0) {
        fputs("consumer: digit check wrong\n", stderr);
        return 1;
    }
    if (pwd_policy_chk_pwd_is_over_min_size("secret", 5) != PWD_POLICY_RESULT_PARAM_ILLEGAL) {
        fputs("consumer: length mismatch not refused\n", stderr);
        return 1;
    }
    {
        pwd_blocklist *list = NULL;
        if (pwd_blocklist_open("/nonexistent/known.pwbl", &list) != ENOENT || list != NULL ||
            pwd_blocklist_contains(NULL, "x", 1) != -1) {
            fputs("consumer: blocklist answers wrong\n", stderr);
            return 1;
        }
    }
    puts("consumer: ok");
    return 0;
}
