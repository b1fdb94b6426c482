// SPDX-License-Identifier: Apache-2.0
// Known-answer vectors of both reversible forms under the built-in key
// material, from tests/login/vectors/reversible.txt (made by an independent
// tool; the file says how).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reversible_test_support.h"

namespace pwd_policy_test {
namespace {

using ReversibleVectorsTest = ReversibleTest;

// One row of the vector file. The password is held decoded, and the line number lets a failure
// name its row without printing the password.
struct Vector {
    int line;
    // Either "priv", "aes" or "aes-decode"; the test stops on anything else.
    std::string form;
    std::string digits;
    std::string password;
    std::string text;
};

// Returns the rows in file order. A file that cannot be opened gives an empty list, not an error,
// so the caller has to check the size.
std::vector<Vector> load_vectors() {
    std::ifstream in(std::string(PWD_POLICY_TEST_DATA_DIR) + "/login/vectors/reversible.txt");
    std::vector<Vector> vectors;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Skipped lines still advance the counter, so the reported numbers match the file as an
        // editor shows it.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Vector v;
        std::string password_hex;
        // Extraction splits on whitespace, so no field may be empty or hold a space. Passwords
        // travel as hex for that reason.
        fields >> v.form >> v.digits >> password_hex >> v.text;
        v.line = number;
        v.password = hex_decode(password_hex);
        vectors.push_back(v);
    }
    return vectors;
}

TEST_F(ReversibleVectorsTest, BuiltInKeyMaterial) {
#if !PWD_POLICY_DEFAULT_KEY_MATERIAL
    GTEST_SKIP() << "built with its own key file: the vectors hold for the built-in keys only";
#endif
    const std::vector<Vector> vectors = load_vectors();
    // Stops here, as a loop over too few rows would pass while testing little.
    ASSERT_GE(vectors.size(), 30u) << "vector file not found or cut";
    size_t priv = 0, aes = 0, decode_only = 0;
    for (const Vector &v : vectors) {
        // One byte more than the text, for the NUL. A text of 24 characters gets 25 usable bytes
        // and 16 guard bytes, and a missing NUL shows up as sentinel characters in text().
        GuardedBuffer encoded(v.text.size() + 1);
        if (v.form == "priv") {
            ++priv;
            EXPECT_EQ(login_password_priv_encrypt(v.password.c_str(), encoded.data(),
                                                  v.digits.c_str(), encoded.size()),
                      PWD_CRYPT_CIPHER)
                << "line " << v.line;
            EXPECT_EQ(encoded.text(), v.text) << "line " << v.line;
        } else if (v.form == "aes") {
            ++aes;
            EXPECT_EQ(login_password_encrypt(v.password.c_str(), encoded.data(), v.digits.c_str(),
                                             static_cast<unsigned>(encoded.size())),
                      PWD_CRYPT_CIPHER)
                << "line " << v.line;
            EXPECT_EQ(encoded.text(), v.text) << "line " << v.line;
        } else {
            // Rows of this form have no encoding step; they go straight to the decoder below.
            // ASSERT keeps a misspelt form from being counted as one of them.
            ASSERT_EQ(v.form, "aes-decode") << "line " << v.line;
            ++decode_only;
        }
        // Rows of all three forms are decoded through the same function, which is not told the
        // form.
        GuardedBuffer decoded(v.password.size() + 1);
        EXPECT_EQ(login_password_decrypt(v.text.c_str(), decoded.data(), decoded.size()),
                  PWD_CRYPT_CIPHER)
            << "line " << v.line;
        // A plain truth check, since EXPECT_EQ would print both passwords on a mismatch.
        EXPECT_TRUE(decoded.text() == v.password) << "line " << v.line;
    }
    // Each form must occur at least once, or a lost section of the file would go unnoticed.
    EXPECT_GT(priv, 0u);
    EXPECT_GT(aes, 0u);
    EXPECT_GT(decode_only, 0u);
}

}  // namespace
}  // namespace pwd_policy_test
