// SPDX-License-Identifier: Apache-2.0
#include "forms_model.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "login/builtin_tables.h"

namespace pwd_policy_fuzz {
namespace {

namespace tables = pwd_policy::detail;

// Stops the run when the model itself cannot go on: a broken precondition or an OpenSSL call that
// failed. A text or count that is merely refused comes back as nullopt instead, so the caller can
// compare it.
[[noreturn]] void model_failed(const char *what) {
    std::fprintf(stderr, "fuzz model: %s\n", what);
    std::abort();
}

// The key character of byte i of an n-byte text at offset o, key length L
// (the 62-character key, or the same key twice).
char priv_key_char(unsigned o, size_t n, size_t i, size_t key_length) {
    const std::string_view key = tables::priv_key();
    // Worked with a 62-character key and n = 5: offset 60 gives 60 % 67 = 60, and byte 3 then
    // wraps to key position 1. Offset 70 gives 70 % 67 = 3, while 64 stays 64, lies past the key
    // and falls back to 0.
    size_t start = (o + n < key_length) ? o : o % (n + key_length);
    if (start >= key_length) start = 0;
    return key[((start + i) % key_length) % key.size()];
}

// Takes both cases; -1 marks a character that is no hex digit, so callers test the sign before
// they use the value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The secret form's digest characters, by bit 6 and the low four bits.
constexpr char kSecretCharsBit6Clear[] = "0123456789ABCDEF";
// The characters v to z stand twice, at 6 to 10 and at 11 to 15, so different digest bytes can
// give the same character.
constexpr char kSecretCharsBit6Set[] = "pqrstuvwxyzvwxyz";

// The SHA-256 form's 32 hash characters, by bits 1-4 and bit 6 of a byte.
constexpr char kShaChars[] = "!#$&(*,.02468:<>`bdfhjlnprtvxz|~";
static_assert(sizeof kShaChars - 1 == 32);

// A character's position here is its six-bit value; model_unbase64 relies on that order.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string model_priv_text(std::string_view password, unsigned offset) {
    const size_t n = password.size();
    // The text will be 2 + 2n characters long, so this limit matches the one in model_priv_decode:
    // 62 bytes give 126 characters and the short key, 63 give 128 and the long one.
    const size_t key_length = n < 63 ? 62 : 124;
    char pair[8];
    // Offsets 0 to 99 fill exactly the two digits that model_priv_decode reads back; 7 is written
    // as 07.
    std::snprintf(pair, sizeof pair, "%02u", offset);
    std::string text = pair;
    // Two lower-case hex digits a byte (snprintf a byte took a tenth of the
    // round-trip target's time).
    constexpr char kHex[] = "0123456789abcdef";
    text.reserve(2 + 2 * n);
    for (size_t i = 0; i < n; ++i) {
        const auto value = static_cast<unsigned char>(password[i]) ^
                           static_cast<unsigned char>(priv_key_char(offset, n, i, key_length));
        text += kHex[value >> 4];
        text += kHex[value & 15];
    }
    return text;
}

// The size counts the terminator, so at most size - 1 characters come back. It must be at least 1,
// since 0 would wrap and limit nothing.
std::optional<std::string> model_priv_decode(std::string_view text, size_t size) {
    const size_t m = text.size();
    if (m < 4 || m % 2 != 0) return std::nullopt;
    const size_t key_length = m < 127 ? 62 : 124;
    // The offset field holds decimal digits only: another character is no
    // priv form (the library refuses it rather than read a key position off
    // its character code).
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return std::nullopt;
    const int o = 10 * (text[0] - '0') + (text[1] - '0');
    // The full length of the text, even when the output is cut short: the key's start depends on
    // it, so a truncated n could decode with other key characters.
    const size_t n = (m - 2) / 2;
    std::string clear;
    for (size_t i = 0; i < n && clear.size() < size - 1; ++i) {
        const int high = hex_value(text[2 + 2 * i]);
        const int low = hex_value(text[3 + 2 * i]);
        // The caller must have passed the text through a hex check first. Only pairs that are
        // reached before the size limit are looked at.
        if (high < 0 || low < 0) model_failed("priv decoding model given a non-hex text");
        clear.push_back(static_cast<char>(
            (high * 16 + low) ^
            static_cast<unsigned char>(priv_key_char(static_cast<unsigned>(o), n, i, key_length))));
    }
    return clear;
}

// Reads at most four leading characters, which must be decimal digits: 98765 gives 9876 % 1024 =
// 660, and an empty text gives 0.
unsigned model_aes_index(std::string_view digits) {
    unsigned value = 0;
    for (size_t i = 0; i < digits.size() && i < 4; ++i)
        value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    return value % 1024;
}

std::string model_aes_crypt(std::string_view bytes, unsigned index, bool encrypt) {
    const std::string_view key = tables::aes_key_table().substr(index, 16);
    const std::string_view iv = tables::aes_iv_table().substr(index, 16);
    // substr clips at the end of a table, so fewer than 16 characters left shows up here. Index
    // 1024, which model_aes_clear lets through, needs tables of at least 1040 characters.
    if (key.size() != 16 || iv.size() != 16) model_failed("AES index outside the tables");
    // Fetched once: each call through EVP_aes_128_cfb128() fetched the
    // cipher's implementation again.
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr);
    if (cipher == nullptr) model_failed("no AES-128-CFB cipher");
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (context == nullptr) model_failed("no cipher context");
    std::string out(bytes.size() + 32, '\0');
    int length = 0;
    int final_length = 0;
    if (EVP_CipherInit_ex(
            context, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.data()),
            reinterpret_cast<const unsigned char *>(iv.data()), encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &length,
                         reinterpret_cast<const unsigned char *>(bytes.data()),
                         static_cast<int>(bytes.size())) != 1 ||
        EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char *>(out.data()) + length,
                           &final_length) != 1)
        model_failed("EVP AES-128-CFB failed");
    EVP_CIPHER_CTX_free(context);
    // CFB mode adds no padding, so the result is as long as the input; the 32 spare bytes are cut
    // off here.
    out.resize(static_cast<size_t>(length + final_length));
    return out;
}

