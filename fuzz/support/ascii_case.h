// SPDX-License-Identifier: Apache-2.0
// The models' own ASCII case changes: independent of the library's folding.
#ifndef PWD_POLICY_FUZZ_ASCII_CASE_H
#define PWD_POLICY_FUZZ_ASCII_CASE_H

#include <string>

namespace pwd_policy_fuzz {

// Every byte from first to last moved by the same distance to start at to,
// in place; true when any changed.
inline bool shift_letters(std::string &text, char first, char last, char to) {
    bool changed = false;
    for (char &c : text)
        if (c >= first && c <= last) {
            c = static_cast<char>(c - first + to);
            changed = true;
        }
    return changed;
}

// A-Z to a-z in place, every other byte as it is; true when any changed.
inline bool fold(std::string &text) {
    return shift_letters(text, 'A', 'Z', 'a');
}

// a-z to A-Z in place, every other byte as it is; true when any changed.
inline bool raise(std::string &text) {
    return shift_letters(text, 'a', 'z', 'A');
}

}  // namespace pwd_policy_fuzz

#endif
