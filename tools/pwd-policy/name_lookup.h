// SPDX-License-Identifier: Apache-2.0
// The tool's tables of named rows (settings, policy-file lines): a row by its
// name, and the names as an error line lists them.
#ifndef PWD_POLICY_TOOL_NAME_LOOKUP_H
#define PWD_POLICY_TOOL_NAME_LOOKUP_H

#include <cstddef>
#include <string>
#include <string_view>

namespace pwd_policy::tool {

// The row whose name is name, or nullptr.
template <typename Row, std::size_t N>
const Row *find_named(const Row (&table)[N], std::string_view name) {
    for (const Row &row : table)
        if (name == row.name) return &row;
    return nullptr;
}

// Every row's name, in table order, one space between.
template <typename Row, std::size_t N>
std::string names_of(const Row (&table)[N]) {
    std::string names;
    for (const Row &row : table) {
        if (!names.empty()) names += ' ';
        names += row.name;
    }
    return names;
}

}  // namespace pwd_policy::tool

#endif
