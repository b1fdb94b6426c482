// SPDX-License-Identifier: Apache-2.0
// The account store's text: a file of local accounts (name, stored password
// form, when the password was set, its history of one-way texts). This part
// only parses and formats; store/file.h reads and writes the file.
#ifndef PWD_POLICY_STORE_FORMAT_H
#define PWD_POLICY_STORE_FORMAT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pwd_policy_store/forms.h"
#include "pwd_policy_store/secret.h"

namespace pwd_policy::store {

// User names the store accepts: 1 to 32 of A-Z a-z 0-9 . _ -, not starting
// with '-' or '.'.
bool valid_user_name(std::string_view name);

struct Account {
    std::string name;
    Form form = Form::kSha256;
    // The stored form of the current password; empty in a store kept beside
    // the system's password (host mode), which holds only the history.
    SecretString password;
    int64_t pwd_time = 0;              // when it was set, seconds since the epoch (UTC)
    std::string history_salt;          // 10 letters or digits, this user's own
    int32_t history_depth = 0;         // the depth the history was held at
    std::vector<std::string> history;  // one-way texts, oldest first
    // The PBKDF2 count of password while form is sha256 ("iterations"), and
    // of every history text ("history-iterations"). A store without them is
    // at the library's default; they are written only when they differ from
    // it, so such a store keeps its text of before.
    int32_t iterations = kStoreIterations;
    int32_t history_iterations = kStoreIterations;
    // The uid of the system account the entry was made for ("uid"); -1: not
    // recorded (an entry of before). An entry whose uid is not the account's
    // any more belongs to a deleted user of the same name.
    int64_t uid = -1;
    // Locked by 'pwd-policy lock' ("locked yes"): no password is accepted.
    bool locked = false;
    // The password in use was found on the blocklist at a login
    // ("listed-at-login yes"): a change is required before the next login
    // goes on; the next change clears it.
    bool listed_at_login = false;
};

// The store's text for an account list. text is wiped and rebuilt; its
// capacity is reserved up front so that it never grows.
void format_store(const std::vector<Account> &accounts, SecretString &text);
// Parses text into accounts; a damaged text gives false, no accounts and an
// error "FILE:LINE: what is wrong".
bool parse_store(const std::string &file_name, std::string_view text,
                 std::vector<Account> &accounts, std::string &error);

// Timestamps as the store writes them: "2025-06-01T12:00:00Z", years 0000 to
// 9999. A time outside them is written as the nearest end of that range.
std::string format_time(int64_t seconds);
std::optional<int64_t> parse_time(std::string_view text);

}  // namespace pwd_policy::store

#endif
