// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/upgrade.h"

#include <cstring>

namespace pwd_policy::store {
namespace {

// kSaltTable: the library's salt table (src/login/salt_table.inc), written
// once for both.
#include "login/salt_table.inc"

// Decides whether an account's stored password should be encoded again, and into what. upgrade_for
// starts from the account's own form and the rule's count, then lets the stored form pick at most
// one reason; its salt checks go through salt_from_library_draw, which looks the salt up in the
// table. Nothing is written here: rewrite_password takes the resulting form and count.
constexpr size_t kLibrarySaltOffsets = 256;

// The last window starts at offset 255, so a longest salt of 16, say, would need 255 + 16 = 271
// characters.
static_assert(sizeof kSaltTable - 1 >= kLibrarySaltOffsets - 1 + kLongestSalt,
              "every window the library draws lies inside the table");

}  // namespace

bool salt_from_library_draw(Form form, const char *stored) {
    // The form table says where a text's salt is and how long it is; a form
    // without a salt (aes, priv) has none the library drew.
    const FormRow &row = form_row(form);
    const size_t at = row.salt_at;
    const size_t length = row.salt_length;
    // The length is checked before the view is made, which would otherwise reach past the end of a
    // short text.
    if (length == 0 || std::strlen(stored) < at + length) return false;
    const std::string_view salt(stored + at, length);
    const std::string_view table(kSaltTable, sizeof kSaltTable - 1);
    for (size_t offset = 0; offset < kLibrarySaltOffsets; ++offset)
        if (table.substr(offset, length) == salt) return true;
    return false;
}

Upgrade upgrade_for(const Account &account, const UpgradeRule &rule) {
    Upgrade upgrade;
    upgrade.form = account.form;
    upgrade.iterations = rule.iterations;
    const char *stored = account.password.c_str();
    switch (account.form) {
        case Form::kSha256:
            // The count is tested before the salt, since a rewrite for the count brings a fresh
            // salt anyway.
            if (account.iterations < rule.iterations) {
                upgrade.reason = UpgradeReason::kFewerIterations;
            } else if (salt_from_library_draw(Form::kSha256, stored)) {
                upgrade.reason = UpgradeReason::kLibrarySalt;
                // Keeps a count above the rule's: 20000 stored under a rule of 10000 stays 20000.
                upgrade.iterations = account.iterations;
            }
            break;
        case Form::kSecret:
            if (rule.form == Form::kSha256) {
                upgrade.reason = UpgradeReason::kWeakerForm;
                upgrade.form = Form::kSha256;
            } else if (salt_from_library_draw(Form::kSecret, stored)) {
                upgrade.reason = UpgradeReason::kLibrarySalt;
            }
            break;
        case Form::kAes:
            // Both conditions are needed, so aes is never rewritten as aes.
            if (rule.reversible && rule.form != Form::kAes) {
                upgrade.reason = UpgradeReason::kReversible;
                upgrade.form = rule.form;
            }
            break;
        case Form::kPriv:
            break;
    }
    return upgrade;
}

std::string_view upgrade_reason_text(UpgradeReason reason) {
    switch (reason) {
        case UpgradeReason::kNone:
            return "";
        case UpgradeReason::kFewerIterations:
            return "fewer iterations than configured";
        case UpgradeReason::kWeakerForm:
            return "secret form while sha256 is configured";
        case UpgradeReason::kLibrarySalt:
            return "salt of 256 values";
        case UpgradeReason::kReversible:
            return "reversible aes form";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

}  // namespace pwd_policy::store
