#include "login/evp_algorithms.h"

namespace pwd_policy::detail {

// Function-local statics: initialised once, safely across threads, and never
// freed (process lifetime).
const EVP_CIPHER *aes_128_cfb() noexcept {
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr);
    return cipher;
}

const EVP_MD *md5() noexcept {
    static EVP_MD *const digest = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return digest;
}

const EVP_MD *sha256() noexcept {
    static EVP_MD *const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return digest;
}

}  // namespace pwd_policy::detail
