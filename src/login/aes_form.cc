// SPDX-License-Identifier: Apache-2.0
// The AES form: its frame check, the encoder, and the decoding behind
// login_password_decrypt.
#include "login/aes_form.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "login/base64_bio.h"
#include "login/hex_digits.h"
#include "parse_decimal.h"
#include "pwd_policy.h"
#include "wiped_buffer.h"

namespace pwd_policy::detail {
namespace {

// At most the first four index digits count.
constexpr size_t kCountedIndexDigits = 4;

// The index from decimal digits, modulo 1024; nothing when a counted
// character is not a decimal digit (it could make the value negative, outside
// the tables).
std::optional<unsigned> index_from_digits(const char *digits) noexcept {
    const std::string_view counted(digits, ::strnlen(digits, kCountedIndexDigits));
    if (counted.empty()) return 0;
    const std::optional<int64_t> value = parse_decimal(counted, 0, 9999);
    if (!value) return std::nullopt;
    return static_cast<unsigned>(*value) % kAesEncoderIndexes;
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

std::optional<unsigned> aes_text_index(const char *text) noexcept {
    if (text == nullptr) return std::nullopt;
    const size_t length = std::strlen(text);
    // The frame and at least one base64 character.
    if (length < kAesFrameSize + 1) return std::nullopt;
    if (std::memcmp(text, kAesPrefix, kAesPrefixSize) != 0) return std::nullopt;
    if (text[length - 1] != '$' || text[kAesHeadSize - 1] != '$') return std::nullopt;
    unsigned index = 0;
    for (size_t i = kAesPrefixSize; i < kAesHeadSize - 1; ++i) {
        const int digit = hex_digit_value(text[i]);
        if (digit < 0) return std::nullopt;
        index = index * 16 + static_cast<unsigned>(digit);
    }
    if (index > kAesMaxIndex) return std::nullopt;
    return index;
}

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

extern "C" PWD_POLICY_API int login_password_encrypt(const char *password, char *output,
                                                     const char *index, unsigned int size) {
    using namespace pwd_policy::detail;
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

extern "C" PWD_POLICY_API int login_chk_isvalid_aes_pwd(const char *text) {
    return pwd_policy::detail::aes_text_index(text).has_value() ? 1 : 0;
}
