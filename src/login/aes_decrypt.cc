// The AES form's decoding, reached by callers through login_password_decrypt.
#include <cstring>

#include "login/aes_form.h"
#include "login/base64_bio.h"
#include "login/wipe.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {

int login_password_aes_decrypt(const char *text, char *output, int size) noexcept {
    if (text == nullptr || output == nullptr) return 0;
    const std::optional<unsigned> index = aes_text_index(text);
    if (!index) return 0;
    const size_t base64_length = std::strlen(text) - kAesFrameSize;
    if (base64_length >= kAesWorkSize) return 0;

    WipedBuffer<kAesWorkSize> ciphertext;
    const int decoded =
        base64_decode(text + kAesHeadSize, static_cast<int>(base64_length), ciphertext.bytes());
    if (decoded <= 0) return 0;

    WipedBuffer<kAesWorkSize> clear;
    if (!aes_128_cfb_crypt(aes_key_at(*index), aes_iv_at(*index), ciphertext.bytes(),
                           static_cast<size_t>(decoded), clear.bytes(),
                           CipherDirection::kDecrypt)) {
        return 0;
    }
    // The clear text ends at its first zero byte; the buffer is zero past the
    // decoded bytes.
    const size_t clear_length = strnlen(clear.data(), clear.size());
    if (size <= 0 || clear_length >= static_cast<size_t>(size)) return 0;
    std::memcpy(output, clear.data(), clear_length);
    output[clear_length] = '\0';
    return PWD_CRYPT_CIPHER;
}

}  // namespace pwd_policy::detail
