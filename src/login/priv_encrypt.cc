// The priv form's encoder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "login/hex_digits.h"
#include "login/priv_form.h"
#include "login/priv_key_position.h"
#include "pwd_policy.h"

namespace {

using namespace pwd_policy::detail;

// Random offsets stay in 0..15.
constexpr long kRandomOffsetMask = 15;

// The offset from two decimal digits, -1 when the first two characters are not
// both digits: another character would give an offset outside the key or one
// that does not fit the two-digit field.
int offset_from_digits(const char *digits) noexcept {
    if (!is_decimal_digit(digits[0]) || !is_decimal_digit(digits[1])) return -1;
    return 10 * (digits[0] - '0') + (digits[1] - '0');
}

// Reseeds the process-wide generator from the processor time on every call.
int random_offset() noexcept {
    srandom(static_cast<unsigned int>(static_cast<uint64_t>(clock())));
    return static_cast<int>(random() & kRandomOffsetMask);
}

}  // namespace

extern "C" PWD_POLICY_API int login_password_priv_encrypt(const char *password, char *output,
                                                          const char *offset, int size) {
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
