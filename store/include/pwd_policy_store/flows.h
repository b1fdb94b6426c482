// The password change and the login, written once for every front end of
// the store (the pwd-policy tool, the PAM module). A front end only maps the
// outcome to its exit code or PAM code and to its own texts.
#ifndef PWD_POLICY_STORE_FLOWS_H
#define PWD_POLICY_STORE_FLOWS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pwd_policy_store/file.h"
#include "pwd_policy_store/forms.h"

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
};

// A policy finding that did not stop the change (ChangeOptions::waive_findings).
struct Finding {
    ChangeOutcome outcome;  // kRejectedByPolicy, kSameAsCurrent or kRepeated
    int library_result;     // the library's result; -1 for kSameAsCurrent
};

// How a change runs. Fields are added here as the flow grows; every field
// has the default of the plain change.
struct ChangeOptions {
    // Policy findings are collected in ChangeResult::waived instead of
    // stopping the change (root setting a password through the PAM module).
    bool waive_findings = false;
    // Runs every check of the change (the composite check, the comparison
    // with the current password, the repeat check) under a shared lock and
    // stops before anything is recorded or saved: the store is left as it
    // was. The outcome is the one the change would have, kChanged or
    // kCreated when it would go through. A PAM stack checks on the line
    // before the system's own module and saves on a line after it, so that
    // a refusal further down leaves the store as it was.
    bool check_only = false;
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
// library's composite check with the user name; the comparison with the
// current password; the repeat check against the history; the record in the
// history; the stored form with a fresh salt; the atomic save.
ChangeResult change_password(const std::string &store_path, std::string_view user,
                             const char *password, Form form, const ChangeOptions &options = {});

enum class Verdict {
    kAccepted,        // the password is the user's
    kWrongPassword,   // the user is in the store, the password is not theirs
    kUnknownUser,     // no such user (or no store, with missing_store_is_empty)
    kStoreUntrusted,  // the store, its lock or directory fails the trust rule
    kStoreFailed,     // the store could not be read (error says why)
};

struct AuthOptions {
    // A store that does not exist holds no users; otherwise kStoreFailed.
    bool missing_store_is_empty = true;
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
    LifeCycle life_cycle;       // for kAccepted
    StoreError error;           // for kStoreUntrusted and kStoreFailed
};

// Verifies user's password against the store. Every failure over a readable
// store costs the same SHA-256 verification at the store's count: a missing
// user and a wrong password of any form alike.
AuthResult authenticate(const std::string &store_path, std::string_view user, const char *password,
                        const AuthOptions &options = {});

// The life cycle of a password set at pwd_time, by the library's settings; a
// password set at kMustChangeTime has passed it whatever the settings.
LifeCycle life_cycle_of(int64_t pwd_time);

}  // namespace pwd_policy::store

#endif
