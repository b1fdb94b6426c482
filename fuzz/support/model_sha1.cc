// SPDX-License-Identifier: Apache-2.0
#include "model_sha1.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace pwd_policy_fuzz {

void model_sha1(const void *data, size_t size, unsigned char digest[20]) {
    static EVP_MD *const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static EVP_MD_CTX *const context = EVP_MD_CTX_new();
    unsigned int length = 0;
    if (sha1 == nullptr || context == nullptr || EVP_DigestInit_ex(context, sha1, nullptr) != 1 ||
        EVP_DigestUpdate(context, data, size) != 1 ||
        EVP_DigestFinal_ex(context, digest, &length) != 1 || length != 20) {
        std::fprintf(stderr, "fuzz: OpenSSL's SHA-1 failed\n");
        std::abort();
    }
}

}  // namespace pwd_policy_fuzz
