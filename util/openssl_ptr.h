// SPDX-License-Identifier: Apache-2.0
// Ownership of OpenSSL objects: one unique_ptr alias, freed by the object's
// own free function on every path.
#ifndef PWD_POLICY_UTIL_OPENSSL_PTR_H
#define PWD_POLICY_UTIL_OPENSSL_PTR_H

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>

namespace pwd_policy::detail {

template <typename T>
struct OpenSslFree;

// EVP_CIPHER_CTX_free clears the key schedule and IV before it frees them.
template <>
struct OpenSslFree<EVP_CIPHER_CTX> {
    void operator()(EVP_CIPHER_CTX *context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
// EVP_MD_CTX_free clears the digest state before it frees it.
template <>
struct OpenSslFree<EVP_MD_CTX> {
    void operator()(EVP_MD_CTX *context) const noexcept { EVP_MD_CTX_free(context); }
};
// A BIO frees the whole chain behind it.
template <>
struct OpenSslFree<BIO> {
    void operator()(BIO *bio) const noexcept { BIO_free_all(bio); }
};

template <typename T>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree<T>>;

}  // namespace pwd_policy::detail

#endif
