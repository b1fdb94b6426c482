// SPDX-License-Identifier: Apache-2.0
#include "module_blocklist.h"

#include <security/pam_ext.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "module_options.h"
#include "trust.h"
#include "trust_words.h"

namespace pwd_policy::pam {
namespace {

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
    if (options.blocklist_unusable) {
        pam_syslog(pamh, LOG_ERR,
                   "user %s: blocklist= is not an absolute path; no password is accepted until "
                   "it is",
                   user);
        return false;
    }
    if (options.blocklist.empty()) return true;
    pwd_blocklist *opened = nullptr;
    pwd_policy::blocklist::TrustProblem problem;
    if (!pwd_policy::blocklist::open_trusted(options.blocklist.c_str(), ::geteuid(), &opened,
                                            problem)) {
        pam_syslog(
            pamh, LOG_ERR, "user %s: %s; no password is accepted until it can be used", user,
            pwd_policy::blocklist::describe_trust_problem(options.blocklist, problem).c_str());
        return false;
    }
    list.reset(opened);
    return true;
}

int note_listed_password(pam_handle_t *pamh, const char *user) {
    char *copy = strdup(user);
    if (copy == nullptr) return PAM_BUF_ERR;
    const int result = pam_set_data(pamh, kListedDataName, copy, free_user_name);
    if (result != PAM_SUCCESS) std::free(copy);
    return result;
}

void forget_listed_password(pam_handle_t *pamh) {
    // Replacing the data runs the old data's cleanup.
    pam_set_data(pamh, kListedDataName, nullptr, nullptr);
}

bool listed_password_noted(pam_handle_t *pamh, const char *user) {
    const void *data = nullptr;
    if (pam_get_data(pamh, kListedDataName, &data) != PAM_SUCCESS || data == nullptr) return false;
    // A finding about another user (PAM_USER changed since auth) is not theirs.
    return std::strcmp(static_cast<const char *>(data), user) == 0;
}

}  // namespace pwd_policy::pam
