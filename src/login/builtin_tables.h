// SPDX-License-Identifier: Apache-2.0
// The built-in tables of the stored password forms, each defined once.
#ifndef PWD_POLICY_LOGIN_BUILTIN_TABLES_H
#define PWD_POLICY_LOGIN_BUILTIN_TABLES_H

#include <cstddef>
#include <string_view>

namespace pwd_policy::detail {

inline constexpr size_t kSaltTableSize = 512;    // letters and digits
inline constexpr size_t kPrivKeySize = 62;       // printable, no space
inline constexpr size_t kAesTableSize = 1088;    // printable, no space
inline constexpr size_t kSecretSuffixSize = 64;  // letters and digits

std::string_view salt_table() noexcept;
std::string_view priv_key() noexcept;
std::string_view aes_key_table() noexcept;
std::string_view aes_iv_table() noexcept;
std::string_view secret_suffix() noexcept;

}  // namespace pwd_policy::detail

#endif
