// Storing and verifying login passwords in the SHA-256 form.
#include <openssl/crypto.h>

#include <cstring>

#include "login/sha256_form.h"
#include "login/wipe.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"

extern "C" PWD_POLICY_API int login_sha256_encrypt(const char *input, char *output,
                                                   const char *salt) {
    using namespace pwd_policy::detail;
    if (input == nullptr || output == nullptr) {
        PWD_POLICY_DEBUG("input or output is null!\r\n");
        return -1;
    }
    return login_sha256_encrypt_detail(input, output, salt, pwd_sha256_iter);
}

// Derives the clear text again with the stored salt and the current count and
// compares the whole texts in constant time.
extern "C" PWD_POLICY_API int login_chk_password(const char *cleartext, const char *ciphertext,
                                                 int type) {
    using namespace pwd_policy::detail;
    if (cleartext == nullptr || ciphertext == nullptr) {
        PWD_POLICY_DEBUG("cleartext or ciphertext is null!\r\n");
        return 0;
    }
    PWD_POLICY_DEBUG("[login_chk_password]pwd encrypt type is: %d\r\n", type);
    if (type != PWD_ENCRYPT_SHA256) return 0;
    const int iter = pwd_sha256_iter;
    if (login_chk_isvalid_sha256_pwd(ciphertext) != 1) {
        PWD_POLICY_DEBUG("ciphertext[%s] is error!\r\n", kDebugMask);
        return 0;
    }
    char salt[kSha256SaltLength + 1] = {};
    std::memcpy(salt, ciphertext + kSha256SaltPos, kSha256SaltLength);
    PWD_POLICY_DEBUG("cleartext[%s] ciphertext[%s] iter[%d]\r\n", kDebugMask, kDebugMask, iter);

    WipedBuffer<PWD_POLICY_SHA256_TEXT_SIZE> fresh;
    if (login_sha256_encrypt_detail(cleartext, fresh.data(), salt, iter) != 0) {
        PWD_POLICY_DEBUG("sha256 encrypt detail failed!\r\n");
        return 0;
    }
    // The stored text passed the form check and the encoding step writes no
    // other length: both are 56 characters.
    if (std::strlen(fresh.data()) == kSha256TextLength &&
        CRYPTO_memcmp(fresh.data(), ciphertext, kSha256TextLength) == 0)
        return 1;
    PWD_POLICY_DEBUG("ciphertext and password compare failed!\r\n");
    return 0;
}

extern "C" PWD_POLICY_API int login_chk_isgood_password(const char *ciphertext, int type) {
    using namespace pwd_policy::detail;
    if (ciphertext == nullptr) {
        PWD_POLICY_DEBUG("ciphertext is null!\r\n");
        return 0;
    }
    PWD_POLICY_DEBUG("[login_chk_isgood_password]pwd encrypt type is: %d\r\n", type);
    return type == PWD_ENCRYPT_SHA256 ? login_chk_isvalid_sha256_pwd(ciphertext) : 0;
}
