// SPDX-License-Identifier: Apache-2.0
// The writer of the env files: each value replaces its file whole, in a
// directory reached below the temporary directory without following a link
// that another user made.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "atomic_replace.h"
#include "dir_walk.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/env_file.h"
#include "settings/env_path.h"
#include "unique_fd.h"

namespace pwd_policy::detail {
namespace {

// The single write of the 21 bytes at the start of an open file, for a device
// or where no new file can be made: a short write is not reported. 0, or the
// errno of the write.
int write_in_place(int fd, const char *content) noexcept {
    if (::write(fd, content, kEnvContentSize) >= 0) return 0;
    const int error = errno;
    PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n", error);
    return error;
}

// A directory that does not let this writer make a file in it.
constexpr bool directory_refuses(int error) noexcept {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Writes content into a new file beside the setting and renames it over the
// setting. old is the file it replaces (nullptr when there is none, or it is
// a link that is not followed); setting_fd is that file open for writing, or
// -1. 0, or the errno of what failed.
int replace_setting(const EnvPath &path, const WalkedPath &setting, const struct stat *old,
                    int setting_fd, const char *content) noexcept {
    ReplaceOptions options;
    // Named for their writer, so that those of writers that are gone are
    // swept while others write.
    options.names = TempNames::kWriterId;
    options.sweep = true;
    // A new file starts private when it takes over another file's mode, else
    // as a setting is made: 0644 less the umask.
    options.create_mode = old != nullptr ? 0600 : 0644;
    options.old = old;
    options.owner = OwnerRule::kKeepIfAllowed;
    options.keep_mode_bits = 0777;
    const ReplaceResult result =
        replace_file_at(setting.dir.get(), setting.name, content, kEnvContentSize, options);
    if (result.ok()) return 0;
    if (result.step == ReplaceStep::kCreate) {
        if (setting_fd >= 0 && directory_refuses(result.error))
            return write_in_place(setting_fd, content);
        PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n", path.data(),
                         result.error);
        return result.error;
    }
    PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n", result.error);
    return result.error;
}

// The directory of the setting, reached from the temporary directory (which
// the caller chose) one component at a time; a setting name that does not
// start a new component is walked from the start of the whole path.
int walk_to_setting(const char *name, const EnvPath &path, WalkedPath &setting) noexcept {
    const std::string_view prefix = env_prefix();
    if (name[0] != '/' && !prefix.empty()) return walk_path(path.data(), true, setting);
    // The prefix is $TMPDIR or "/tmp", terminated as the environment holds it.
    const UniqueFd start(
        ::open(prefix.empty() ? "/" : prefix.data(), O_RDONLY | O_DIRECTORY | kBaseOpenFlags));
    if (!start.valid()) return errno;
    return walk_below(start.get(), name, true, setting);
}

// The whole write of one setting: 0, or the errno of what failed.
int set_env_info(const char *name, int value) noexcept {
    EnvPath path;
    if (!build_env_path(name, path)) {
        PWD_POLICY_DEBUG("%% Warning: failed to create the absolute path of env file (%s)\r\n",
                         name);
        return ENAMETOOLONG;
    }

    char content[kEnvContentSize] = {};
    std::snprintf(content, sizeof content - 1, "%d", value);

    WalkedPath setting;
    if (const int error = walk_to_setting(name, path, setting); error != 0) {
        PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n", path.data(),
                         error);
        return error;
    }
    // Opened first as the plain write did, without creating anything and
    // without blocking, so that a directory (EISDIR), a missing permission
    // (EACCES) or a fifo without a reader (ENXIO) gives the open warning at
    // once. A regular file is then replaced whole: a new file beside it, with
    // its mode and owners, renamed over it, so a reader in any process opens
    // the old value or the new one and never sees the head of one with the
    // tail of the other. Devices are written in place.
    if (setting.kind != LastKind::kExisting)
        return replace_setting(path, setting, nullptr, -1, content);
    const UniqueFd file(::openat(setting.dir.get(), setting.name,
                                 O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | kBaseOpenFlags));
    if (!file.valid()) {
        const int open_errno = errno;
        // Removed since it was looked at: made anew.
        if (open_errno == ENOENT) return replace_setting(path, setting, nullptr, -1, content);
        PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n", path.data(),
                         open_errno);
        return open_errno;
    }
    struct stat old {};
    if (::fstat(file.get(), &old) != 0) {
        const int error = errno;
        PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n", error);
        return error;
    }
    if (!S_ISREG(old.st_mode)) return write_in_place(file.get(), content);
    return replace_setting(path, setting, &old, file.get(), content);
}

}  // namespace
}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API void pwd_policy_set_env_info(const char *name, int value) {
    if (name == nullptr) return;
    // errno tells a caller why a write failed, and is left as it was after
    // one that succeeded.
    const int saved_errno = errno;
    const int error = pwd_policy::detail::set_env_info(name, value);
    errno = error != 0 ? error : saved_errno;
}
