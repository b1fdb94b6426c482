// SPDX-License-Identifier: Apache-2.0
#include "module_blocklist.h"

#include <security/pam_ext.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "module_options.h"

namespace pwd_policy::pam {
namespace {

// Opens the configured blocklist and carries one finding between PAM steps as data on the handle.
// The finding is a copy of the user's name stored under this key; a lookup compares it with the
// current user, and a completed password change replaces it with null.
constexpr const char kListedDataName[] = "pam_pwd_policy_listed_password";

void free_user_name(pam_handle_t *pamh, void *data, int error_status) {
    (void)pamh;
    (void)error_status;
    std::free(data);
}

}  // namespace

bool open_blocklist(pam_handle_t *pamh, const ModuleOptions &options, const char *user,
                    Blocklist &list) {
    list.reset();
    // No configured list counts as success with an empty handle, so callers must go by the return
    // value.
    if (options.blocklist.empty()) return true;
    std::string error;
    list = pwd_policy::store::open_trusted_blocklist(options.blocklist, error);
    if (list) return true;
    pam_syslog(pamh, LOG_ERR, "user %s: %s; no password is accepted until it can be used", user,
               error.c_str());
    return false;
}

int note_listed_password(pam_handle_t *pamh, const char *user) {
    char *copy = strdup(user);
    if (copy == nullptr) return PAM_BUF_ERR;
    const int result = pam_set_data(pamh, kListedDataName, copy, free_user_name);
    // PAM takes over the copy only when pam_set_data succeeds; after a failure it would leak here.
    if (result != PAM_SUCCESS) std::free(copy);
    return result;
}

void forget_listed_password(pam_handle_t *pamh) {
    // Replacing the data runs the old data's cleanup.
    pam_set_data(pamh, kListedDataName, nullptr, nullptr);
}

bool listed_password_noted(pam_handle_t *pamh, const char *user) {
    const void *data = nullptr;
    // forget_listed_password leaves the entry with a null value, so a successful lookup alone is
    // no finding.
    if (pam_get_data(pamh, kListedDataName, &data) != PAM_SUCCESS || data == nullptr) return false;
    // A finding about another user (PAM_USER changed since auth) is not theirs.
    return std::strcmp(static_cast<const char *>(data), user) == 0;
}

}  // namespace pwd_policy::pam
