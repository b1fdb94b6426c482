// SPDX-License-Identifier: Apache-2.0
#include "log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "pwd_policy.h"

namespace pwd_policy_test {
namespace {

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

thread_local int sink_depth = 0;

struct SinkScope {
    SinkScope() { ++sink_depth; }
    ~SinkScope() { --sink_depth; }
    SinkScope(const SinkScope &) = delete;
    SinkScope &operator=(const SinkScope &) = delete;
};

std::vector<std::string> texts_at_level(int level) {
    std::vector<std::string> texts;
    for (const LogRecord &record : logs()) {
        if (record.level == level) texts.push_back(record.text);
    }
    return texts;
}

}  // namespace

bool inside_log_sink() {
    return sink_depth > 0;
}

void set_log_hook(std::function<void(const LogRecord &)> hook) {
    std::lock_guard<std::mutex> lock(log_mutex());
    log_hook() = std::move(hook);
}

void clear_logs() {
    std::lock_guard<std::mutex> lock(log_mutex());
    log_store().clear();
}

std::vector<LogRecord> logs() {
    std::lock_guard<std::mutex> lock(log_mutex());
    return log_store();
}

std::vector<std::string> debug_lines() {
    return texts_at_level(7);
}
std::vector<std::string> user_access_lines() {
    return texts_at_level(3);
}

bool any_log_contains(const std::string &needle) {
    for (const LogRecord &record : logs()) {
        if (record.text.find(needle) != std::string::npos) return true;
    }
    return false;
}

}  // namespace pwd_policy_test

// Interposes the library's default sink: the dynamic linker binds the
// library's calls to this definition in the executable.
extern "C" int printk_syslog_ext(int level, const char *module, const char *category, int kind,
                                 const char *fmt, ...) {
    const pwd_policy_test::SinkScope in_sink;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);

    pwd_policy_test::LogRecord record{level, module != nullptr ? module : "(null)",
                                      category != nullptr ? category : "(null)", kind,
                                      std::move(text)};
    std::function<void(const pwd_policy_test::LogRecord &)> hook;
    {
        std::lock_guard<std::mutex> lock(pwd_policy_test::log_mutex());
        pwd_policy_test::log_store().push_back(record);
        hook = pwd_policy_test::log_hook();
    }
    // Outside the lock: the hook may call back into the library.
    if (hook) hook(record);
    return 0;
}
