// The user-access log line of a rejected password.
#include "messages/result_texts.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

// The format comes only from the constant table, whose every conversion is
// checked at compile time to be the minimum size's "%d".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
extern "C" PWD_POLICY_API void pwd_policy_print_result_info(int result) {
    using namespace pwd_policy::detail;
    PWD_POLICY_DEBUG("PWD_POLICY: pwd print result info para result(%d)!\r\n", result);
    const char *line = text_of(kUserAccessLines, result);
    if (line == nullptr) return;
    const int min_size = shows_min_size(line) ? get_setting(Setting::kMinSize) : 0;
    // Sent whatever the debug switch holds.
    (void)printk_syslog_ext(kUserAccessLevel, kUserAccessModule, kUserAccessCategory,
                            kUserAccessKind, line, min_size);
}
#pragma GCC diagnostic pop
