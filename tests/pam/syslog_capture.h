// SPDX-License-Identifier: Apache-2.0
// The test program's own syslog: it records every line the PAM library's
// pam_syslog sends for the module, so that tests see the module's log.
#ifndef PAM_PWD_POLICY_TESTS_SYSLOG_CAPTURE_H
#define PAM_PWD_POLICY_TESTS_SYSLOG_CAPTURE_H

#include <string>
#include <vector>

namespace pwd_policy::pam_test {

struct SyslogLine {
    int priority;  // without the facility
    std::string text;
    int facility;  // LOG_AUTHPRIV, LOG_USER, ... (0: none given)
};

void clear_syslog();
std::vector<SyslogLine> syslog_lines();
// Texts of the lines at one priority (LOG_DEBUG, LOG_ERR, ...).
std::vector<std::string> syslog_texts(int priority);
// True when any line contains needle. Callers pass secrets here and must not
// print them on failure.
bool syslog_contains(const std::string &needle);

}  // namespace pwd_policy::pam_test

#endif
