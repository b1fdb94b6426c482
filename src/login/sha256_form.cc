// SPDX-License-Identifier: Apache-2.0
// The SHA-256 form: "$1c$", a 10-character salt, "$", 40 characters mapped
// from PBKDF2-HMAC-SHA256 output, "$". 56 characters; the iteration count is
// not recorded in the text but kept in pwd_sha256_iter, the library's only
// state.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ct_equal.h"
#include "login/builtin_tables.h"
#include "login/evp_algorithms.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "wiped_buffer.h"

// A plain integer, read at every encoding and verification without
// synchronisation: a caller that changes it while other threads encode or
// verify orders those calls itself. Never written back anywhere.
extern "C" {
PWD_POLICY_API int pwd_sha256_iter = 1000;
}

namespace {

using namespace pwd_policy::detail;

constexpr size_t kTextLength = 56;  // without the NUL
constexpr size_t kSaltLength = 10;
constexpr size_t kSaltPos = 4;
constexpr std::string_view kPrefix = "$1c$";
constexpr size_t kSaltEndPos = 14;  // the '$' after the salt
constexpr size_t kLastPos = kTextLength - 1;
constexpr size_t kDerivedSize = 40;
constexpr unsigned kSaltDrawMask = 255;
// The form's marker: 28 printed as "%02x" gives "1c".
constexpr unsigned kFormMarker = 28;
// Characters that break the texts when they are quoted in configuration.
constexpr std::string_view kSpecialChars = "'\"\\?";

static_assert(kTextLength + 1 == PWD_POLICY_SHA256_TEXT_SIZE);

// Keeps bits 1-4 and 6 and sets bit 5; the two values that would be a space
// or a double quote move up by one to '!' and '#'. 32 characters in all, none
// of them a space, quote, apostrophe, backslash or question mark.
constexpr char hash_char(unsigned char b) noexcept {
    unsigned value = 0x20u | (b & 0x5Eu);
    if (((b & 0x7Cu) | 0x20u) == 0x20u) value += 1;
    return static_cast<char>(value);
}

static_assert(hash_char(0x00) == '!' && hash_char(0x02) == '#' && hash_char(0x04) == '$');
static_assert(hash_char(0xFF) == '~' && hash_char(0x01) == '!' && hash_char(0xA3) == '#');

// Visible ASCII: 0x21..0x7E, judged as a signed byte so that every byte from
// 0x80 up is outside.
bool is_visible(char c) noexcept {
    const auto value = static_cast<signed char>(c);
    return value >= 0x21 && value <= 0x7E;
}

// Writes the SHA-256 form of input with the first 10 characters of salt (or a
// salt drawn from the salt table when salt is NULL) and iter iterations.
// 0 on success; -1 otherwise, output untouched. Writes debug lines.
int encode_sha256_form(const char *input, char *output, const char *salt, int iter) noexcept {
    if (input == nullptr || output == nullptr || iter < 0) {
        PWD_POLICY_DEBUG("param is null!\r\n");
        return -1;
    }

    char salt_text[kSaltLength + 1] = {};
    if (salt != nullptr) {
        PWD_POLICY_DEBUG("salt is not null[%s]\r\n", kDebugMask);
        const size_t salt_len = std::strlen(salt);
        if (salt_len < kSaltLength) {
            PWD_POLICY_DEBUG("salt len[%d] is error!\r\n", static_cast<int>(salt_len));
            return -1;
        }
        std::memcpy(salt_text, salt, kSaltLength);  // the rest is ignored
    } else {
        PWD_POLICY_DEBUG("salt is null, distributed by password.\r\n");
        // The next value of the process's sequence; the generator is not
        // seeded here.
        const auto offset = static_cast<unsigned long>(random()) & kSaltDrawMask;
        salt_table().copy(salt_text, kSaltLength, offset);
    }

    WipedBuffer<kDerivedSize + 1> derived;
    PWD_POLICY_DEBUG("input[%s] salt[%s] iter[%d]\r\n", kDebugMask, kDebugMask, iter);
    const EVP_MD *md = sha256();
    if (md == nullptr || PKCS5_PBKDF2_HMAC(input, static_cast<int>(std::strlen(input)),
                                           reinterpret_cast<const unsigned char *>(salt_text),
                                           static_cast<int>(std::strlen(salt_text)), iter, md,
                                           static_cast<int>(kDerivedSize), derived.bytes()) == 0) {
        PWD_POLICY_DEBUG("PKCS5_PBKDF2_HMAC failed!\r\n");
        return -1;
    }

    WipedBuffer<kDerivedSize + 1> chars;
    for (size_t i = 0; i < kDerivedSize; ++i) chars.data()[i] = hash_char(derived.bytes()[i]);
    // Built aside and copied last: on every failure the caller's buffer is
    // left as it was.
    WipedBuffer<PWD_POLICY_SHA256_TEXT_SIZE> text;
    std::snprintf(text.data(), text.size(), "$%02x$%10s$%40s$", kFormMarker, salt_text,
                  chars.data());
    std::memcpy(output, text.data(), text.size());
    PWD_POLICY_DEBUG("output[%s]\r\n", kDebugMask);
    return 0;
}

// 1 when text has the form's length, fixed characters and character set;
// else 0. The salt and hash fields are not examined beyond the character
// rules: '$' may occur inside them. Writes debug lines.
int is_sha256_form(const char *text) noexcept {
    if (text == nullptr) {
        PWD_POLICY_DEBUG("param is error!\r\n");
        return 0;
    }
    PWD_POLICY_DEBUG("ciphertext[%s]\r\n", kDebugMask);
    const std::string_view form(text);
    if (form.size() != kTextLength) {
        PWD_POLICY_DEBUG("ciphertext len[%d] is error!\r\n", static_cast<int>(form.size()));
        return 0;
    }
    if (form.substr(0, kPrefix.size()) != kPrefix || form[kSaltEndPos] != '$' ||
        form[kLastPos] != '$') {
        PWD_POLICY_DEBUG("ciphertext fixed characters or separator error!\r\n");
        return 0;
    }
    for (const char c : form) {
        if (!is_visible(c)) {
            PWD_POLICY_DEBUG("ciphertext contains invisible characters, error!\r\n");
            return 0;
        }
        if (kSpecialChars.find(c) != std::string_view::npos) {
            PWD_POLICY_DEBUG("ciphertext contains some special characters, error!\r\n");
            return 0;
        }
    }
    return 1;
}

}  // namespace

