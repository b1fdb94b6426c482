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
    // the trust rule (pwd_policy_blocklist::open_trusted): a password the
    // composite check accepted is then refused when it is listed. The front
    // end keeps it open for the call; null: no list.
    const pwd_blocklist *blocklist = nullptr;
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
};

// The life cycle of an accepted password.
struct LifeCycle {
    int64_t pwd_time = 0;  // when it was set
    // pwd_policy_chk_pwd_past_of_life_cycle_with_prompt: OK, EXPIRE_PROMPT
    // or PAST_LIFE_CYCLE.
    int result = 0;
    int days_left = 0;  // pwd_policy_get_pwd_past_expire_days
};

struct AuthResult {
    Verdict verdict = Verdict::kStoreFailed;
    Form form = Form::kSha256;  // of the accepted password
    LifeCycle life_cycle;       // for kAccepted and kCompromised
    StoreError error;           // for kStoreUntrusted and kStoreFailed
};

// Verifies user's password against the store. Every failure over a readable
// store costs the same SHA-256 verification at the store's count: a missing
// user and a wrong password of any form alike. Only a correct password is
// looked up in the blocklist.
AuthResult authenticate(const std::string &store_path, std::string_view user, const char *password,
                        const AuthOptions &options = {});

// The life cycle of a password set at pwd_time, by the library's settings.
LifeCycle life_cycle_of(int64_t pwd_time);

}  // namespace pwd_policy::store

#endif
