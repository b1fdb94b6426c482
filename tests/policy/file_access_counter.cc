// SPDX-License-Identifier: Apache-2.0
// The test program's own open() and secure_getenv(), which the shared
// library's calls reach before the C library's: each call is counted (with
// its path or name) while counting is on, then passed on to the C library's
// function. The library builds every settings path from secure_getenv
// ("TMPDIR") and opens it with open().
#undef _FORTIFY_SOURCE  // this file defines open() itself

#include "file_access_counter.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <mutex>

namespace pwd_policy_test {
namespace {

std::mutex &counter_mutex() {
    static std::mutex mutex;
    return mutex;
}

bool &counting() {
    static bool on = false;
    return on;
}

std::vector<std::string> &seen() {
    static std::vector<std::string> names;
    return names;
}

void note(const char *what, const char *name) {
    const std::lock_guard<std::mutex> lock(counter_mutex());
    if (counting()) seen().push_back(std::string(what) + " " + (name != nullptr ? name : "(null)"));
}

template <class Function>
Function next_definition(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

FileAccessCount::FileAccessCount() {
    const std::lock_guard<std::mutex> lock(counter_mutex());
    seen().clear();
    counting() = true;
}

FileAccessCount::~FileAccessCount() {
    const std::lock_guard<std::mutex> lock(counter_mutex());
    counting() = false;
}

std::vector<std::string> FileAccessCount::accesses() const {
    const std::lock_guard<std::mutex> lock(counter_mutex());
    return seen();
}

}  // namespace pwd_policy_test

extern "C" int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, unsigned int));
        va_end(args);
    }
    pwd_policy_test::note("open", path);
    using Open = int (*)(const char *, int, ...);
    static const Open next = pwd_policy_test::next_definition<Open>("open");
    return next(path, flags, mode);
}

extern "C" char *secure_getenv(const char *name) noexcept {
    pwd_policy_test::note("secure_getenv", name);
    using SecureGetenv = char *(*)(const char *);
    static const SecureGetenv next =
        pwd_policy_test::next_definition<SecureGetenv>("secure_getenv");
    return next(name);
}
