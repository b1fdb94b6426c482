// SPDX-License-Identifier: Apache-2.0
#include "login/builtin_tables.h"

// The build's key material: the built-in defaults or those of the key file
// given to configure (generated into the build tree).
#include "login/key_material.inc"

namespace pwd_policy::detail {
namespace {

// The salts of the secret and SHA-256 forms are cut from this table. It is no
// key: it only spreads the salts over letters and digits.
constexpr char kSaltTable[] =
    "Wd3Y1EsZDh2q5wwk0zK9Wme78FzXppYMBYeGFIFpOqmdFgc7Na0aJuswOh6Mtnsi"
    "RBhJ5aQFRZYnXKtCEXHn9zm5YxOTk9dFW2hAYIGjJF6tYE9zDtAwYa6MIoYpagtg"
    "4ziuiWqIaz5V48g3zLwqOywe0aZoMpFaP1CkrDLkJ28FLrCxGXxXvw7DoKXUG9SK"
    "Ca1tvmWzf8qqoq0pwVwE2Aea0CcGGsKaDXsVhhn7DmyAJscKVGdyXnrLLnde7vi1"
    "YXSpMUrxLS3H9Hgb1g4k4shRvflujPqwMpna5YUNEJFjaP6GORaJaeTcjM1z0wmX"
    "6xvB2x4GnyifPX29S4YhlUCDXHfawko5jRU0ed9omvmZXZfr73OrtWuF5g6s54iY"
    "mgrx01DFu1ptZUHzlkfGqnUAxm488Ye5BrtXQBB2YPQVMJfhFP23YDQom390WL0s"
    "A54q0NKCExR2IEyJf7LeSR2XNs4AiqOwcKPeH0NGMF8QKr4A5enn4wx8UtC2eIHB";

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
