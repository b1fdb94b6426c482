// SPDX-License-Identifier: Apache-2.0
// The directory commands of a pwd-policy built without libldap (a target
// whose sysroot has none): each says so and how to get them.
#include "directory_commands.h"
#include "tool.h"

namespace pwd_policy::tool {
namespace {

int unavailable(const char *command) {
    return fail(command,
                "this pwd-policy was built without libldap, so it cannot reach a directory; "
                "build it where libldap-dev is installed",
                kExitUsage);
}

}  // namespace

int run_directory_apply(const Words &) {
    return unavailable("directory apply");
}
int run_directory_show(const Words &) {
    return unavailable("directory show");
}
int run_directory_expire(const Words &) {
    return unavailable("directory expire");
}
int run_directory_users(const Words &) {
    return unavailable("directory users");
}

}  // namespace pwd_policy::tool
