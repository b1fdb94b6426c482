// SPDX-License-Identifier: Apache-2.0
#include "log_capture.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "pwd_policy.h"

namespace pwd_policy_test {
namespace {

// Gathers lines sent to the library's log sink and to syslog into one in-memory vector, each
// tagged with its source, and answers queries over it. The C functions at the end stand in for the
// real sinks: they format the arguments and append a record under one mutex. The query functions
// copy the matching records under that mutex and search the copy after releasing it. The sink for
// the library's lines also runs an optional hook once the lock is free. Mutex, store and hook are
// function-local statics, built on first use, so a line logged during static initialisation finds
// them ready.
std::mutex &log_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<LogRecord> &log_store() {
    static std::vector<LogRecord> store;
    return store;
}

std::function<void(const LogRecord &)> &log_hook() {
    static std::function<void(const LogRecord &)> hook;
    return hook;
}

// One count per thread, so a sink call on one thread does not show as inside on another. It is a
// counter and not a flag because a hook may log through the library again: the inner call takes it
// from 1 to 2 and back to 1, still inside.
thread_local int sink_depth = 0;

// Copying is deleted because a copy would lower the count a second time without having raised it.
struct SinkScope {
    SinkScope() { ++sink_depth; }
    ~SinkScope() { --sink_depth; }
    SinkScope(const SinkScope &) = delete;
    SinkScope &operator=(const SinkScope &) = delete;
};

// Returns copies in the order of capture, so callers can go through them without holding the lock
// while other threads go on logging.
std::vector<LogRecord> records_from(LogSource source) {
    std::lock_guard<std::mutex> lock(log_mutex());
    std::vector<LogRecord> records;
    for (const LogRecord &record : log_store())
        if (record.source == source) records.push_back(record);
    return records;
}

std::vector<std::string> texts_at_level(LogSource source, int level) {
    std::vector<std::string> texts;
    for (const LogRecord &record : records_from(source)) {
        if (record.level == level) texts.push_back(record.text);
    }
    return texts;
}

// An empty needle is found in the first record, so the answer is then whether the source has a
// record at all.
bool contains(LogSource source, const std::string &needle) {
    for (const LogRecord &record : records_from(source)) {
        if (record.text.find(needle) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

bool inside_log_sink() {
    return sink_depth > 0;
}

// A sink call that has already taken its copy of the old hook may still run it after this returns.
void set_log_hook(std::function<void(const LogRecord &)> hook) {
    std::lock_guard<std::mutex> lock(log_mutex());
    log_hook() = std::move(hook);
}

void clear_logs() {
    std::lock_guard<std::mutex> lock(log_mutex());
    log_store().clear();
}

std::vector<LogRecord> logs() {
    return records_from(LogSource::kLibrary);
}

std::vector<std::string> debug_lines() {
    return texts_at_level(LogSource::kLibrary, 7);
}
std::vector<std::string> user_access_lines() {
    return texts_at_level(LogSource::kLibrary, 3);
}

// Looks at the kLibrary records alone; syslog lines are searched by syslog_contains.
bool any_log_contains(const std::string &needle) {
    return contains(LogSource::kLibrary, needle);
}

// Rebuilds the store from the other records, moved over in their old order. The lock is held
// throughout, so a line logged meanwhile is appended after the swap and not lost.
void clear_syslog() {
    std::lock_guard<std::mutex> lock(log_mutex());
    std::vector<LogRecord> &store = log_store();
    std::vector<LogRecord> kept;
    for (LogRecord &record : store)
        if (record.source != LogSource::kSyslog) kept.push_back(std::move(record));
    store = std::move(kept);
}

std::vector<SyslogLine> syslog_lines() {
    return records_from(LogSource::kSyslog);
}

std::vector<std::string> syslog_texts(int priority) {
    return texts_at_level(LogSource::kSyslog, priority);
}

bool syslog_contains(const std::string &needle) {
    return contains(LogSource::kSyslog, needle);
}

namespace {

__attribute__((format(printf, 2, 0))) void record_syslog(int priority, const char *format,
                                                         va_list args) {
    // A longer line is cut to 2047 characters and the terminator.
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    // A syslog priority packs two values: LOG_PRI takes the low three bits and LOG_FACMASK the
    // rest. LOG_AUTHPRIV | LOG_ERR is 80 + 3, stored as level 3 and facility 80.
    LogRecord record{LOG_PRI(priority), "", "", 0, text, priority & LOG_FACMASK,
                     LogSource::kSyslog};
    std::lock_guard<std::mutex> lock(log_mutex());
    log_store().push_back(std::move(record));
}

}  // namespace
}  // namespace pwd_policy_test

// The fortified syslog of glibc, which the PAM library's syslog calls become.
extern "C" __attribute__((format(printf, 3, 4))) void __syslog_chk(int priority, int flag,
                                                                   const char *format, ...);
extern "C" void __syslog_chk(int priority, int flag, const char *format, ...) {
    (void)flag;
    va_list args;
    va_start(args, format);
    pwd_policy_test::record_syslog(priority, format, args);
    va_end(args);
}

extern "C" __attribute__((format(printf, 2, 3))) void syslog(int priority, const char *format,
                                                             ...) {
    va_list args;
    va_start(args, format);
    pwd_policy_test::record_syslog(priority, format, args);
    va_end(args);
}

extern "C" __attribute__((format(printf, 2, 0))) void vsyslog(int priority, const char *format,
                                                              va_list args) {
    pwd_policy_test::record_syslog(priority, format, args);
}

// Interposes the library's default sink: the dynamic linker binds the
// library's calls to this definition in the executable.
extern "C" int printk_syslog_ext(int level, const char *module, const char *category, int kind,
                                 const char *fmt, ...) {
    // Declared first, so it is destroyed last: the strings, the record and the hook copy below are
    // allocated and freed while the depth is still raised.
    const pwd_policy_test::SinkScope in_sink;
    va_list args;
    va_start(args, fmt);
    // Formatting uses up a va_list, and the text is formatted twice: once to measure and once to
    // write.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A negative length, a formatting error, gives an empty text.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size passed counts the terminator, which lands on the string's own final null: for "abc"
    // the length is 3 and the size 4.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);

    // A std::string must not be built from a null pointer, so a null name is recorded as "(null)".
    // Facility and source keep their defaults, 0 and kLibrary.
    pwd_policy_test::LogRecord record{level, module != nullptr ? module : "(null)",
                                      category != nullptr ? category : "(null)", kind,
                                      std::move(text)};
    std::function<void(const pwd_policy_test::LogRecord &)> hook;
    {
        std::lock_guard<std::mutex> lock(pwd_policy_test::log_mutex());
        // Copied, not moved: the hook below is still to be given this record.
        pwd_policy_test::log_store().push_back(record);
        // Running a copy lets the hook call set_log_hook itself without destroying the function
        // being run.
        hook = pwd_policy_test::log_hook();
    }
    // Outside the lock: the hook may call back into the library.
    if (hook) hook(record);
    return 0;
}
