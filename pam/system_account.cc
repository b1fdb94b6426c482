// SPDX-License-Identifier: Apache-2.0
#include "system_account.h"

#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "wipe.h"

namespace pwd_policy::pam {
namespace {

// Looks a user up in the passwd and shadow databases, condenses both into one SystemAccount, and
// judges expiry from that by day number. Both lookups share one buffer of this size, wiped before
// the result is returned.
constexpr size_t kEntryBuffer = 16384;

}  // namespace

SystemAccount look_up_account(const char *user) {
    SystemAccount account;
    std::vector<char> buffer(kEntryBuffer);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        account.in_passwd = true;
        account.uid = found->pw_uid;
    }
    struct spwd shadow {};
    struct spwd *shadow_found = nullptr;
    errno = 0;
    // Overwrites the passwd strings in the shared buffer; the uid was already copied out by value.
    const int failed = ::getspnam_r(user, &shadow, buffer.data(), buffer.size(), &shadow_found);
    if (failed == 0 && shadow_found != nullptr) {
        account.shadow = SystemAccount::Shadow::kFound;
        const char *hash = shadow_found->sp_pwdp;
        account.locked = hash != nullptr && (hash[0] == '!' || hash[0] == '*');
        account.last_change = shadow_found->sp_lstchg;
        account.expire = shadow_found->sp_expire;
    } else if ((failed == EACCES || failed == EPERM || errno == EACCES) && ::geteuid() != 0) {
        // Only a refusal to a non-root caller counts as unreadable; other failures leave kNone.
        account.shadow = SystemAccount::Shadow::kUnreadable;
    }
    // The entry held the user's password hash.
    pwd_policy::detail::wipe(buffer.data(), buffer.size());
    return account;
}

int64_t today() {
    // Whole UTC days: second 86399 gives 0, 86400 gives 1.
    return static_cast<int64_t>(std::time(nullptr)) / 86400;
}

bool account_expired(const SystemAccount &account) {
    // The expiry day itself counts: 20000 is expired once today() returns 20000.
    return account.shadow == SystemAccount::Shadow::kFound && account.expire >= 0 &&
           today() >= account.expire;
}

}  // namespace pwd_policy::pam
