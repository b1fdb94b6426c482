// SPDX-License-Identifier: Apache-2.0
// The known-answer vectors of the one-way forms, read from
// tests/login/vectors/oneway.txt (made independently of the library).
#ifndef PWD_POLICY_TESTS_LOGIN_ONEWAY_VECTORS_H
#define PWD_POLICY_TESTS_LOGIN_ONEWAY_VECTORS_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace pwd_policy_test {

struct OnewayVector {
    std::string form;      // "secret" or "sha256"
    std::string password;  // raw bytes
    std::string salt;      // raw bytes, zero bytes included
    int iterations;        // 0 for the secret form
    std::string expected;
    int line;
};

inline std::string from_hex(const std::string &hex) {
    if (hex == "-") return {};
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The vectors of one form; fails the calling test when the file is missing.
inline std::vector<OnewayVector> load_oneway_vectors(const std::string &form) {
    std::ifstream in(std::string(PWD_POLICY_TEST_DATA_DIR) + "/login/vectors/oneway.txt");
    EXPECT_TRUE(in.good()) << "vector file missing";
    std::vector<OnewayVector> vectors;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t tab = text.find('\t', start);
            if (tab == std::string::npos) break;
            fields.push_back(text.substr(start, tab - start));
            start = tab + 1;
        }
        EXPECT_EQ(fields.size(), 4u) << "malformed vector at line " << line;
        if (fields.size() != 4 || fields[0] != form) continue;
        vectors.push_back({fields[0], from_hex(fields[1]), from_hex(fields[2]),
                           fields[3] == "-" ? 0 : std::stoi(fields[3]), text.substr(start), line});
    }
    return vectors;
}

}  // namespace pwd_policy_test

#endif
