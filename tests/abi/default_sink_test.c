// SPDX-License-Identifier: Apache-2.0
/* A host without its own printk_syslog_ext gets the library's default. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "pwd_policy.h"

int main(void) {
    Dl_info where;
    void *sink = dlsym(RTLD_DEFAULT, "printk_syslog_ext");
    if (sink == NULL || dladdr(sink, &where) == 0 || where.dli_fname == NULL) {
        fprintf(stderr, "printk_syslog_ext is not resolved\n");
        return 1;
    }
    if (strstr(where.dli_fname, "libpwd_policy.so") == NULL) {
        fprintf(stderr, "printk_syslog_ext comes from %s, not the library\n", where.dli_fname);
        return 1;
    }
    /* The default must accept a line without crashing. */
    if (printk_syslog_ext(7, "UNKNOW_MODULE", "DEBUG", 2, "default sink check %d\n", 1) != 0)
        return 1;
    puts("default_sink_test: ok");
    return 0;
}
