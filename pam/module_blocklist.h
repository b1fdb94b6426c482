// SPDX-License-Identifier: Apache-2.0
// The blocklist in the module's steps: the list of blocklist= opened under
// the trust rule, and the finding of the auth step that a correct password is
// listed, kept for the account step in the PAM handle only.
#ifndef PAM_PWD_POLICY_MODULE_BLOCKLIST_H
#define PAM_PWD_POLICY_MODULE_BLOCKLIST_H

#include <security/pam_modules.h>

#include "trust.h"

namespace pwd_policy::pam {

struct ModuleOptions;

using Blocklist = pwd_policy::blocklist::BlocklistHandle;

// Opens the list of blocklist= when one is configured (list stays empty
// otherwise): a regular file owned by root or the effective user and writable
// by its owner only, checked on the descriptor that is then mapped. false,
// with a LOG_ERR line naming the user, the file and what to change, when it
// cannot be used: the caller fails closed.
bool open_blocklist(pam_handle_t *pamh, const ModuleOptions &options, const char *user,
                    Blocklist &list);

// The auth step's finding that user's correct password is on the list, for
// the account step of the same handle. Only the user's name is kept, never
// the password; PAM drops it with the handle.
int note_listed_password(pam_handle_t *pamh, const char *user);
void forget_listed_password(pam_handle_t *pamh);
bool listed_password_noted(pam_handle_t *pamh, const char *user);

}  // namespace pwd_policy::pam

#endif
