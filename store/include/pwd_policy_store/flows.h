// SPDX-License-Identifier: Apache-2.0
// The password change and the login, written once for every front end of
// the store (the pwd-policy tool, the PAM module). A front end only maps the
// outcome to its exit code or PAM code and to its own texts.
#ifndef PWD_POLICY_STORE_FLOWS_H
#define PWD_POLICY_STORE_FLOWS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pwd_policy_blocklist.h"
#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/forms.h"
#include "pwd_policy_store/upgrade.h"

namespace pwd_policy::store {

enum class ChangeOutcome {
    kChanged,           // the user's password was replaced
    kCreated,           // the user was new and is now in the store
    kRejectedByPolicy,  // the composite check refused it: library_result says why
    kSameAsCurrent,     // it is the user's current password
    kRepeated,          // it is in the user's history (library_result REPEATED)
    kNoRandomness,      // no random bytes for a salt
    kNoMemory,          // the history could not be held
    kEncodeFailed,      // the library could not make the stored form
    kStoreUntrusted,    // the store, its lock or directory fails the trust rule
    kStoreFailed,       // the store could not be read or saved (error says why)
    kListed,            // it is on the blocklist of ChangeOptions
};

// A policy finding that did not stop the change (ChangeOptions::waive_findings).
struct Finding {
    ChangeOutcome outcome;  // kRejectedByPolicy, kListed, kSameAsCurrent or kRepeated
    int library_result;     // the library's result; -1 for kListed and kSameAsCurrent
};

// How a change runs. Fields are added here as the flow grows; every field
// has the default of the plain change.
struct ChangeOptions {
    // Policy findings are collected in ChangeResult::waived instead of
    // stopping the change (root setting a password through the PAM module).
    bool waive_findings = false;
    // A list of passwords known to attackers, opened by the front end under
    // the trust rule (pwd_policy::blocklist::open_trusted): a password the
    // composite check accepted is then refused when it is listed. The front
    // end keeps it open for the call; null: no list.
    const pwd_blocklist *blocklist = nullptr;
    // Runs every check of the change (the composite check, the comparison
    // with the current password, the repeat check) under a shared lock and
    // stops before anything is recorded or saved: the store is left as it
    // was. The outcome is the one the change would have, kChanged or
    // kCreated when it would go through. A PAM stack checks on the line
    // before the system's own module and saves on a line after it, so that
    // a refusal further down leaves the store as it was.
    bool check_only = false;
    // The PBKDF2 count of a new sha256 password (recorded as the user's
    // iterations) and of a history made now (a new user's, or one that is
    // empty: history-iterations then stays, so that old entries still
    // match). Outside kMinIterations..kMaxIterations the change is refused
    // (kStoreFailed, error saying so) before anything is read.
    int iterations = kDefaultIterations;
    // false: the system's own module keeps the password (host mode). The
    // change records the history, the time and the count, keeps no stored
    // form, and drops every password text the store still holds when it
    // saves.
    bool keep_password = true;
    // The uid of the user's system account, recorded in the entry; -1: none
    // given. An entry made for another uid (a deleted user of the same name)
    // is started afresh: its history and password are not this user's.
    int64_t uid = -1;
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::kStoreFailed;
    // The composite check's result, once it ran: PWD_POLICY_RESULT_OK,
    // _WEAK (a warning to show), or the rejection.
    int check_result = -1;
    // The library's result behind the outcome: the rejection for
    // kRejectedByPolicy, PWD_POLICY_RESULT_REPEATED for kRepeated.
    int library_result = -1;
    std::vector<Finding> waived;  // in the order they were found
    StoreError error;             // for kStoreUntrusted and kStoreFailed
};

// Changes user's password in the store at store_path, creating the store and
// the user when missing. In order: the trust rule and the exclusive lock; the
// library's composite check with the user name; the blocklist, when one is
// given; the comparison with the current password; the repeat check against the history; the record
// in the history; the stored form with a fresh salt; the atomic save.
ChangeResult change_password(const std::string &store_path, std::string_view user,
                             const char *password, Form form, const ChangeOptions &options = {});

enum class Verdict {
    kAccepted,  // the password is the user's
    // The password is the user's, and it is on the blocklist of AuthOptions:
    // correct but compromised, so it must be changed before the login goes
    // on. form and life_cycle are filled as for kAccepted.
    kCompromised,
    kWrongPassword,   // the user is in the store, the password is not theirs
    kUnknownUser,     // no such user (or no store, with missing_store_is_empty)
    kStoreUntrusted,  // the store, its lock or directory fails the trust rule
    kStoreFailed,     // the store could not be read (error says why)
};

struct AuthOptions {
    // A store that does not exist holds no users; otherwise kStoreFailed.
    bool missing_store_is_empty = true;
    // A list of passwords known to attackers, opened by the front end under
    // the trust rule: a correct password is then looked up and, when listed,
    // gives kCompromised. Only the answer is kept. Null: no check.
    const pwd_blocklist *blocklist = nullptr;
    // The configured count of new sha256 passwords: every failed login costs
    // SHA-256 verification work of this count, and upgrades are made at it.
    // Outside kMinIterations..kMaxIterations the login is refused
    // (kStoreFailed, error saying so).
    int iterations = kDefaultIterations;
    // After the right password, a stored form weaker than the configured one
    // (upgrade.h: upgrade_for) is rewritten with a fresh salt under the
    // store's exclusive lock; the set time and the history stay. A rewrite
    // that fails leaves the login accepted (AuthResult::upgrade_error).
    bool upgrade = true;
    Form upgrade_form = Form::kSha256;  // the configured form of new passwords
    bool upgrade_reversible = false;    // aes texts are rewritten too
    // The uid of the user's system account; -1: not checked. An entry made
    // for another uid is no entry of this user: kUnknownUser, stale_entry.
    int64_t uid = -1;
    // The system has locked the account: the password is verified all the
    // same (the same work as any failure), then refused (kWrongPassword,
    // locked). An entry locked with 'pwd-policy lock' is refused alike.
    bool locked_by_system = false;
};

// The time of the last change that marks a password to be changed at the
// next login, whatever the life cycle (pwd-policy expire sets it).
constexpr int64_t kMustChangeTime = 0;

// The life cycle of an accepted password.
struct LifeCycle {
    int64_t pwd_time = 0;  // when it was set
    // pwd_policy_chk_pwd_past_of_life_cycle_with_prompt: OK, EXPIRE_PROMPT
    // or PAST_LIFE_CYCLE.
    int result = 0;
    int days_left = 0;  // pwd_policy_get_pwd_past_expire_days
    // Set at kMustChangeTime: result is PAST_LIFE_CYCLE, days_left 0.
    bool must_change = false;
};

struct AuthResult {
    Verdict verdict = Verdict::kStoreFailed;
    Form form = Form::kSha256;  // of the accepted password
    LifeCycle life_cycle;       // for kAccepted and kCompromised
    StoreError error;           // for kStoreUntrusted and kStoreFailed
    // For kAccepted and kCompromised: the stored count of the accepted sha256
    // text, why it was
    // due for a rewrite (kNone: it was not, or upgrades are off), the form
    // and count it was rewritten in once saved (upgraded), or why the rewrite
    // failed (upgrade_error; the store is unchanged). A password changed by
    // another process between the check and the rewrite is left alone.
    int iterations = kStoreIterations;
    UpgradeReason upgrade = UpgradeReason::kNone;
    bool upgraded = false;
    Form upgraded_form = Form::kSha256;
    int upgraded_iterations = 0;
    StoreError upgrade_error;
    // kWrongPassword because the account is locked, by the system or in the
    // store (whatever the password was).
    bool locked = false;
    // kUnknownUser because the entry was made for another uid.
    bool stale_entry = false;
};

// Verifies user's password against the store, each sha256 text at its own
// recorded count, then upgrades a weaker stored form (AuthOptions). Every
// failure over a readable store costs the same SHA-256 work, the configured
// count's: a missing user and a wrong password of any form alike (a user
// whose recorded count is higher than the configured one costs their own).
// Only a correct password is looked up in the blocklist.
AuthResult authenticate(const std::string &store_path, std::string_view user, const char *password,
                        const AuthOptions &options = {});

// A login's blocklist finding kept in user's entry (Account::listed_at_login),
// so that it holds beyond the PAM handle that found it; listed false clears
// it. Only an entry of uid (-1: any) is marked. false with error for a store
// that cannot be used; kNone in error and false when there is no such entry
// (nothing to mark).
bool mark_listed_at_login(const std::string &store_path, std::string_view user, int64_t uid,
                          bool listed, StoreError &error);

// The life cycle of a password set at pwd_time, by the library's settings; a
// password set at kMustChangeTime has passed it whatever the settings.
LifeCycle life_cycle_of(int64_t pwd_time);

}  // namespace pwd_policy::store

#endif
