// SPDX-License-Identifier: Apache-2.0
// settings init, show and set: the env files under $TMPDIR/libpub/pwd_policy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "errno_text.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "settings_setup.h"
#include "settings_table.h"
#include "tool.h"
#include "unique_fd.h"

namespace pwd_policy::tool {
namespace {

// The library builds every env file path in 128 bytes: prefix and the longest
// file name together may hold 127 characters.
constexpr size_t kLongestFileName = sizeof PWD_POLICY_ENV_PRINTABLE_CHARACTER - 1;
constexpr size_t kMaxPrefix = PWD_POLICY_PATH_SIZE - 1 - kLongestFileName;

using Fd = pwd_policy::detail::UniqueFd;

std::string errno_text(int error = errno) {
    return pwd_policy::detail::ErrnoText(error).c_str();
}

// The refusal of the trust rule for what fd holds at path: "" when it passes.
std::string untrusted_level(int fd, const std::string &path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return "cannot examine " + path + ": " + errno_text();
    return pwd_policy::store::untrusted_reason(path, info, true);
}

// Opens one directory level below parent without following a link, and
// refuses one that others could change. With create, a missing level is made
// (mode 0755 whatever the umask); without, a missing one sets missing.
int open_settings_level(int parent, const char *name, const std::string &path, bool create,
                        std::string &error, bool &missing) {
    missing = false;
    const bool created = create && ::mkdirat(parent, name, 0755) == 0;
    if (create && !created && errno != EEXIST) {
        error = "cannot create " + path + ": " + errno_text();
        return -1;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int open_errno = errno;
        struct stat info {};
        if (open_errno == ENOENT && !create) {
            missing = true;
        } else if ((open_errno == ENOTDIR || open_errno == ELOOP) &&
                   ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            error = pwd_policy::store::untrusted_reason(path, info, true);
        } else {
            error = "cannot open " + path + ": " + errno_text(open_errno);
        }
        return -1;
    }
    if (created) ::fchmod(fd, 0755);
    error = untrusted_level(fd, path);
    if (error.empty()) return fd;
    Fd(fd).reset();
    return -1;
}

std::string errno_detail(int error) {
    return std::string(errno_text(error)) + " (errno " + std::to_string(error) + ")";
}

std::string file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a fifo";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Why a setting did not take, found the way the library writes: the
// directory, the file (where a link leads), its permissions, a file too
// long for the library to read, or the write's own error (write_errno, the
// errno the library left; 0 for none). Each names the path and the error.
std::string why_not_written(const char *file, int value, int write_errno) {
    const std::string dir = env_file_path(PWD_POLICY_ENV_DIR);
    const std::string path = env_file_path(file);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return "the settings directory " + dir + " is missing (run 'pwd-policy settings init')";
        return "cannot reach the settings directory " + dir + ": " + errno_detail(errno);
    }
    if (!S_ISDIR(info.st_mode)) return dir + " is not a directory";
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error != ENOENT) return "cannot reach " + path + ": " + errno_detail(error);
        if (::access(dir.c_str(), W_OK | X_OK) != 0)
            return "cannot create " + path + " in " + dir + ": " + errno_detail(errno);
        if (write_errno != 0) return "cannot create " + path + ": " + errno_detail(write_errno);
        return "cannot create " + path;
    }
    if (!S_ISREG(info.st_mode)) {
        const Fd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        const std::string opened =
            fd.get() < 0 ? "cannot open it for writing: " + errno_detail(errno)
                         : "the value went to it in place, and nothing is read back from it";
        return path + " is not a regular file but " + file_kind(info.st_mode) + "; " + opened +
               " (remove it and set again)";
    }
    if (info.st_size > 21)
        return path + " holds " + std::to_string(info.st_size) +
               " bytes, more than the 21 a setting may hold (remove it and set again)";
    {
        const Fd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) return "cannot write " + path + ": " + errno_detail(errno);
    }
    if (::access(path.c_str(), R_OK) != 0)
        return "cannot read " + path + " back: " + errno_detail(errno);
    // The file is usable: what failed is the write itself (a full disk).
    if (write_errno != 0)
        return "cannot write " + path + ": " + errno_detail(write_errno) + "; it still reads as " +
               std::to_string(pwd_policy_get_env_info(file));
    return path + " reads back as " + std::to_string(pwd_policy_get_env_info(file)) + ", not " +
           std::to_string(value) + " (another writer may have changed it)";
}

