// SPDX-License-Identifier: Apache-2.0
#include "login/aes_cfb.h"

#include <openssl/evp.h>

#include <climits>

#include "login/evp_algorithms.h"
#include "openssl_ptr.h"

namespace pwd_policy::detail {
// Runs one whole buffer through OpenSSL's init, update and final calls in a fresh context, so no
// cipher state carries over between calls.
bool aes_128_cfb_crypt(const unsigned char *key, const unsigned char *iv, const unsigned char *in,
                       size_t size, unsigned char *out, CipherDirection direction) noexcept {
    const EVP_CIPHER *cipher = aes_128_cfb();
    // EVP_CipherUpdate takes an int length, so a larger size would be cut by the casts below.
    if (cipher == nullptr || size > INT_MAX) return false;
    const OpenSslPtr<EVP_CIPHER_CTX> context(EVP_CIPHER_CTX_new());
    if (!context) return false;
    // CFB decrypts with the encryption key schedule; EVP picks it from the
    // direction.
    if (EVP_CipherInit_ex2(context.get(), cipher, key, iv, static_cast<int>(direction), nullptr) !=
        1) {
        return false;
    }
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(size)) != 1 ||
        written != static_cast<int>(size)) {
        return false;
    }
    // CFB works as a stream: the update already yields every byte, so a non-empty tail counts as
    // failure.
    int tail = 0;
    return EVP_CipherFinal_ex(context.get(), out + written, &tail) == 1 && tail == 0;
}

}  // namespace pwd_policy::detail
