// SPDX-License-Identifier: Apache-2.0
#include "policy_guard.h"

#include <security/pam_ext.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "module_messages.h"
#include "module_options.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"

namespace pwd_policy::pam {
namespace {

// The library's path of a settings file (nullptr: its prefix alone). Its
// buffer takes no size: room for the prefix (TMPDIR unless unset or the
// process is privileged, else /tmp), the name and the terminator.
std::string settings_path(const char *file) {
    const char *tmpdir = ::secure_getenv("TMPDIR");
    const size_t prefix = std::strlen(tmpdir != nullptr ? tmpdir : "/tmp");
    std::string path(prefix + (file != nullptr ? std::strlen(file) : 0) + 1, '\0');
    pwd_policy_make_vsd_tmp_path(file, path.data());
    path.resize(std::strlen(path.c_str()));
    return path;
}

// The directory at path against the store's trust rule, which is also the
// rule of 'settings init'; a symbolic link is no directory of ours.
std::string directory_fault(const std::string &path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? path + " is missing"
                               : "cannot examine " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return path + " is not a directory";
    return pwd_policy::store::untrusted_reason(path, info, true);
}

}  // namespace

std::string policy_fault() {
    const std::string prefix = settings_path(nullptr);
    for (const std::string &dir : {prefix + "/libpub", settings_path(PWD_POLICY_ENV_DIR)}) {
        const std::string fault = directory_fault(dir);
        if (!fault.empty())
            return "the settings directory is not usable: " + fault +
                   " (run 'pwd-policy settings apply' as root)";
    }
    if (pwd_policy_is_config_policy() != 1)
        return "no password policy is configured in " + settings_path(PWD_POLICY_ENV_DIR) +
               " (run 'pwd-policy settings apply' as root)";
    return "";
}

bool policy_allows_change(pam_handle_t *pamh, int flags, const ModuleOptions &options,
                          const char *user, bool quiet) {
    if (!options.require_policy) {
        if (!quiet && pwd_policy_is_config_policy() != 1)
            pam_syslog(pamh, LOG_WARNING,
                       "password change for %s: no password policy is configured; only the "
                       "size warning applies (run 'pwd-policy settings apply' as root)",
                       user);
        return true;
    }
    const std::string fault = policy_fault();
    if (fault.empty()) return true;
    pam_syslog(pamh, LOG_ERR, "password change for %s refused (require_policy): %s", user,
               fault.c_str());
    show_error(pamh, flags, module_text(ModuleText::kNoPolicy));
    return false;
}

}  // namespace pwd_policy::pam
