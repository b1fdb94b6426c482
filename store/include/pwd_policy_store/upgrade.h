// SPDX-License-Identifier: Apache-2.0
// When a login rewrites a user's stored password: after the right password,
// a stored form weaker than the configured one is replaced by the configured
// form and count with a fresh salt (store/flows.h runs it under the lock).
#ifndef PWD_POLICY_STORE_UPGRADE_H
#define PWD_POLICY_STORE_UPGRADE_H

#include <string_view>

#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/format.h"

namespace pwd_policy::store {

enum class UpgradeReason {
    kNone,
    kFewerIterations,  // a sha256 text with fewer iterations than configured
    kWeakerForm,       // a secret (MD5) text while sha256 is configured
    kLibrarySalt,      // a salt the library drew itself: one of 256 values
    kReversible,       // an aes text, upgraded only when asked for
};

// What the front end configured for new passwords.
struct UpgradeRule {
    Form form = Form::kSha256;            // the form of new passwords
    int iterations = kDefaultIterations;  // the count of new sha256 texts
    bool reversible = false;              // aes texts are rewritten too
};

struct Upgrade {
    UpgradeReason reason = UpgradeReason::kNone;
    Form form = Form::kSha256;            // the form the password is rewritten in
    int iterations = kDefaultIterations;  // its count, for sha256
};

// Why a login with the right password would rewrite account's password under
// rule, and how; reason kNone when it would not. A one-way text is never
// rewritten in a weaker form nor at a lower count: a sha256 text with a
// library salt keeps its count when that is higher than the rule's, a
// secret text stays secret while the rule's form is secret or aes.
Upgrade upgrade_for(const Account &account, const UpgradeRule &rule);

// Whether the salt of a sha256 or secret text is one that the library draws
// itself when no salt is given: its 10 (or 4) characters starting at one of
// 256 offsets of its built-in salt table. A full-entropy salt is such a
// window by chance with odds of 256 in 62^10 (sha256) or 62^4 (secret): a
// rare extra upgrade, never a missed one.
bool salt_from_library_draw(Form form, const char *stored);

// "fewer iterations than configured": for a log line or a listing.
std::string_view upgrade_reason_text(UpgradeReason reason);

}  // namespace pwd_policy::store

#endif
