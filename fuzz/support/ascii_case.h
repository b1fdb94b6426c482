// SPDX-License-Identifier: Apache-2.0
// The models' own ASCII case changes: independent of the library's folding.
#ifndef PWD_POLICY_FUZZ_ASCII_CASE_H
#define PWD_POLICY_FUZZ_ASCII_CASE_H

#include <string>

namespace pwd_policy_fuzz {

// A-Z to a-z, every other byte as it is.
inline std::string folded(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// a-z to A-Z, every other byte as it is.
inline std::string raised(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace pwd_policy_fuzz

#endif
