// SPDX-License-Identifier: Apache-2.0
/* Loads MODULE as a PAM library would (dlopen, every symbol bound at once)
 * and prints what its function returns, which comes from the library that
 * the module's RUNPATH led to. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: rp_loader MODULE\n", stderr);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "rp_loader: %s\n", dlerror());
        return 1;
    }
    int (*answer)(void) = (int (*)(void))dlsym(module, "rp_module_answer");
    if (answer == NULL) {
        fputs("rp_loader: no rp_module_answer in the module\n", stderr);
        return 1;
    }
    printf("%d\n", answer());
    return 0;
}
