// SPDX-License-Identifier: Apache-2.0
// The system's own account of a user: the passwd entry (does the user exist,
// which uid) and the shadow entry (locked, when the password was last set,
// when the account expires), read through the name service as root.
#ifndef PAM_PWD_POLICY_SYSTEM_ACCOUNT_H
#define PAM_PWD_POLICY_SYSTEM_ACCOUNT_H

#include <sys/types.h>

#include <cstdint>

namespace pwd_policy::pam {

struct SystemAccount {
    bool in_passwd = false;  // getpwnam found the user
    uid_t uid = 0;
    // The shadow entry: found, unreadable (getspnam refused: not root), or
    // none (a user of a directory without shadow data, or none at all).
    enum class Shadow { kFound, kNone, kUnreadable };
    Shadow shadow = Shadow::kNone;
    bool locked = false;       // the shadow password starts with '!' or '*'
    int64_t last_change = -1;  // sp_lstchg: days since the epoch; 0: change now; -1: none
    int64_t expire = -1;       // sp_expire: the day the account expires; -1: never
};

SystemAccount look_up_account(const char *user);

// Today, in days since the epoch (as shadow counts).
int64_t today();

// The account has expired: its expiry day has come (as pam_unix counts).
bool account_expired(const SystemAccount &account);

}  // namespace pwd_policy::pam

#endif
