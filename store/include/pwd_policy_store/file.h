// SPDX-License-Identifier: Apache-2.0
// The account store's file: trusted only when nobody but root or the
// effective user could have written it, read and replaced under a lock.
#ifndef PWD_POLICY_STORE_FILE_H
#define PWD_POLICY_STORE_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pwd_policy_store/format.h"
#include "unique_fd.h"

namespace pwd_policy::store {

// Why a store could not be used. kUntrusted: the file, its lock or their
// directory could have been written by someone else, or is not a regular
// file (a front end fails closed); kMissing: no store yet; kDamaged: the text
// does not parse; kSystem: any other failure of the system.
enum class StoreFault { kNone, kUntrusted, kMissing, kDamaged, kSystem };

struct StoreError {
    StoreFault fault = StoreFault::kNone;
    std::string message;  // what went wrong, naming the path, and what to do
};

// The trust rule of the store, its lock and their directory: owned by root or
// the effective user, writable by neither group nor others, and (for files) a
// regular file. Empty when info passes, else why not and what to change.
std::string untrusted_reason(const std::string &path, const struct stat &info, bool directory);

// A store file opened under its lock. The lock (an flock on FILE.lock, which
// stays in place) is held from open() until the object is destroyed, so a
// load-change-save cycle of one process cannot interleave with another's.
class AccountStore {
  public:
    enum class Access { kRead, kUpdate };

    // Checks the directory, locks (shared for kRead, exclusive for kUpdate)
    // and reads path. A missing file is an empty store when missing_ok. Under
    // an exclusive lock, the temporary copies that a killed saver left are
    // removed.
    static std::optional<AccountStore> open(const std::string &path, Access access, bool missing_ok,
                                            StoreError &error);

    AccountStore(AccountStore &&other) noexcept = default;
    AccountStore &operator=(AccountStore &&other) = delete;
    AccountStore(const AccountStore &) = delete;
    AccountStore &operator=(const AccountStore &) = delete;
    ~AccountStore() = default;  // closing the lock releases it

    const std::string &path() const { return path_; }
    const std::vector<Account> &accounts() const { return accounts_; }
    Account *find(std::string_view name);
    const Account *find(std::string_view name) const;
    // Appends a user; the caller has checked the name and that it is new.
    Account &add(std::string_view name);
    // Removes a user with its history; false when there is none.
    bool remove(std::string_view name);

    // Replaces the file atomically: a temporary file in the same directory,
    // written, synced and renamed over FILE. The store keeps its owner, group
    // and mode; a new store is 0600. Needs kUpdate.
    bool save(StoreError &error);

  private:
    AccountStore(std::string path, pwd_policy::detail::UniqueFd dir,
                 pwd_policy::detail::UniqueFd lock, Access access);

    std::string path_;
    // The store's directory, reached once: every later step is relative to it.
    pwd_policy::detail::UniqueFd dir_;
    pwd_policy::detail::UniqueFd lock_;
    Access access_;
    bool existed_ = false;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    mode_t mode_ = 0600;
    std::vector<Account> accounts_;
};

// The name prefix of the store's temporary copies: ".BASE.tmp-".
std::string temporary_prefix(const std::string &path);

}  // namespace pwd_policy::store

#endif
