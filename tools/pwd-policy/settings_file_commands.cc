// SPDX-License-Identifier: Apache-2.0
// settings apply and settings save: the persistent policy file and the
// settings directory under /tmp, which a reboot may clear.
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "blocklist_commands.h"

#include "commands.h"
#include "policy_file.h"
#include "settings_setup.h"
#include "tool.h"

namespace pwd_policy::tool {
namespace {

// FILE, or the default file when no operand is given.
const std::string *policy_path(const char *command, const Arguments &args, std::string &path) {
    if (args.operands.size() > 1) {
        usage_error(command, "takes at most one FILE");
        return nullptr;
    }
    path = args.operands.empty() ? kDefaultPolicyFile : args.operands[0];
    if (path.empty()) {
        usage_error(command, "FILE is empty");
        return nullptr;
    }
    return &path;
}

bool remove_unlisted_settings(const char *command, const PolicyFile &policy,
                              const std::string &path) {
    for (const Setting &setting : kSettings) {
        const std::string_view name = setting.name;
        if (name == "running" || name == "printable" || !setting_present(setting)) continue;
        bool listed = false;
        for (const PolicyFile::Value &entry : policy.settings)
            listed = listed || entry.setting == &setting;
        if (listed) continue;
        if (::unlink(env_file_path(setting.file).c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "pwd-policy %s: cannot remove %s (not in %s): %s\n", command,
                         setting.name, path.c_str(), std::strerror(errno));
            return false;
        }
        std::printf("removed %s (not in %s): now unset\n", setting.name, path.c_str());
    }
    return true;
}

}  // namespace

int run_settings_apply(const Words &words) {
    constexpr const char *kCommand = "settings apply";
    warn_if_tmpdir_not_system(kCommand);
    const auto args = parse_arguments(kCommand, words, {});
    if (!args) return kExitUsage;
    std::string path;
    if (policy_path(kCommand, *args, path) == nullptr) return kExitUsage;

    // The whole file is checked before anything is written.
    PolicyFile policy;
    std::string error;
    if (!read_policy_file(path, policy, error)) return fail(kCommand, error, kExitUsage);
    const int init = initialise_settings(kCommand);
    if (init != kExitOk) return init;
    // Every value passed read_policy_file: a failure now is the system's,
    // and what was written before it is said.
    std::string written;
    for (const PolicyFile::Value &entry : policy.settings) {
        if (!write_setting(kCommand, *entry.setting, entry.value)) {
            std::fprintf(stderr, "pwd-policy %s: %s; the rest of %s was not written\n", kCommand,
                         written.empty() ? "no setting of the file was written"
                                         : ("written before the failure: " + written).c_str(),
                         path.c_str());
            return kExitRejected;
        }
        print_setting(*entry.setting);
        written += written.empty() ? entry.setting->name : std::string(" ") + entry.setting->name;
    }
    // The settings are exactly the file: one it no longer names reads as
    // unset. running and printable stay as 'settings init' keeps them.
    if (!remove_unlisted_settings(kCommand, policy, path)) return kExitRejected;
    // Read by passwd and login from the file itself: nothing to write. A list
    // that cannot be used is told now; those commands refuse until it can.
    if (!policy.blocklist.empty()) {
        std::printf(
            "blocklist = %s (for passwd, login and the PAM module: new passwords and "
            "every login)\n",
            policy.blocklist.c_str());
        std::string unusable;
        if (!open_trusted_blocklist(policy.blocklist, unusable))
            std::fprintf(stderr, "pwd-policy %s: warning: %s\n", kCommand, unusable.c_str());
    }
    if (policy.iterations)
        std::printf("iterations = %d (for passwd, login and the PAM module)\n", *policy.iterations);
    for (const std::string &line : policy.module_lines)
        std::printf("%s (for the PAM module)\n", line.c_str());
    std::printf("applied %s: %zu setting%s\n", path.c_str(), policy.settings.size(),
                policy.settings.size() == 1 ? "" : "s");
    return kExitOk;
}

int run_settings_save(const Words &words) {
    constexpr const char *kCommand = "settings save";
    warn_if_tmpdir_not_system(kCommand);
    const auto args = parse_arguments(kCommand, words, {});
    if (!args) return kExitUsage;
    std::string path;
    if (policy_path(kCommand, *args, path) == nullptr) return kExitUsage;
    std::string untrusted;
    if (!settings_are_trusted(untrusted))
        return fail(kCommand, "refusing the settings: " + untrusted + "; nothing was saved",
                    kExitUsage);
    // The lines for passwd and login stay as the replaced file has them; a
    // file that cannot be read is left alone rather than lose them.
    PolicyFile kept;
    std::string error;
    struct stat info {};
    if ((::lstat(path.c_str(), &info) == 0 || errno != ENOENT) &&
        !read_policy_file(path, kept, error))
        return fail(kCommand, error + "; nothing was saved", kExitUsage);
    if (!write_file_atomically(path, current_policy_text(kept), error))
        return fail(kCommand, error, kExitUsage);
    std::printf("saved the current settings to %s\n", path.c_str());
    return kExitOk;
}

}  // namespace pwd_policy::tool
