// SPDX-License-Identifier: Apache-2.0
#include "module_log.h"

#include <security/pam_ext.h>
#include <syslog.h>

#include <cstdarg>

#include "module_options.h"

namespace pwd_policy::pam {

// Forwards a printf-style line to pam_vsyslog at LOG_DEBUG; without options.debug it returns
// before va_start, so nothing is formatted.
void debug_log(pam_handle_t *pamh, const ModuleOptions &options, const char *format, ...) {
    if (!options.debug) return;
    va_list args;
    va_start(args, format);
    pam_vsyslog(pamh, LOG_DEBUG, format, args);
    va_end(args);
}

}  // namespace pwd_policy::pam
