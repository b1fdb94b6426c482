// SPDX-License-Identifier: Apache-2.0
// One edit of a stored text, as a person with an editor would make it: the
// store's damage tables and the tool's tests that move a time.
#ifndef PWD_POLICY_TESTS_REPLACE_FIRST_H
#define PWD_POLICY_TESTS_REPLACE_FIRST_H

#include <string>

namespace pwd_policy_test {

// Replaces the first occurrence of from; a from ending in '*' stands for the
// rest of its line as well. The text as it was when from is not in it.
inline std::string replace_first(const std::string &text, std::string from, const std::string &to) {
    const bool to_line_end = !from.empty() && from.back() == '*';
    if (to_line_end) from.pop_back();
    const size_t at = text.find(from);
    if (at == std::string::npos) return text;
    const size_t end = to_line_end ? text.find('\n', at) : at + from.size();
    return text.substr(0, at) + to + text.substr(end);
}

}  // namespace pwd_policy_test

#endif
