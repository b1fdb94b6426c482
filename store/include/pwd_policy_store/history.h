// SPDX-License-Identifier: Apache-2.0
// A store account's password history as the library's pwd_pri_info record,
// and the one-way texts in which past passwords are kept.
#ifndef PWD_POLICY_STORE_HISTORY_H
#define PWD_POLICY_STORE_HISTORY_H

#include <string>

#include "pwd_policy.h"
#include "pwd_policy_store/format.h"

namespace pwd_policy::store {

// A new user's history salt: 10 random letters or digits. False when the
// system has no randomness to give.
bool new_history_salt(std::string &salt);

// The history text of a password for this account: its SHA-256 form under
// the account's history salt at its history count, deterministic so that the
// repeat check can compare texts byte for byte. out holds
// PWD_POLICY_SHA256_TEXT_SIZE bytes.
bool history_text(const Account &account, const char *password, char *out);

// The library's record of one account, loaded from the store: the history
// goes in oldest first through the recover path, then the depth it was held
// at and pwd_time. The record's history nodes are released with it.
class PasswordRecord {
  public:
    PasswordRecord();
    ~PasswordRecord();
    PasswordRecord(const PasswordRecord &) = delete;
    PasswordRecord &operator=(const PasswordRecord &) = delete;

    // False when a history entry could not be recorded (no memory).
    bool load(const Account &account);
    // Writes the record's history (oldest first) and depth into account.
    void store_into(Account &account) const;

    pwd_pri_info *get() { return &info_; }

  private:
    void release();
    pwd_pri_info info_;
};

}  // namespace pwd_policy::store

#endif
