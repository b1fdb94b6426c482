// SPDX-License-Identifier: Apache-2.0
// OpenSSL's SHA-1, the models' reference for the list keys, without the cost
// of SHA1() or the EVP calls: the one fetches the algorithm on every call
// (a fifth of the list target's time), the other allocates a context on
// every initialisation. See model_sha1.cc.
#ifndef PWD_POLICY_FUZZ_MODEL_SHA1_H
#define PWD_POLICY_FUZZ_MODEL_SHA1_H

#include <cstddef>
#include <cstdint>

namespace pwd_policy_fuzz {

// The 20-byte SHA-1 digest of size bytes at data; stops the run if OpenSSL
// cannot give it.
void model_sha1(const void *data, size_t size, unsigned char digest[20]);

// A list key: the digest's first 64 bits, big-endian.
inline uint64_t model_key(const unsigned char digest[20]) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = key << 8 | digest[i];
    return key;
}

}  // namespace pwd_policy_fuzz

#endif
