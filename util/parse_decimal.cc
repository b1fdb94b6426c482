// SPDX-License-Identifier: Apache-2.0
#include "parse_decimal.h"

namespace pwd_policy::detail {

// Reads an optional '-' and then digits into a negative running value, and turns the sign and
// applies [min, max] only once the whole text is read.
std::optional<int64_t> parse_decimal(std::string_view text, int64_t min, int64_t max) noexcept {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        if (min >= 0) return std::nullopt;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a magnitude below zero, so that INT64_MIN itself fits.
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tested before the multiply: at -922337203685477580, digit 8 still reaches INT64_MIN,
        // digit 9 is refused.
        if (value < (INT64_MIN + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace pwd_policy::detail
