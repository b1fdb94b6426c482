// Which key a priv-form text uses and which key character goes with each
// byte. The encoder and the decoder both use these, so a text always decodes
// with the characters it was encoded with.
#ifndef PWD_POLICY_LOGIN_PRIV_KEY_POSITION_H
#define PWD_POLICY_LOGIN_PRIV_KEY_POSITION_H

#include <cstddef>

#include "login/builtin_tables.h"

namespace pwd_policy::detail {

// The long key is the priv key written twice.
inline constexpr size_t kPrivLongKeySize = 2 * kPrivKeySize;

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

}  // namespace pwd_policy::detail

#endif
