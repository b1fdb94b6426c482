// SPDX-License-Identifier: Apache-2.0
/* Loads an installed PAM module as the PAM library does (dlopen, every
 * symbol bound at once) and prints the file of the pwd_policy library that
 * came with it, so that the install test can tell which copy was taken. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: load_module MODULE\n", stderr);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "load_module: %s\n", dlerror());
        return 1;
    }
    if (dlsym(module, "pam_sm_chauthtok") == NULL || dlsym(module, "pam_sm_authenticate") == NULL) {
        fputs("load_module: the module lacks pam_sm_chauthtok or pam_sm_authenticate\n", stderr);
        return 1;
    }
    void *library = dlopen("libpwd_policy.so.1", RTLD_NOW | RTLD_NOLOAD);
    void *function = library != NULL ? dlsym(library, "pwd_policy_chk_is_all_digital") : NULL;
    Dl_info info;
    if (function == NULL || dladdr(function, &info) == 0 || info.dli_fname == NULL) {
        fputs("load_module: libpwd_policy.so.1 did not come with the module\n", stderr);
        return 1;
    }
    printf("%s\n", info.dli_fname);
    return 0;
}
