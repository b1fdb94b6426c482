// SPDX-License-Identifier: Apache-2.0
#include "settings/env_path.h"

#include <cstdlib>
#include <cstring>

namespace pwd_policy::detail {

std::string_view env_prefix() noexcept {
    const char *tmpdir = ::secure_getenv("TMPDIR");
    // The view borrows the environment's own text, so use it before TMPDIR changes.
    return tmpdir != nullptr ? std::string_view(tmpdir) : std::string_view("/tmp");
}

bool build_env_path(const char *name, EnvPath &path) noexcept {
    path.fill('\0');
    const std::string_view prefix = env_prefix();
    const std::string_view suffix(name);
    // One byte stays for the NUL: after "/tmp", a name of 123 characters fits and 124 does not.
    if (prefix.size() + suffix.size() > path.size() - 1) return false;
    std::memcpy(path.data(), prefix.data(), prefix.size());
    // Neither copy brings a NUL; the fill above already left one after the name.
    std::memcpy(path.data() + prefix.size(), suffix.data(), suffix.size());
    return true;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API char *pwd_policy_make_vsd_tmp_path(const char *name, char *path) {
    if (path == nullptr) return nullptr;
    // No size is passed: the caller provides room for prefix, name and NUL.
    const std::string_view prefix = pwd_policy::detail::env_prefix();
    std::memcpy(path, prefix.data(), prefix.size());
    // A null name leaves just the prefix; otherwise strcpy starts over this NUL.
    path[prefix.size()] = '\0';
    if (name != nullptr) std::strcpy(path + prefix.size(), name);
    return path;
}
