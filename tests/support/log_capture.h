// SPDX-License-Identifier: Apache-2.0
// The test program's own printk_syslog_ext: it records every call the library
// makes, in order, with the formatted text.
#ifndef PWD_POLICY_TESTS_LOG_CAPTURE_H
#define PWD_POLICY_TESTS_LOG_CAPTURE_H

#include <functional>
#include <string>
#include <vector>

namespace pwd_policy_test {

struct LogRecord {
    int level;
    std::string module;
    std::string category;
    int kind;
    std::string text;
};

void clear_logs();
std::vector<LogRecord> logs();
// Texts of the level-7 diagnostics, in order.
std::vector<std::string> debug_lines();
// Texts of the level-3 user-access lines, in order.
std::vector<std::string> user_access_lines();
// True when any captured line contains needle. Callers pass secrets here and
// must not print them on failure.
bool any_log_contains(const std::string &needle);

// True while the current thread is inside the capture's printk_syslog_ext,
// whose own allocations are the test program's, not the library's.
bool inside_log_sink();

// Runs after each captured call (for example to switch a setting between two
// lines of one library call); an empty function removes it.
void set_log_hook(std::function<void(const LogRecord &)> hook);

}  // namespace pwd_policy_test

#endif
