// SPDX-License-Identifier: Apache-2.0
#include "login/builtin_tables.h"

// The build's key material: the built-in defaults or those of the key file
// given to configure (generated into the build tree).
#include "login/key_material.inc"

namespace pwd_policy::detail {
namespace {

// kSaltTable: the table the salts of the secret and SHA-256 forms are cut
// from. It is no key: it only spreads the salts over letters and digits.
#include "login/salt_table.inc"

constexpr char kPrivKey[] = PWD_POLICY_PRIV_KEY;
constexpr char kAesKeyTable[] = PWD_POLICY_AES_KEY_TABLE;
constexpr char kAesIvTable[] = PWD_POLICY_AES_IV_TABLE;
constexpr char kSecretSuffix[] = PWD_POLICY_SECRET_SUFFIX;

static_assert(sizeof kSaltTable - 1 == kSaltTableSize);
static_assert(sizeof kPrivKey - 1 == kPrivKeySize);
static_assert(sizeof kAesKeyTable - 1 == kAesTableSize);
static_assert(sizeof kAesIvTable - 1 == kAesTableSize);
static_assert(sizeof kSecretSuffix - 1 == kSecretSuffixSize);

}  // namespace

std::string_view salt_table() noexcept {
    return {kSaltTable, kSaltTableSize};
}
std::string_view priv_key() noexcept {
    return {kPrivKey, kPrivKeySize};
}
std::string_view aes_key_table() noexcept {
    return {kAesKeyTable, kAesTableSize};
}
std::string_view aes_iv_table() noexcept {
    return {kAesIvTable, kAesTableSize};
}
std::string_view secret_suffix() noexcept {
    return {kSecretSuffix, kSecretSuffixSize};
}

}  // namespace pwd_policy::detail
