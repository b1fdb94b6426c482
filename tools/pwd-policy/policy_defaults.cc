// SPDX-License-Identifier: Apache-2.0
#include "policy_defaults.h"

#include <sys/stat.h>

#include <cerrno>

#include "policy_file.h"

namespace pwd_policy::tool {

// Takes the blocklist and iterations from the policy file, where only a missing default file
// leaves them unset and still succeeds.
bool policy_defaults(const char *command, const Arguments &args, PolicyDefaults &defaults) {
    defaults = {};
    const std::string *named = args.get("--policy");
    const std::string path = named != nullptr ? *named : kDefaultPolicyFile;
    if (named == nullptr) {
        // No policy file on this system: nothing to take.
        struct stat info {};
        // lstat does not follow a final symlink, so a dangling link goes on to the reader, as does
        // a failure such as EACCES.
        if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return true;
    }
    PolicyFile policy;
    std::string error;
    if (!read_policy_file(path, policy, error)) {
        fail(command,
             error + (named != nullptr ? std::string()
                                       : "; fix the policy file or name another with --policy"),
             kExitUsage);
        return false;
    }
    // Reached only after a successful read, so a false return leaves defaults as reset above.
    defaults.blocklist = policy.blocklist;
    defaults.iterations = policy.iterations;
    return true;
}

}  // namespace pwd_policy::tool
