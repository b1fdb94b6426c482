// The AES form's encoder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "login/aes_form.h"
#include "login/base64_bio.h"
#include "login/hex_digits.h"
#include "login/wipe.h"
#include "pwd_policy.h"

namespace {

using namespace pwd_policy::detail;

// At most the first four index digits count.
constexpr size_t kCountedIndexDigits = 4;

// The index from decimal digits, modulo 1024; nothing when a counted
// character is not a decimal digit (it could make the value negative, outside
// the tables).
std::optional<unsigned> index_from_digits(const char *digits) noexcept {
    unsigned value = 0;
    for (size_t i = 0; i < kCountedIndexDigits && digits[i] != '\0'; ++i) {
        if (!is_decimal_digit(digits[i])) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    return value % kAesEncoderIndexes;
}

// Reseeds the process-wide generator from the monotonic clock on every call.
unsigned random_index() noexcept {
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nanoseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    srandom(static_cast<unsigned int>(nanoseconds));
    return static_cast<unsigned>(random() % kAesEncoderIndexes);
}

}  // namespace

extern "C" PWD_POLICY_API int login_password_encrypt(const char *password, char *output,
                                                     const char *index, unsigned int size) {
    if (password == nullptr || output == nullptr) return 0;
    const size_t length = std::strlen(password);
    const size_t text_length = aes_text_length(length);
    if (text_length >= size || text_length >= kAesWorkSize) return 0;

    unsigned table_index = 0;
    if (index != nullptr && index[0] != '\0') {
        const std::optional<unsigned> given = index_from_digits(index);
        if (!given) return 0;
        table_index = *given;
    } else {
        table_index = random_index();
    }
    if (length == 0) return 0;

    WipedBuffer<kAesWorkSize> ciphertext;
    if (!aes_128_cfb_crypt(aes_key_at(table_index), aes_iv_at(table_index),
                           reinterpret_cast<const unsigned char *>(password), length,
                           ciphertext.bytes(), CipherDirection::kEncrypt)) {
        return 0;
    }

    char base64[kAesWorkSize];
    const int base64_length =
        base64_encode(ciphertext.bytes(), static_cast<int>(length), base64, sizeof base64);
    // The buffer was checked for exactly the base64 length of the password: a
    // chain that wrote anything else counts as failed.
    if (base64_length <= 0 || static_cast<size_t>(base64_length) != text_length - kAesFrameSize) {
        std::memset(output, 0, size);
        return 0;
    }

    (void)std::snprintf(output, kAesHeadSize + 1, "%c%s%c%03x%c", '$', "10", '$', table_index, '$');
    std::memcpy(output + kAesHeadSize, base64, static_cast<size_t>(base64_length));
    output[kAesHeadSize + static_cast<size_t>(base64_length)] = '$';
    output[kAesHeadSize + static_cast<size_t>(base64_length) + 1] = '\0';
    return PWD_CRYPT_CIPHER;
}

extern "C" PWD_POLICY_API int login_chk_get_aes_len(int len) {
    // Computed wide: a length near INT_MAX would overflow int; such a form
    // cannot exist, and the result saturates.
    const int64_t text_length = (static_cast<int64_t>(len) + 2) / 3 * 4 + 9;
    return text_length > INT32_MAX ? INT32_MAX : static_cast<int>(text_length);
}
