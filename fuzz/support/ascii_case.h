// SPDX-License-Identifier: Apache-2.0
// The models' own ASCII case changes: independent of the library's folding.
#ifndef PWD_POLICY_FUZZ_ASCII_CASE_H
#define PWD_POLICY_FUZZ_ASCII_CASE_H

#include <string>

namespace pwd_policy_fuzz {

// A-Z to a-z in place, every other byte as it is; true when any changed.
inline bool fold(std::string &text) {
    bool changed = false;
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            changed = true;
        }
    return changed;
}

// a-z to A-Z in place, every other byte as it is; true when any changed.
inline bool raise(std::string &text) {
    bool changed = false;
    for (char &c : text)
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
            changed = true;
        }
    return changed;
}

inline std::string folded(std::string text) {
    fold(text);
    return text;
}

inline std::string raised(std::string text) {
    raise(text);
    return text;
}

}  // namespace pwd_policy_fuzz

#endif
