// SPDX-License-Identifier: Apache-2.0
// Decimal numbers in the texts that people and files give: module options,
// switches, policy files, stored records.
#ifndef PWD_POLICY_UTIL_PARSE_DECIMAL_H
#define PWD_POLICY_UTIL_PARSE_DECIMAL_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace pwd_policy::detail {

// The value of text when it is a decimal number within [min, max]: ASCII
// digits only, with a leading '-' only where min is negative. No white space,
// no '+', no other base; leading zeros are allowed. Empty text, any other
// byte, a value outside the range and one past int64_t give nullopt, never a
// wrapped value.
std::optional<int64_t> parse_decimal(std::string_view text, int64_t min, int64_t max) noexcept;

}  // namespace pwd_policy::detail

#endif
