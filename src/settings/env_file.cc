#include "settings/env_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/env_path.h"
#include "settings/unique_fd.h"

namespace pwd_policy::detail {
namespace {

// Files of this size or more are refused whatever they hold.
constexpr off_t kRefusedFileSize = kEnvContentSize + 1;

// Reads of a file that a writer keeps changing before its content is taken
// as unusable.
constexpr int kMaxRereads = 16;

// strtol rules over the bytes read: white space, a sign, digits. A number that
// does not fit 32 bits makes the file unusable rather than truncated.
int parse_env_number(const char *text) noexcept {
    const int saved_errno = errno;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    const bool overflow = errno == ERANGE;
    errno = saved_errno;
    if (end == text) return 0;
    if (overflow || value < INT_MIN || value > INT_MAX) return -1;
    return static_cast<int>(value);
}

}  // namespace

int read_env_raw(const char *name) noexcept {
    if (name == nullptr) return -1;
    EnvPath path;
    if (!build_env_path(name, path)) return -1;

    UniqueFd fd(::open(path.data(), O_RDONLY | kBaseOpenFlags));
    if (!fd.valid()) return -1;

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || info.st_size >= kRefusedFileSize || info.st_size < 0)
        return -1;

    // A writer's 21 bytes land in the page cache with a plain copy while this
    // read copies them out, and nothing orders the two: one read can see the
    // head of the new value with the tail of the old one. A write is over in
    // far less time than a read call takes, so two reads in a row that agree
    // are taken as settled; a file that does not settle counts as unusable.
    // One spare byte keeps the text terminated whatever the file holds.
    const size_t size = static_cast<size_t>(info.st_size);
    char content[kEnvContentSize + 1] = {};
    ssize_t got = ::pread(fd.get(), content, size, 0);
    for (int attempt = 0; got >= 0 && attempt < kMaxRereads; ++attempt) {
        char again[kEnvContentSize + 1] = {};
        const ssize_t again_got = ::pread(fd.get(), again, size, 0);
        if (again_got == got && std::memcmp(again, content, sizeof content) == 0)
            return parse_env_number(content);
        got = again_got;
        std::memcpy(content, again, sizeof content);
    }
    return -1;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_get_env_info(const char *name) {
    return pwd_policy::detail::read_env_raw(name);
}

extern "C" PWD_POLICY_API void pwd_policy_set_env_info(const char *name, int value) {
    using namespace pwd_policy::detail;
    if (name == nullptr) return;

    EnvPath path;
    if (!build_env_path(name, path)) {
        PWD_POLICY_DEBUG("%% Warning: failed to create the absolute path of env file (%s)\r\n",
                         name);
        return;
    }

    char content[kEnvContentSize] = {};
    std::snprintf(content, sizeof content - 1, "%d", value);

    // Not truncated: readers rely on the one write of 21 bytes at offset 0
    // replacing the value in a file that keeps its size. The policy files
    // must not be writable by other users, hence 0644.
    UniqueFd fd(::open(path.data(), O_WRONLY | O_CREAT | kBaseOpenFlags, 0644));
    if (!fd.valid()) {
        const int open_errno = errno;
        PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n", path.data(),
                         open_errno);
        return;
    }
    if (::write(fd.get(), content, sizeof content) < 0) {
        const int write_errno = errno;
        PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n",
                         write_errno);
    }
}
