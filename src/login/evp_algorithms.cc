// SPDX-License-Identifier: Apache-2.0
#include "login/evp_algorithms.h"

#include <openssl/crypto.h>

#include <atomic>

namespace pwd_policy::detail {
namespace {

// What was fetched, for the release when the library is unloaded.
std::atomic<EVP_CIPHER *> g_fetched_aes_128_cfb{nullptr};
std::atomic<EVP_MD *> g_fetched_md5{nullptr};
std::atomic<EVP_MD *> g_fetched_sha256{nullptr};

// Notes what a first use fetched, for the release below.
template <typename Algorithm>
Algorithm *remember(std::atomic<Algorithm *> &slot, Algorithm *fetched) noexcept {
    slot.store(fetched);
    return fetched;
}

// A host that loads and unloads the library again and again (a PAM module in a
// long-running service) would otherwise leave one set of fetched algorithms
// behind each time. At process exit OpenSSL has usually cleaned up already and
// refuses to initialise again: then nothing is touched. Freeing drops only the
// library's reference; OpenSSL's own store keeps the algorithm alive for any
// other user.
__attribute__((destructor)) void release_fetched_algorithms() {
    if (OPENSSL_init_crypto(0, nullptr) != 1) return;
    EVP_CIPHER_free(g_fetched_aes_128_cfb.exchange(nullptr));
    EVP_MD_free(g_fetched_md5.exchange(nullptr));
    EVP_MD_free(g_fetched_sha256.exchange(nullptr));
}

}  // namespace

// Function-local statics: initialised once, safely across threads, and kept
// until the library is unloaded.
const EVP_CIPHER *aes_128_cfb() noexcept {
    static EVP_CIPHER *const cipher =
        remember(g_fetched_aes_128_cfb, EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr));
    return cipher;
}

const EVP_MD *md5() noexcept {
    static EVP_MD *const digest = remember(g_fetched_md5, EVP_MD_fetch(nullptr, "MD5", nullptr));
    return digest;
}

const EVP_MD *sha256() noexcept {
    static EVP_MD *const digest =
        remember(g_fetched_sha256, EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return digest;
}

}  // namespace pwd_policy::detail
