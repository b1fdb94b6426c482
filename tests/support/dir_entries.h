// SPDX-License-Identifier: Apache-2.0
// The names in a directory, for tests that check what a write left beside
// its target.
#ifndef PWD_POLICY_TESTS_DIR_ENTRIES_H
#define PWD_POLICY_TESTS_DIR_ENTRIES_H

#include <dirent.h>

#include <set>
#include <string>

namespace pwd_policy_test {

// Every name but "." and "..", sorted; none for a directory that cannot be
// opened.
inline std::set<std::string> entries_of(const std::string &dir) {
    std::set<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent *entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(d);
    return names;
}

}  // namespace pwd_policy_test

#endif
