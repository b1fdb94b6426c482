// SPDX-License-Identifier: Apache-2.0
// Character tests and conversions shared by the reversible forms.
#ifndef PWD_POLICY_LOGIN_HEX_DIGITS_H
#define PWD_POLICY_LOGIN_HEX_DIGITS_H

namespace pwd_policy::detail {

constexpr bool is_decimal_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The value of a hex digit (either case), -1 for any other character.
constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Stored texts write hex in lower case.
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

}  // namespace pwd_policy::detail

#endif
