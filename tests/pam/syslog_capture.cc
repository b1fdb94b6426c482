// SPDX-License-Identifier: Apache-2.0
// The PAM library logs through syslog (the fortified __syslog_chk in a
// distribution's build); the test program's definitions come first in the
// process's symbol lookup and take those calls.
#include "syslog_capture.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace pwd_policy::pam_test {
namespace {

// Replaces the process's syslog functions with ones that keep each line in memory for tests to
// read. The three C entry points hand their arguments to record(), which formats the text and
// appends it to one shared vector, and the query functions work on copies of that vector. One
// mutex guards it, and both are created on first use, so a line logged during static
// initialization finds them ready.
std::mutex &syslog_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<SyslogLine> &syslog_store() {
    static std::vector<SyslogLine> store;
    return store;
}

__attribute__((format(printf, 2, 0))) void record(int priority, const char *format, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> lock(syslog_mutex());
    // One syslog argument carries both values: LOG_AUTHPRIV | LOG_ERR is 83, which splits into
    // priority 3 and facility 80. Text beyond 2047 characters is cut off.
    syslog_store().push_back({LOG_PRI(priority), text, priority & LOG_FACMASK});
}

}  // namespace

void clear_syslog() {
    std::lock_guard<std::mutex> lock(syslog_mutex());
    syslog_store().clear();
}

// The copy is made under the lock, so callers can walk it while other threads log. syslog_texts()
// and syslog_contains() must not hold the mutex when they call this, since it is not recursive.
std::vector<SyslogLine> syslog_lines() {
    std::lock_guard<std::mutex> lock(syslog_mutex());
    return syslog_store();
}

std::vector<std::string> syslog_texts(int priority) {
    std::vector<std::string> texts;
    for (const SyslogLine &line : syslog_lines())
        if (line.priority == priority) texts.push_back(line.text);
    return texts;
}

bool syslog_contains(const std::string &needle) {
    for (const SyslogLine &line : syslog_lines())
        if (line.text.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace pwd_policy::pam_test

// The fortified syslog of glibc, which the module's syslog calls become.
extern "C" __attribute__((format(printf, 3, 4))) void __syslog_chk(int priority, int flag,
                                                                   const char *format, ...);
extern "C" void __syslog_chk(int priority, int flag, const char *format, ...) {
    (void)flag;
    va_list args;
    va_start(args, format);
    pwd_policy::pam_test::record(priority, format, args);
    va_end(args);
}

extern "C" __attribute__((format(printf, 2, 3))) void syslog(int priority, const char *format,
                                                             ...) {
    va_list args;
    va_start(args, format);
    pwd_policy::pam_test::record(priority, format, args);
    va_end(args);
}

// The argument list belongs to the caller, who also ends it, so there is no va_end() here.
extern "C" __attribute__((format(printf, 2, 0))) void vsyslog(int priority, const char *format,
                                                              va_list args) {
    pwd_policy::pam_test::record(priority, format, args);
}
