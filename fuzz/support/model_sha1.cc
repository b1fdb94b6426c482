// SPDX-License-Identifier: Apache-2.0
// OpenSSL's own SHA-1 rounds through its low-level calls: the EVP ones free
// and allocate the digest's context on every initialisation, and under ASan
// each allocation records its stack, which cost more than the hashing of
// the short texts the models digest. The low-level calls keep their state on
// the stack. They are deprecated for applications, not removed, and reach
// the same code the default provider's SHA-1 runs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "model_sha1.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace pwd_policy_fuzz {

void model_sha1(const void *data, size_t size, unsigned char digest[20]) {
    SHA_CTX context;
    if (SHA1_Init(&context) != 1 || SHA1_Update(&context, data, size) != 1 ||
        SHA1_Final(digest, &context) != 1) {
        std::fprintf(stderr, "fuzz: OpenSSL's SHA-1 failed\n");
        std::abort();
    }
}

}  // namespace pwd_policy_fuzz
