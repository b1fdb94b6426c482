// SPDX-License-Identifier: Apache-2.0
// The whole content of a file as bytes, for tests that compare stored files.
#ifndef PWD_POLICY_TESTS_FILE_BYTES_H
#define PWD_POLICY_TESTS_FILE_BYTES_H

#include <cstdio>
#include <string>

namespace pwd_policy_test {

// "" for a file that cannot be opened. Plain stdio: GCC's null-dereference
// warning misfires on the stream-iterator idiom in optimised builds.
inline std::string file_bytes(const std::string &path) {
    std::string bytes;
    std::FILE *file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) return bytes;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

}  // namespace pwd_policy_test

#endif
