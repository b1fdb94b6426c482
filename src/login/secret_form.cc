// SPDX-License-Identifier: Apache-2.0
// The secret form: "$1$", a 4-character salt, "$" and 16 characters mapped
// from the MD5 digest of salt, password and the built-in secret suffix.
#include <climits>
#include <cstring>
#include <string_view>

#include "ct_equal.h"
#include "login/builtin_tables.h"
#include "login/md5_digest.h"
#include "login/secret_form.h"
#include "pwd_policy.h"
#include "wiped_buffer.h"

namespace {

using pwd_policy::detail::WipedBuffer;
using pwd_policy::detail::WipedHeapBuffer;

constexpr size_t kSaltSize = 4;
constexpr size_t kDigestSize = 16;
constexpr size_t kTextLength = 24;  // without the NUL
// The work buffer holds salt, password and suffix (at most 68 bytes beyond
// the password) with room to spare.
constexpr size_t kWorkExtra = 72;
constexpr unsigned kSaltDrawMask = 255;

static_assert(kSaltSize + pwd_policy::detail::kSecretSuffixSize < kWorkExtra);
static_assert(kTextLength + 1 == PWD_POLICY_SECRET_TEXT_SIZE);

// Bit 6 and the low four bits of the byte choose one of 0-9, A-F, p-z.
constexpr char digest_char(unsigned char b) noexcept {
    unsigned ch = (b & 0x4Fu) | 0x30u;
    if (ch >= 0x3Au && ch <= 0x3Fu) {
        ch += 7;
    } else if (ch >= 0x7Bu && ch <= 0x7Fu) {
        ch -= 5;
    }
    return static_cast<char>(ch);
}

static_assert(digest_char(0x00) == '0' && digest_char(0x0A) == 'A' && digest_char(0x0F) == 'F');
static_assert(digest_char(0x40) == 'p' && digest_char(0x4A) == 'z' && digest_char(0x4B) == 'v');
static_assert(digest_char(0xFF) == 'z' && digest_char(0xB9) == '9');

}  // namespace

namespace pwd_policy::detail {

// The random value is drawn first on every call, used or not, so the
// generator advances the same way whatever the arguments.
int secret_encrypt(const char *password, char *output, const char *salt) noexcept {
    const auto draw = static_cast<unsigned long>(random());
    if (password == nullptr || output == nullptr || password[0] == '\0') return -1;

    // A given salt is at most its first 4 bytes; a zero byte ends it early.
    char salt_text[kSaltSize + 1] = {};
    if (salt != nullptr) {
        std::memcpy(salt_text, salt, strnlen(salt, kSaltSize));
    } else {
        salt_table().copy(salt_text, kSaltSize, draw & kSaltDrawMask);
    }
    const size_t salt_len = std::strlen(salt_text);

    const size_t password_len = std::strlen(password);
    const std::string_view suffix = secret_suffix();
    const size_t input_len = salt_len + password_len + suffix.size();
    if (input_len > UINT_MAX) return -1;  // the digest takes a 32-bit length

    WipedBuffer<kDigestSize> digest;
    {
        // The digest input holds the clear password and the suffix.
        WipedHeapBuffer work(password_len + kWorkExtra);
        if (!work.valid()) return -1;
        unsigned char *at = work.bytes();
        std::memcpy(at, salt_text, salt_len);
        std::memcpy(at + salt_len, password, password_len);
        std::memcpy(at + salt_len + password_len, suffix.data(), suffix.size());
        if (md5_digest(work.bytes(), static_cast<unsigned int>(input_len), digest.bytes()) != 1)
            return -1;
    }

    // "$1$", the salt right-aligned with spaces in its 4 places (the text
    // stays 24 characters), "$", then the 16 digest characters. Written
    // directly into the output, now that nothing can fail: formatting it
    // costs more than the digest.
    char *at = output;
    *at++ = '$';
    *at++ = '1';
    *at++ = '$';
    for (size_t i = salt_len; i < kSaltSize; ++i) *at++ = ' ';
    std::memcpy(at, salt_text, salt_len);
    at += salt_len;
    *at++ = '$';
    for (size_t i = 0; i < kDigestSize; ++i) *at++ = digest_char(digest.bytes()[i]);
    *at = '\0';
    return 0;
}

int secret_is_good(const char *text) noexcept {
    if (text == nullptr || std::strlen(text) != kTextLength) return 0;
    return text[0] == '$' && text[2] == text[0] && text[7] == '$' ? 1 : 0;
}

// Encodes the password again with the stored salt and compares the whole
// texts in constant time.
int secret_equal(const char *password, const char *secret) noexcept {
    if (secret_is_good(secret) != 1) return 0;
    // The encoder writes exactly the 24 characters and the NUL.
    WipedBuffer<PWD_POLICY_SECRET_TEXT_SIZE> fresh;
    if (secret_encrypt(password, fresh.data(), secret + 3) != 0) return 0;
    // Both texts are 24 characters: the stored one passed the shape test, the
    // encoder writes no other length.
    return ct_equal(std::string_view(fresh.data()), std::string_view(secret, kTextLength)) ? 1 : 0;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int login_secret_encrypt(const char *password, char *output,
                                                   const char *salt) {
    return pwd_policy::detail::secret_encrypt(password, output, salt);
}

extern "C" PWD_POLICY_API int login_chk_isgood_secret(const char *text) {
    return pwd_policy::detail::secret_is_good(text);
}

extern "C" PWD_POLICY_API int login_chk_secret_equal(const char *password, const char *secret) {
    return pwd_policy::detail::secret_equal(password, secret);
}
