// SPDX-License-Identifier: Apache-2.0
// The floor's small helpers: decimal numbers, path parts and error words.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "errno_text.h"
#include "parse_decimal.h"
#include "path_parts.h"

namespace {

using pwd_policy::detail::base_name_of;
using pwd_policy::detail::directory_of;
using pwd_policy::detail::ErrnoText;
using pwd_policy::detail::parse_decimal;

// Checks the number parser, the path splitter and the errno text on fixed inputs. Table rows are
// walked by a loop, and SCOPED_TRACE adds the row's input to a failure, since the rows share one
// source line. A DecimalCase holds a text, the inclusive range it is parsed against and the wanted
// value, with nullopt for a refusal.
struct DecimalCase {
    std::string_view text;
    int64_t min;
    int64_t max;
    std::optional<int64_t> expected;
};

// 18446744073709551626 is 2^64 + 10: a sum that wrapped at 64 bits would come out as 10, inside
// the range, so the range check alone would not catch it.
constexpr DecimalCase kDecimalCases[] = {
    {"0", 0, 10, 0},
    {"10", 0, 10, 10},
    {"11", 0, 10, std::nullopt},
    {"007", 0, 10, 7},
    {"", 0, 10, std::nullopt},
    {"-", -10, 10, std::nullopt},
    {"-3", 0, 10, std::nullopt},
    {"-3", -10, 10, -3},
    {"-11", -10, 10, std::nullopt},
    {"+3", 0, 10, std::nullopt},
    {" 3", 0, 10, std::nullopt},
    {"3 ", 0, 10, std::nullopt},
    {"3a", 0, 10, std::nullopt},
    {"0x10", 0, 100, std::nullopt},
    {"1000", 1000, 10000000, 1000},
    {"999", 1000, 10000000, std::nullopt},
    {"9223372036854775807", 0, INT64_MAX, INT64_MAX},
    {"9223372036854775808", 0, INT64_MAX, std::nullopt},
    {"-9223372036854775808", INT64_MIN, 0, INT64_MIN},
    {"-9223372036854775809", INT64_MIN, 0, std::nullopt},
    {"99999999999999999999999", 0, INT64_MAX, std::nullopt},
    {"18446744073709551626", 0, INT64_MAX, std::nullopt},
};

TEST(ParseDecimal, TableOfTexts) {
    for (const DecimalCase &c : kDecimalCases) {
        SCOPED_TRACE(std::string(c.text) + " in [" + std::to_string(c.min) + ", " +
                     std::to_string(c.max) + "]");
        EXPECT_EQ(parse_decimal(c.text, c.min, c.max), c.expected);
    }
}

TEST(ParseDecimal, StopsAtTheViewNotAtTheBuffer) {
    const char text[] = "1234";
    // Reading on to the terminator would give 1234, above the maximum of 100, and so nullopt
    // instead of 12.
    EXPECT_EQ(parse_decimal(std::string_view(text, 2), 0, 100), 12);
}

TEST(PathParts, DirectoryAndName) {
    // The split is at the last slash: a trailing one leaves an empty name, and a path without any
    // has "." as its directory.
    struct {
        std::string_view path, directory, name;
    } const cases[] = {
        {"/etc/pwd-policy/policy.conf", "/etc/pwd-policy", "policy.conf"},
        {"/policy.conf", "/", "policy.conf"},
        {"policy.conf", ".", "policy.conf"},
        {"dir/", "dir", ""},
        {"a/b", "a", "b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(directory_of(c.path), c.directory);
        EXPECT_EQ(base_name_of(c.path), c.name);
    }
}

TEST(ErrnoText, TheCLibrarysWordsOrTheNumber) {
    EXPECT_STREQ(ErrnoText(ENOSPC).c_str(), std::strerror(ENOSPC));
    EXPECT_STREQ(ErrnoText(EACCES).c_str(), "Permission denied");
    const ErrnoText unknown(98765);
    EXPECT_NE(std::strstr(unknown.c_str(), "98765"), nullptr) << unknown.c_str();
}

}  // namespace
