// SPDX-License-Identifier: Apache-2.0
// The priv form: an offset of two decimal digits, then each password byte
// XORed with its key character as two lower-case hex digits. The encoder, the
// decoding behind login_password_decrypt, the predicates on priv texts and
// the number parser of the decoding.
#include "login/priv_form.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "login/builtin_tables.h"
#include "login/hex_digits.h"
#include "parse_decimal.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {
namespace {

// The long key is the priv key written twice.
constexpr size_t kPrivLongKeySize = 2 * kPrivKeySize;

// Passwords of up to 62 bytes use the key itself, longer ones the long key.
constexpr size_t priv_key_length_for_password(size_t password_length) noexcept {
    return password_length <= kPrivKeySize ? kPrivKeySize : kPrivLongKeySize;
}

// The decoder tells the key by the text: 2 offset digits and 2 hex digits per
// byte, so a text of up to 126 characters holds at most 62 bytes.
constexpr size_t priv_key_length_for_text(size_t text_length) noexcept {
    return text_length < 2 + 2 * kPrivKeySize + 1 ? kPrivKeySize : kPrivLongKeySize;
}

// The key position of byte 0 for a text of `length` bytes with `offset` and a
// key of `key_length` characters. An offset that leaves room for the whole
// text is used as it is; otherwise it is reduced modulo (length + key
// length), and a start still past the key falls back to the key's start.
constexpr size_t priv_key_start(size_t offset, size_t length, size_t key_length) noexcept {
    size_t start = offset + length < key_length ? offset : offset % (length + key_length);
    if (start >= key_length) start = 0;
    return start;
}

// The key characters for the bytes of one text, in order: from the start
// position to the key's end, then again from its beginning.
class PrivKeyStream {
  public:
    PrivKeyStream(size_t offset, size_t length, size_t key_length) noexcept
        : key_length_(key_length), position_(priv_key_start(offset, length, key_length)) {}

    unsigned char next() noexcept {
        // Long-key position p holds the same character as key position p % 62.
        const unsigned char c = static_cast<unsigned char>(priv_key()[position_ % kPrivKeySize]);
        position_ = (position_ + 1) % key_length_;
        return c;
    }

  private:
    size_t key_length_;
    size_t position_;
};

// Random offsets stay in 0..15.
constexpr long kRandomOffsetMask = 15;

// The offset from two decimal digits, -1 when the first two characters are not
// both digits: another character would give an offset outside the key or one
// that does not fit the two-digit field.
int offset_from_digits(const char *digits) noexcept {
    if (::strnlen(digits, 2) < 2) return -1;
    const std::optional<int64_t> offset = parse_decimal(std::string_view(digits, 2), 0, 99);
    return offset ? static_cast<int>(*offset) : -1;
}

// Reseeds the process-wide generator from the processor time on every call.
int random_offset() noexcept {
    srandom(static_cast<unsigned int>(static_cast<uint64_t>(clock())));
    return static_cast<int>(random() & kRandomOffsetMask);
}

}  // namespace

int login_password_priv_decrypt(const char *text, char *output, int size) noexcept {
    if (text == nullptr || output == nullptr || size < kPrivDecodeMinBuffer) return 0;
    const size_t text_length = std::strlen(text);
    if (text_length < 4 || text_length % 2 != 0) return 0;
    // Any other offset character would place the key outside the key string.
    const int digits_offset = offset_from_digits(text);
    if (digits_offset < 0) return 0;

    const size_t offset = static_cast<size_t>(digits_offset);
    const size_t length = (text_length - 2) / 2;
    PrivKeyStream key(offset, length, priv_key_length_for_text(text_length));

    // Each pair is read as the hex number "0x" followed by the pair: a pair
    // that is not two hex digits gives the value of its leading hex digit, or
    // 0 when its first character is none.
    char pair[5] = {'0', 'x', '\0', '\0', '\0'};
    const size_t capacity = static_cast<size_t>(size) - 1;
    size_t written = 0;
    for (size_t i = 0; i < length && written < capacity; ++i) {
        pair[2] = text[2 + 2 * i];
        pair[3] = text[3 + 2 * i];
        const unsigned value = static_cast<unsigned>(parse_unsigned_text(pair));
        output[written++] = static_cast<char>(key.next() ^ (value & 0xffu));
    }
    output[written] = '\0';
    return PWD_CRYPT_CIPHER;
}

// Tells the priv form (and clear text) from the '$'-forms; the rest of the
// text is not examined.
int is_priv_text(const char *text) noexcept {
    return text == nullptr || text[0] != '$' ? 1 : 0;
}

// strtoul with base 0 (0x: hex, leading 0: octal, else decimal), cut to its
// low 32 bits. The end position is not reported. A NULL text reads as 0.
int parse_unsigned_text(const char *str) noexcept {
    if (str == nullptr) return 0;
    return static_cast<int>(static_cast<uint32_t>(std::strtoul(str, nullptr, 0)));
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int login_password_priv_encrypt(const char *password, char *output,
                                                          const char *offset, int size) {
    using namespace pwd_policy::detail;
    if (password == nullptr || output == nullptr || size < kPrivEncodeMinBuffer) return 0;
    const int start_offset = offset != nullptr ? offset_from_digits(offset) : random_offset();
    if (start_offset < 0) return 0;

    const size_t length = std::strlen(password);
    PrivKeyStream key(static_cast<size_t>(start_offset), length,
                      priv_key_length_for_password(length));
    output[0] = static_cast<char>('0' + start_offset / 10);
    output[1] = static_cast<char>('0' + start_offset % 10);
    output[2] = '\0';

    // Each pair is written with its NUL; the text stops once it reaches
    // size - 2 characters, so the next pair and NUL would not fit.
    const size_t stop_length = static_cast<size_t>(size) - 2;
    size_t text_length = 2;
    for (size_t i = 0; i < length; ++i) {
        const unsigned value = static_cast<unsigned char>(password[i]) ^ key.next();
        output[text_length] = kLowerHexDigits[value >> 4];
        output[text_length + 1] = kLowerHexDigits[value & 0xf];
        output[text_length + 2] = '\0';
        text_length += 2;
        if (text_length >= stop_length) break;
    }
    return PWD_CRYPT_CIPHER;
}

extern "C" PWD_POLICY_API int login_chk_priv_password(const char *text) {
    return pwd_policy::detail::is_priv_text(text);
}

// Every character a hex digit; the empty text passes.
extern "C" PWD_POLICY_API int login_chk_isvalid_encrypted_pwd(const char *text) {
    if (text == nullptr) return 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (pwd_policy::detail::hex_digit_value(*c) < 0) return 0;
    }
    return 1;
}

extern "C" PWD_POLICY_API int parse_unsigned(const char *str, char * /*unused*/) {
    return pwd_policy::detail::parse_unsigned_text(str);
}
