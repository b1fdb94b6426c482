// AES-128 in CFB-128 mode with the classic key schedule and CFB calls on the
// stack. The forms run one or a few blocks per call: a cipher context from
// the EVP layer would add two heap allocations and its provider dispatch to
// every encoding and decoding, more than the cipher work itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "login/aes_cfb.h"

#include <openssl/aes.h>

#include <climits>
#include <cstring>

#include "login/wipe.h"

namespace pwd_policy::detail {

bool aes_128_cfb_crypt(const unsigned char *key, const unsigned char *iv, const unsigned char *in,
                       size_t size, unsigned char *out, CipherDirection direction) noexcept {
    if (size > INT_MAX) return false;
    // CFB decrypts with the encryption key schedule too. The schedule is key
    // material and the running IV ends as a cipher block: both are wiped.
    AES_KEY schedule;
    WipeOnExit wipe_schedule(&schedule, sizeof schedule);
    if (AES_set_encrypt_key(key, 128, &schedule) < 0) return false;
    unsigned char running_iv[kAesIvSize];
    WipeOnExit wipe_iv(running_iv, sizeof running_iv);
    std::memcpy(running_iv, iv, sizeof running_iv);
    int position = 0;
    AES_cfb128_encrypt(in, out, size, &schedule, running_iv, &position,
                       direction == CipherDirection::kEncrypt ? AES_ENCRYPT : AES_DECRYPT);
    return true;
}

}  // namespace pwd_policy::detail