std::string model_base64(std::string_view bytes) {
    // EVP_EncodeBlock also writes a NUL, hence the one byte more, and leaves it out of its result:
    // 5 bytes need 9 characters of room and return 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()),
                                       reinterpret_cast<const unsigned char *>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::optional<std::string> model_unbase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    for (size_t at = 0; at < text.size(); at += 4) {
        unsigned group = 0;
        int pad = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[at + j];
            unsigned value = 0;
            if (c == '=') {
                // Padding only at the end, in the last two places.
                if (at + 4 != text.size() || j < 2) return std::nullopt;
                ++pad;
            } else {
                // Once a padding character is seen, only padding may follow, so AB=C is refused.
                if (pad > 0) return std::nullopt;
                // strchr also finds the terminator, so a NUL in the text would pass as value 64
                // without the separate test.
                const char *found = std::strchr(kBase64Alphabet, c);
                if (c == '\0' || found == nullptr) return std::nullopt;
                value = static_cast<unsigned>(found - kBase64Alphabet);
            }
            group = group << 6 | value;
        }
        // The group holds 24 bits, with padding counted as zeros. QQ== gives 0x410000, the single
        // byte 0x41; QR== gives 0x411000, whose leftover bits make the check below refuse it.
        bytes.push_back(static_cast<char>(group >> 16));
        if (pad < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xff));
        if (pad < 1) bytes.push_back(static_cast<char>(group & 0xff));
        // Canonical: the bits that padding drops are zero.
        if ((pad == 1 && (group & 0xff) != 0) || (pad == 2 && (group & 0xffff) != 0))
            return std::nullopt;
    }
    return bytes;
}

std::string model_aes_text(std::string_view password, unsigned index) {
    char head[16];
    // The index is written as three hex digits, so 10 becomes 00a and 1024 becomes 400.
    std::snprintf(head, sizeof head, "$10$%03x$", index);
    return head + model_base64(model_aes_crypt(password, index, true)) + "$";
}

