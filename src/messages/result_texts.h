// SPDX-License-Identifier: Apache-2.0
// The words for every check result code: one table per family, indexed by the
// result (0 to 9), nullptr where the result has no text in that family. The
// texts of result 3 carry the minimum size as their one "%d".
#ifndef PWD_POLICY_MESSAGES_RESULT_TEXTS_H
#define PWD_POLICY_MESSAGES_RESULT_TEXTS_H

#include <array>
#include <cstddef>

namespace pwd_policy::detail {

inline constexpr int kResultCodeCount = 10;
using TextTable = std::array<const char *, kResultCodeCount>;

// The log sink's level, module, category and kind of a user-access line.
inline constexpr int kUserAccessLevel = 3;
inline constexpr const char *kUserAccessModule = "PWD_POLICY";
inline constexpr const char *kUserAccessCategory = "USER_ACCESS";
inline constexpr int kUserAccessKind = 1;

// Logged by pwd_policy_print_result_info for a rejected password.
inline constexpr TextTable kUserAccessLines = {
    nullptr,
    "User_access reject: invalid password, the password is same as username.\r\n",
    "User_access reject: invalid password, the password is too simple.\r\n",
    "User_access reject: invalid password, the password is too small, min-size(%d).\r\n",
    nullptr,
    "User_access reject: invalid password, the password is repeated.\r\n",
    nullptr,
    "User_access reject: invalid password, the password param is illegal.\r\n",
    nullptr,
    "User_access reject: invalid password, the password is similar to username.\r\n",
};

// pwd_policy_format_result_string and proc type PWD_POLICY_PROC_RESULT. Result
// 7 reads as the user-access sentence.
inline constexpr TextTable kResultTexts = {
    nullptr,
    "Error: The password cannot be the same as the username.\r\n",
    "Error: The password must contain at least three of the following four types of characters: "
    "uppercase letters, lowercase letters, symbols and numbers.\r\n",
    "Error: The password must contain at least %d characters.\r\n",
    nullptr,
    "Error: The password has been used before.\r\n",
    "Warning: The password is too weak, so security risks exist.\r\n",
    "User_access reject: invalid password, the password param is illegal.\r\n",
    nullptr,
    "Error: The password cannot be similar to the username.\r\n",
};

// Proc type PWD_POLICY_PROC_NOTICE: the only family with the life-cycle texts.
inline constexpr TextTable kNoticeTexts = {
    nullptr,
    "\r\nThe password cannot be the same as the username.\r\n",
    "\r\nThe password must contain at least three of the following four types of characters: "
    "uppercase letters, lowercase letters, symbols and numbers.\r\n",
    "\r\nThe password must contain at least %d characters.\r\n",
    "\r\nThe password has passed of life cycle!\r\n",
    nullptr,
    "\r\nThe password is too weak, so security risks exist. Please change the password!\r\n",
    nullptr,
    "\r\nUser's password will expire soon. Please check it!\r\n",
    "\r\nThe password cannot be similar to the username.\r\n",
};

// Proc type PWD_POLICY_PROC_ERROR. Result 5 keeps its blank before the final
// CR LF: terminals and stored transcripts show it that way.
inline constexpr TextTable kErrorTexts = {
    nullptr,
    "\r\nError: The password cannot be the same as the username.\r\n",
    "\r\nError: The password must contain at least three of the following four types of "
    "characters: uppercase letters, lowercase letters, symbols and numbers.\r\n",
    "\r\nError: The password must contain at least %d characters.\r\n",
    nullptr,
    "\r\nError: The password has been used before. \r\n",
    "\r\nWarning: The password is too weak, so security risks exist.\r\n",
    nullptr,
    nullptr,
    "\r\nError: The password cannot be similar to the username.\r\n",
};

// The text of result in table; nullptr for a result without one, and for any
// value outside 0 to 9.
constexpr const char *text_of(const TextTable &table, int result) noexcept {
    return result >= 0 && result < kResultCodeCount ? table[static_cast<size_t>(result)] : nullptr;
}

// True when text shows the minimum size.
constexpr bool shows_min_size(const char *text) noexcept {
    for (const char *at = text; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 'd') return true;
    }
    return false;
}

// The tables are used as printf formats with the minimum size as their only
// argument: every '%' must begin the one "%d" of a result 3 text.
constexpr bool is_table_format(const char *text, bool with_min_size) noexcept {
    int conversions = 0;
    for (const char *at = text; *at != '\0'; ++at) {
        if (*at != '%') continue;
        if (at[1] != 'd') return false;
        ++conversions;
        ++at;
    }
    return conversions == (with_min_size ? 1 : 0);
}

constexpr bool is_table_of_formats(const TextTable &table) noexcept {
    for (int result = 0; result < kResultCodeCount; ++result) {
        const char *text = table[static_cast<size_t>(result)];
        if (text != nullptr && !is_table_format(text, result == 3)) return false;
    }
    return true;
}

static_assert(is_table_of_formats(kUserAccessLines));
static_assert(is_table_of_formats(kResultTexts));
static_assert(is_table_of_formats(kNoticeTexts));
static_assert(is_table_of_formats(kErrorTexts));

}  // namespace pwd_policy::detail

#endif
