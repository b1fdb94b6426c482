// SPDX-License-Identifier: Apache-2.0
// The test program's own log: one capture of every line, in order, with the
// formatted text. It takes the library's calls of printk_syslog_ext, and the
// system log's syslog and vsyslog (and the fortified __syslog_chk), through
// which the PAM library's pam_syslog sends the module's lines. The test
// program's definitions come first in the process's symbol lookup.
#ifndef PWD_POLICY_TESTS_LOG_CAPTURE_H
#define PWD_POLICY_TESTS_LOG_CAPTURE_H

#include <functional>
#include <string>
#include <vector>

namespace pwd_policy_test {

// Who sent a line: the library's sink, or a caller of syslog.
enum class LogSource { kLibrary, kSyslog };

struct LogRecord {
    int level;  // the library's level; a syslog line's priority without the facility
    std::string module;
    std::string category;
    int kind;
    std::string text;
    int facility = 0;  // a syslog line's LOG_AUTHPRIV, LOG_USER, ... (0: none given)
    LogSource source = LogSource::kLibrary;
};

// Every line of both sources is removed.
void clear_logs();
// The library's lines.
std::vector<LogRecord> logs();
// Texts of the level-7 diagnostics, in order.
std::vector<std::string> debug_lines();
// Texts of the level-3 user-access lines, in order.
std::vector<std::string> user_access_lines();
// True when any captured line contains needle. Callers pass secrets here and
// must not print them on failure.
bool any_log_contains(const std::string &needle);

// The syslog lines alone: clear_syslog removes only them.
using SyslogLine = LogRecord;
void clear_syslog();
std::vector<SyslogLine> syslog_lines();
// Texts of the syslog lines at one priority (LOG_DEBUG, LOG_ERR, ...).
std::vector<std::string> syslog_texts(int priority);
// True when any syslog line contains needle. Callers pass secrets here and
// must not print them on failure.
bool syslog_contains(const std::string &needle);

// True while the current thread is inside the capture's printk_syslog_ext,
// whose own allocations are the test program's, not the library's.
bool inside_log_sink();

// Runs after each captured call (for example to switch a setting between two
// lines of one library call); an empty function removes it.
void set_log_hook(std::function<void(const LogRecord &)> hook);

}  // namespace pwd_policy_test

#endif
