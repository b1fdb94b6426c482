/* A short walk through the library: settings in a fresh temporary directory,
 * read back through the getters, and the size check on a few passwords. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "pwd_policy.h"

/* Calls the getters and the size check before and after two settings are written, under a TMPDIR
   of its own, so the output shows both states. */
static void show_size_check(const char *password) {
    int result = pwd_policy_chk_pwd_is_over_min_size(password, (int)strlen(password));
    printf("  size check of a %zu-character password: result %d\n", strlen(password), result);
}

int main(void) {
    /* An array, not a pointer to a literal: mkdtemp writes the final name over the X's. */
    char dir[] = "/tmp/pwd-policy-demo-XXXXXX";
    char env_dir[256];
    if (mkdtemp(dir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    setenv("TMPDIR", dir, 1);
    snprintf(env_dir, sizeof env_dir, "%s/libpub", dir);
    mkdir(env_dir, 0755);
    /* The format adds no slash, so the constant has to begin with one. */
    snprintf(env_dir, sizeof env_dir, "%s%s", dir, PWD_POLICY_ENV_DIR);
    if (mkdir(env_dir, 0755) != 0) {
        perror("mkdir");
        return 1;
    }
    printf("settings directory: %s\n", env_dir);

    printf("no settings yet: min-size %d, policy configured %d\n", pwd_policy_get_pwd_min_size(),
           pwd_policy_is_config_policy());
    show_size_check("abc1234");
    show_size_check("abcd1234");

    pwd_policy_set_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    pwd_policy_set_env_info(PWD_POLICY_ENV_STRONG, 1);
    printf("after writing min-size 10 and strong 1: min-size %d, strong %d, configured %d\n",
           pwd_policy_get_pwd_min_size(), pwd_policy_get_strong_enable_flag(),
           pwd_policy_is_config_policy());
    /* With the minimum now 10, this password is two characters short and the next, at exactly 10,
       sits on the limit. */
    show_size_check("abcd1234");
    show_size_check("abcd1234XY");
    return 0;
}