extern "C" PWD_POLICY_API int login_sha256_encrypt(const char *input, char *output,
                                                   const char *salt) {
    if (input == nullptr || output == nullptr) {
        PWD_POLICY_DEBUG("input or output is null!\r\n");
        return -1;
    }
    return encode_sha256_form(input, output, salt, pwd_sha256_iter);
}

// Derives the clear text again with the stored salt and the current count and
// compares the whole texts in constant time.
extern "C" PWD_POLICY_API int login_chk_password(const char *cleartext, const char *ciphertext,
                                                 int type) {
    if (cleartext == nullptr || ciphertext == nullptr) {
        PWD_POLICY_DEBUG("cleartext or ciphertext is null!\r\n");
        return 0;
    }
    PWD_POLICY_DEBUG("[login_chk_password]pwd encrypt type is: %d\r\n", type);
    if (type != PWD_ENCRYPT_SHA256) return 0;
    const int iter = pwd_sha256_iter;
    if (is_sha256_form(ciphertext) != 1) {
        PWD_POLICY_DEBUG("ciphertext[%s] is error!\r\n", kDebugMask);
        return 0;
    }
    char salt[kSaltLength + 1] = {};
    std::memcpy(salt, ciphertext + kSaltPos, kSaltLength);
    PWD_POLICY_DEBUG("cleartext[%s] ciphertext[%s] iter[%d]\r\n", kDebugMask, kDebugMask, iter);

    WipedBuffer<PWD_POLICY_SHA256_TEXT_SIZE> fresh;
    if (encode_sha256_form(cleartext, fresh.data(), salt, iter) != 0) {
        PWD_POLICY_DEBUG("sha256 encrypt detail failed!\r\n");
        return 0;
    }
    // The stored text passed the form check and the encoding step writes no
    // other length: both are 56 characters.
    if (ct_equal(std::string_view(fresh.data()), std::string_view(ciphertext, kTextLength)))
        return 1;
    PWD_POLICY_DEBUG("ciphertext and password compare failed!\r\n");
    return 0;
}

extern "C" PWD_POLICY_API int login_chk_isgood_password(const char *ciphertext, int type) {
    if (ciphertext == nullptr) {
        PWD_POLICY_DEBUG("ciphertext is null!\r\n");
        return 0;
    }
    PWD_POLICY_DEBUG("[login_chk_isgood_password]pwd encrypt type is: %d\r\n", type);
    return type == PWD_ENCRYPT_SHA256 ? is_sha256_form(ciphertext) : 0;
}

// Zero is accepted and reaches the derivation unchanged.
extern "C" PWD_POLICY_API int login_pwd_set_iter(int iter, int type) {
    if (iter < 0) {
        PWD_POLICY_DEBUG("iter is error!\r\n");
        return -1;
    }
    PWD_POLICY_DEBUG("pwd encrypt type is: %d, iter is: %d\r\n", type, iter);
    if (type != PWD_ENCRYPT_SHA256) return -1;
    pwd_sha256_iter = iter;
    return 0;
}
