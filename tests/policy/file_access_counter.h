// SPDX-License-Identifier: Apache-2.0
// Counts the library's file opens and environment look-ups: while an object
// of FileAccessCount lives, every open() and secure_getenv() of the process
// is recorded.
#ifndef PWD_POLICY_TESTS_POLICY_FILE_ACCESS_COUNTER_H
#define PWD_POLICY_TESTS_POLICY_FILE_ACCESS_COUNTER_H

#include <string>
#include <vector>

namespace pwd_policy_test {

class FileAccessCount {
  public:
    FileAccessCount();
    ~FileAccessCount();
    FileAccessCount(const FileAccessCount &) = delete;
    FileAccessCount &operator=(const FileAccessCount &) = delete;

    // "open PATH" and "secure_getenv NAME", in order, since construction.
    std::vector<std::string> accesses() const;
};

}  // namespace pwd_policy_test

#endif
