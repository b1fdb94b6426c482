// SPDX-License-Identifier: Apache-2.0
// The log sink for hosts without the device platform: each line goes to the
// system log with the caller's level as its severity. It keeps default
// visibility and the library binds no call to it locally, so a host process
// that defines printk_syslog_ext itself receives every call instead.
#include <syslog.h>

#include <cstdarg>
#include <cstdio>

#include "pwd_policy.h"

extern "C" PWD_POLICY_API int printk_syslog_ext(int level, const char *module, const char *category,
                                                int kind, const char *fmt, ...) {
    (void)kind;
    char line[1024];
    va_list args;
    va_start(args, fmt);
    const int length = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (length < 0) return -1;
    ::syslog(LOG_USER | (level & LOG_PRIMASK), "%s %s: %s", module != nullptr ? module : "",
             category != nullptr ? category : "", line);
    return 0;
}
