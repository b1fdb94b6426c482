// The encoding step of the SHA-256 form.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "login/builtin_tables.h"
#include "login/evp_algorithms.h"
#include "login/sha256_form.h"
#include "login/wipe.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"

namespace pwd_policy::detail {
namespace {

constexpr size_t kDerivedSize = 40;
constexpr unsigned kSaltDrawMask = 255;
// The form's marker: 28 printed as "%02x" gives "1c".
constexpr unsigned kFormMarker = 28;

static_assert(kSha256TextLength + 1 == PWD_POLICY_SHA256_TEXT_SIZE);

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

}  // namespace

int login_sha256_encrypt_detail(const char *input, char *output, const char *salt,
                                int iter) noexcept {
    if (input == nullptr || output == nullptr || iter < 0) {
        PWD_POLICY_DEBUG("param is null!\r\n");
        return -1;
    }

    char salt_text[kSha256SaltLength + 1] = {};
    if (salt != nullptr) {
        PWD_POLICY_DEBUG("salt is not null[%s]\r\n", kDebugMask);
        const size_t salt_len = std::strlen(salt);
        if (salt_len < kSha256SaltLength) {
            PWD_POLICY_DEBUG("salt len[%d] is error!\r\n", static_cast<int>(salt_len));
            return -1;
        }
        std::memcpy(salt_text, salt, kSha256SaltLength);  // the rest is ignored
    } else {
        PWD_POLICY_DEBUG("salt is null, distributed by password.\r\n");
        // The next value of the process's sequence; the generator is not
        // seeded here.
        const auto offset = static_cast<unsigned long>(random()) & kSaltDrawMask;
        salt_table().copy(salt_text, kSha256SaltLength, offset);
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

}  // namespace pwd_policy::detail
