// The priv form's decoding, reached by callers through login_password_decrypt.
#include <cstring>

#include "login/hex_digits.h"
#include "login/priv_form.h"
#include "login/priv_key_position.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {

int login_password_priv_decrypt(const char *text, char *output, int size) noexcept {
    if (text == nullptr || output == nullptr || size < kPrivDecodeMinBuffer) return 0;
    const size_t text_length = std::strlen(text);
    if (text_length < 4 || text_length % 2 != 0) return 0;
    // Any other offset character would place the key outside the key string.
    if (!is_decimal_digit(text[0]) || !is_decimal_digit(text[1])) return 0;

    const size_t offset = static_cast<size_t>(10 * (text[0] - '0') + (text[1] - '0'));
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
        const unsigned value = static_cast<unsigned>(parse_unsigned(pair, nullptr));
        output[written++] = static_cast<char>(key.next() ^ (value & 0xffu));
    }
    output[written] = '\0';
    return PWD_CRYPT_CIPHER;
}

}  // namespace pwd_policy::detail
