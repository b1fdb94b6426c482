// SPDX-License-Identifier: Apache-2.0
// The key file generator: the include made from a key file holds exactly the
// file's values, every character intact (quotes, backslashes, '?'), also with
// CRLF line ends; a key file with the default values gives the built-in
// tables byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace pwd_policy_test {
namespace {

struct KeyMaterial {
    std::string priv_key, aes_key_table, aes_iv_table, secret_suffix;
};

#define PWD_POLICY_TAKE_KEY_MATERIAL()                                                  \
    KeyMaterial {                                                                       \
        std::string(PWD_POLICY_PRIV_KEY), std::string(PWD_POLICY_AES_KEY_TABLE),        \
            std::string(PWD_POLICY_AES_IV_TABLE), std::string(PWD_POLICY_SECRET_SUFFIX) \
    }

#include "login/default_key_material.inc"
const KeyMaterial kDefaults = PWD_POLICY_TAKE_KEY_MATERIAL();
#undef PWD_POLICY_PRIV_KEY
#undef PWD_POLICY_AES_KEY_TABLE
#undef PWD_POLICY_AES_IV_TABLE
#undef PWD_POLICY_SECRET_SUFFIX

#include PWD_POLICY_DEFAULT_VALUES_INC
const KeyMaterial kFromDefaultValuesFile = PWD_POLICY_TAKE_KEY_MATERIAL();
#undef PWD_POLICY_PRIV_KEY
#undef PWD_POLICY_AES_KEY_TABLE
#undef PWD_POLICY_AES_IV_TABLE
#undef PWD_POLICY_SECRET_SUFFIX

#include PWD_POLICY_VALID_RANDOM_INC
const KeyMaterial kFromRandomFile = PWD_POLICY_TAKE_KEY_MATERIAL();

// The key file read plainly: name=value lines, '#' comments, CR dropped.
std::map<std::string, std::string> read_key_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

TEST(KeyMaterialTest, DefaultValuesFileGivesTheBuiltInTables) {
    // Compared without printing: these are key material.
    EXPECT_TRUE(kFromDefaultValuesFile.priv_key == kDefaults.priv_key);
    EXPECT_TRUE(kFromDefaultValuesFile.aes_key_table == kDefaults.aes_key_table);
    EXPECT_TRUE(kFromDefaultValuesFile.aes_iv_table == kDefaults.aes_iv_table);
    EXPECT_TRUE(kFromDefaultValuesFile.secret_suffix == kDefaults.secret_suffix);
    EXPECT_EQ(kDefaults.aes_key_table.size(), 1088u);
}

TEST(KeyMaterialTest, GeneratedIncludeHoldsTheFileValues) {
    const auto fields =
        read_key_file(std::string(PWD_POLICY_TEST_DATA_DIR) + "/login/key_files/valid_random.txt");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_TRUE(fields.at("priv_key") == kFromRandomFile.priv_key);
    EXPECT_TRUE(fields.at("aes_key_table") == kFromRandomFile.aes_key_table);
    EXPECT_TRUE(fields.at("aes_iv_table") == kFromRandomFile.aes_iv_table);
    EXPECT_TRUE(fields.at("secret_suffix") == kFromRandomFile.secret_suffix);
}

}  // namespace
}  // namespace pwd_policy_test