std::optional<std::string> model_aes_clear(std::string_view text) {
    if (text.size() < 10 || text.substr(0, 4) != "$10$" || text[7] != '$' || text.back() != '$')
        return std::nullopt;
    unsigned index = 0;
    for (size_t i = 4; i < 7; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) return std::nullopt;
        index = index * 16 + static_cast<unsigned>(digit);
    }
    if (index > 1024) return std::nullopt;
    // Eight characters of head and the closing dollar sign are taken off. As the length must also
    // be a multiple of 4, the longest body accepted below is 508 characters.
    const std::string_view base64 = text.substr(8, text.size() - 9);
    if (base64.size() >= 512) return std::nullopt;
    const std::optional<std::string> cipher = model_unbase64(base64);
    if (!cipher) return std::nullopt;
    std::string clear = model_aes_crypt(*cipher, index, false);
    // Decrypted bytes may hold a NUL anywhere; the clear text ends at the first one, as a C string
    // does.
    const size_t nul = clear.find('\0');
    if (nul != std::string::npos) clear.resize(nul);
    return clear;
}

std::string model_secret_text(std::string_view password, std::string_view salt) {
    if (salt.size() > 4) model_failed("secret model given a salt over 4 characters");
    // One fetched algorithm and one context for every call (EVP_md5() in
    // EVP_Digest fetches and makes a context each time).
    static EVP_MD *const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    // The context is shared by all calls and set up afresh by EVP_DigestInit_ex, so calls must not
    // overlap.
    static EVP_MD_CTX *const context = EVP_MD_CTX_new();
    const std::string_view suffix = tables::secret_suffix();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (md5 == nullptr || context == nullptr || EVP_DigestInit_ex(context, md5, nullptr) != 1 ||
        EVP_DigestUpdate(context, salt.data(), salt.size()) != 1 ||
        EVP_DigestUpdate(context, password.data(), password.size()) != 1 ||
        EVP_DigestUpdate(context, suffix.data(), suffix.size()) != 1 ||
        EVP_DigestFinal_ex(context, digest, &length) != 1 || length != 16)
        model_failed("EVP MD5 failed");
    char text[24];
    std::memcpy(text, "$1$    ", 7);
    // A short salt is right-aligned behind spaces: ab gives two spaces and ab. The digest above
    // covers only the salt itself, so recomputing from the four characters of the field gives
    // another digest.
    std::memcpy(text + 7 - salt.size(), salt.data(), salt.size());
    text[7] = '$';
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned char b = digest[i];
        // Bits 4, 5 and 7 are dropped: 0x8B has bit 6 clear and gives B, while 0xCB and 0x46 both
        // give v.
        text[8 + i] = ((b & 0x40) != 0 ? kSecretCharsBit6Set : kSecretCharsBit6Clear)[b & 15];
    }
    return std::string(text, sizeof text);
}

std::optional<std::string> model_sha256_text(std::string_view password, std::string_view salt,
                                             int iterations) {
    // The salt fills a fixed field of ten characters, so callers cut it to length first. A count
    // that PBKDF2 refuses is an answer, nullopt, and not a model failure.
    if (salt.size() != 10) model_failed("SHA-256 model given a salt not of 10 characters");
    unsigned char derived[40];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof derived,
                          derived) != 1)
        return std::nullopt;
    char text[56];
    std::memcpy(text, "$1c$", 4);
    std::memcpy(text + 4, salt.data(), salt.size());
    text[14] = '$';
    for (size_t i = 0; i < sizeof derived; ++i) {
        const unsigned char b = derived[i];
        // Bits 1 to 4 form the low part of the index and bit 6 adds 16: 0xD3 gives 9 + 16 = 25,
        // the character r. Bits 0, 5 and 7 have no effect, so 0xD2 gives r too.
        text[15 + i] = kShaChars[(b >> 1 & 15) | (b >> 6 & 1) << 4];
    }
    text[55] = '$';
    // The array has no terminator, so the length is passed: 4 + 10 + 1 + 40 + 1 = 56.
    return std::string(text, sizeof text);
}

}  // namespace pwd_policy_fuzz