// Processes of other users read a setting that they cannot open as unset, so
// a policy could silently not apply to them.
void warn_unless_readable_by_others(const char *command, const char *file) {
    const std::string path = env_file_path(file);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IROTH) != 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::fprintf(stderr,
                 "pwd-policy %s: warning: %s (mode %s) is not readable by other users; their "
                 "processes read this setting as unset (run 'chmod a+r %s' to share it)\n",
                 command, path.c_str(), mode, path.c_str());
}

// A written value is there when the library reads it back. -1 is also what a
// failed read gives, so for -1 the file itself must be usable.
bool took(const char *file, int value) {
    if (pwd_policy_get_env_info(file) != value) return false;
    if (value != -1) return true;
    struct stat info {};
    const std::string path = env_file_path(file);
    return ::stat(path.c_str(), &info) == 0 && info.st_size <= 21 &&
           ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

// The settings directory and its parent libpub, as 'settings init' leaves
// them. false, with the refusal naming which one and why, when either could
// have been changed by another user. Levels not there yet pass: writing then
// says what is missing.
bool settings_are_trusted(std::string &error) {
    const std::string prefix = env_file_path(nullptr);
    const Fd base(
        ::open(prefix.empty() ? "/" : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.get() < 0) return true;
    bool missing = false;
    const Fd libpub(
        open_settings_level(base.get(), "libpub", prefix + "/libpub", false, error, missing));
    if (libpub.get() < 0) return missing;
    const Fd settings(open_settings_level(libpub.get(), "pwd_policy", prefix + PWD_POLICY_ENV_DIR,
                                          false, error, missing));
    return settings.get() >= 0 || missing;
}

bool setting_present(const NamedSetting &setting) {
    struct stat info {};
    return ::stat(env_file_path(setting.file).c_str(), &info) == 0;
}

void print_setting(const NamedSetting &setting) {
    std::printf("%s = %d%s\n", setting.name, setting.getter(),
                setting_present(setting) ? "" : " (unset)");
}

void warn_if_tmpdir_not_system(const char *command) {
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || std::strcmp(tmpdir, "/tmp") == 0) return;
    std::fprintf(stderr,
                 "pwd-policy %s: warning: TMPDIR is set to '%s': set-user-ID programs (passwd, "
                 "su) and the PAM module in them read /tmp/libpub/pwd_policy, not these settings "
                 "(unset TMPDIR to configure the system's policy)\n",
                 command, tmpdir);
}

bool write_setting(const char *command, const NamedSetting &setting, int value) {
    // The library leaves the cause of a failed write in errno.
    errno = 0;
    pwd_policy_set_env_info(setting.file, value);
    const int write_errno = errno;
    if (!took(setting.file, value)) {
        fail(command,
             std::string(setting.name) +
                 " not set: " + why_not_written(setting.file, value, write_errno),
             kExitRejected);
        return false;
    }
    warn_unless_readable_by_others(command, setting.file);
    // The file holds the value, but every reader goes through the getter:
    // a value it maps to something else would silently not be the policy.
    const int reads_as = setting.getter();
    if (reads_as != value) {
        std::fprintf(stderr,
                     "pwd-policy %s: warning: %s was written as %d, but the library reads it as "
                     "%d; %s\n",
                     command, setting.name, value, reads_as, values_taken(setting).c_str());
        print_setting(setting);
        return false;
    }
    return true;
}

int initialise_settings(const char *command) {
    const std::string prefix = env_file_path(nullptr);
    if (prefix.size() > kMaxPrefix)
        return fail(command,
                    "the settings prefix '" + prefix + "' is " + std::to_string(prefix.size()) +
                        " characters long; the library's paths allow at most " +
                        std::to_string(kMaxPrefix),
                    kExitUsage);
    const std::string root = prefix.empty() ? "/" : prefix;
    const Fd base(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.get() < 0)
        return fail(command, "cannot open " + root + ": " + errno_text(), kExitUsage);

    std::string error;
    bool missing = false;
    const Fd libpub(
        open_settings_level(base.get(), "libpub", prefix + "/libpub", true, error, missing));
    if (libpub.get() < 0) return fail(command, error, kExitUsage);
    const std::string dir = prefix + PWD_POLICY_ENV_DIR;
    const Fd settings(open_settings_level(libpub.get(), "pwd_policy", dir, true, error, missing));
    if (settings.get() < 0) return fail(command, error, kExitUsage);

    errno = 0;
    pwd_policy_set_env_info(PWD_POLICY_ENV_RUNNING, 1);
    const int write_errno = errno;
    if (!took(PWD_POLICY_ENV_RUNNING, 1))
        return fail(command, why_not_written(PWD_POLICY_ENV_RUNNING, 1, write_errno),
                    kExitRejected);
    warn_unless_readable_by_others(command, PWD_POLICY_ENV_RUNNING);
    std::printf("settings directory %s ready; running = 1\n", dir.c_str());

    // Unset, the strength check counts no symbols, and its text then names
    // symbols as a type that does not count.
    const NamedSetting *printable = find_setting("printable");
    if (printable != nullptr && !setting_present(*printable)) {
        if (!write_setting(command, *printable, 1)) return kExitRejected;
        std::printf("printable was unset; set to 1 (symbols count as a character class)\n");
    }
    return kExitOk;
}

int run_settings_init(const Words &words) {
    constexpr const char *kCommand = "settings init";
    warn_if_tmpdir_not_system(kCommand);
    const auto args = parse_arguments(kCommand, words, {});
    if (!args) return kExitUsage;
    if (!args->operands.empty()) return usage_error(kCommand, "takes no operands");
    return initialise_settings(kCommand);
}

int run_settings_show(const Words &words) {
    constexpr const char *kCommand = "settings show";
    warn_if_tmpdir_not_system(kCommand);
    const auto args = parse_arguments(kCommand, words, {});
    if (!args) return kExitUsage;
    if (!args->operands.empty()) return usage_error(kCommand, "takes no operands");
    std::string untrusted;
    const bool trusted = settings_are_trusted(untrusted);
    for (const NamedSetting &setting : kNamedSettings) print_setting(setting);
    std::printf("policy-configured = %s\n", pwd_policy_is_config_policy() == 1 ? "yes" : "no");
    if (trusted) return kExitOk;
    // The values are what the library reads, but another user could have
    // put them there: they are no policy to rely on.
    std::fflush(stdout);
    return fail(kCommand, "these values are untrusted: " + untrusted, kExitRejected);
}

int run_settings_set(const Words &words) {
    constexpr const char *kCommand = "settings set";
    warn_if_tmpdir_not_system(kCommand);
    const auto args = parse_arguments(kCommand, words, {});
    if (!args) return kExitUsage;
    if (args->operands.size() != 2) return usage_error(kCommand, "needs NAME and VALUE");
    const NamedSetting *setting = find_setting(args->operands[0]);
    if (setting == nullptr)
        return usage_error(kCommand, "unknown setting '" + args->operands[0] +
                                         "'; NAME is one of: " + setting_names());
    const auto value = parse_int32(args->operands[1]);
    if (!value)
        return usage_error(kCommand, "VALUE must be a signed 32-bit decimal number, not '" +
                                         args->operands[1] + "'");
    std::string untrusted;
    if (!settings_are_trusted(untrusted))
        return fail(kCommand, "refusing the settings: " + untrusted + "; nothing was written",
                    kExitUsage);

    if (!write_setting(kCommand, *setting, *value)) return kExitRejected;
    print_setting(*setting);
    return kExitOk;
}

}  // namespace pwd_policy::tool
