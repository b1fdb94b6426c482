// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/forms.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "ct_equal.h"
#include "pwd_policy.h"
#include "pwd_policy_store/cost.h"
#include "wiped_buffer.h"

namespace pwd_policy::store {

// Puts the stored password forms behind one table, whose rows hold a form's name, prefix and salt
// length and the functions that check, verify and encode it. The public functions find a row by
// enum value, by name or by the look of a stored text, then call through its pointers, so the
// differences between forms stay in the small wrappers above the table. Encoding draws a fresh
// salt or index from OpenSSL's random source and works in a stack buffer that is wiped afterwards.
const char kNoUserText[] = "$1c$NoSuchUser$!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!$";

namespace {

constexpr char kSaltAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Less one for the terminating zero of the literal, which must never be picked as a salt
// character.
constexpr unsigned kSaltAlphabetSize = sizeof kSaltAlphabet - 1;  // 62
// 248 = 4 * 62: bytes from here on would favour the first characters.
constexpr unsigned kSaltByteLimit = 256 - 256 % kSaltAlphabetSize;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A decoded reversible text: held on the stack and wiped on every way out.
bool decoded_equals(const char *password, const char *stored) {
    // One byte more than the longest password, for the terminating zero.
    detail::WipedBuffer<kMaxPasswordLength + 1> decoded;
    if (login_password_decrypt(stored, decoded.data(), static_cast<int>(decoded.size())) !=
        PWD_CRYPT_CIPHER)
        return false;
    return detail::ct_equal(decoded.c_str(), password);
}

// Here and in the wrappers below, only an exact 1 counts as yes, so any other return, an error
// code included, reads as a no.
bool sha256_well_formed(const char *stored) {
    return login_chk_isgood_password(stored, PWD_ENCRYPT_SHA256) == 1;
}
bool secret_well_formed(const char *stored) {
    return login_chk_isgood_secret(stored) == 1;
}
bool aes_well_formed(const char *stored) {
    return login_chk_isvalid_aes_pwd(stored) == 1;
}
bool priv_well_formed(const char *stored) {
    // Two offset digits and two hex digits per byte of a password the front
    // ends can hold.
    const size_t length = std::strlen(stored);
    // The shortest text is two offset digits and one byte, so the empty password has none. A
    // password of 8 characters takes 2 + 2 * 8 = 18.
    return length >= 4 && length % 2 == 0 && length <= 2 + 2 * kMaxPasswordLength &&
           is_digit(stored[0]) && is_digit(stored[1]) &&
           login_chk_isvalid_encrypted_pwd(stored) == 1;
}

bool sha256_verify(const char *password, const char *stored) {
    return login_chk_password(password, stored, PWD_ENCRYPT_SHA256) == 1;
}
bool secret_verify(const char *password, const char *stored) {
    // The secret form has no text for the empty password.
    return password[0] != '\0' && login_chk_secret_equal(password, stored) == 1;
}

// The library's own choice of index would come from random().
bool random_aes_index(size_t /*salt_length*/, std::string &index) {
    unsigned char bytes[2];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    // 65536 is a multiple of 1024, so the remainder favours no index: each of 0 to 1023 comes from
    // 64 of the two-byte values.
    const unsigned value = (static_cast<unsigned>(bytes[0]) << 8 | bytes[1]) % 1024u;
    index = std::to_string(value);
    return true;
}

bool sha256_encode(const char *password, const char *salt, char *text, size_t /*size*/) {
    return login_sha256_encrypt(password, text, salt) == 0;
}
bool secret_encode(const char *password, const char *salt, char *text, size_t /*size*/) {
    return login_secret_encrypt(password, text, salt) == 0;
}
bool aes_encode(const char *password, const char *index, char *text, size_t size) {
    return login_password_encrypt(password, text, index, static_cast<unsigned int>(size)) ==
           PWD_CRYPT_CIPHER;
}

// Large enough for the AES form of the longest password.
constexpr size_t kEncodeBufferSize = 512;
// The SHA-256 and secret encoders ignore the size they are given, so this check is what ties the
// buffer to their texts.
static_assert(kEncodeBufferSize >= PWD_POLICY_SHA256_TEXT_SIZE &&
              kEncodeBufferSize >= PWD_POLICY_SECRET_TEXT_SIZE);

// The sha256 row must stay first, because form_row() falls back to it. The priv row has an empty
// prefix, so form_of_text() reaches it by another way, and no encoder, so new passwords cannot
// take that form.
constexpr FormRow kForms[] = {
    {Form::kSha256, "sha256", "$1c$", kLongestSalt, 4, true, -1, sha256_well_formed, sha256_verify,
     random_salt, sha256_encode},
    {Form::kSecret, "secret", "$1$", 4, 3, true, PWD_CRYPT_SECRET, secret_well_formed,
     secret_verify, random_salt, secret_encode},
    {Form::kAes, "aes", "$10$", 0, 0, true, PWD_CRYPT_CIPHER, aes_well_formed, decoded_equals,
     random_aes_index, aes_encode},
    {Form::kPriv, "priv", "", 0, 0, false, PWD_CRYPT_CIPHER, priv_well_formed, decoded_equals,
     nullptr, nullptr},
};

}  // namespace

const FormRow &form_row(Form form) {
    for (const FormRow &info : kForms)
        if (info.form == form) return info;
    return kForms[0];
}

// Without any_form, forms that a store may not hold are passed over: "priv" then gives null, like
// an unknown name.
const FormRow *form_by_name(std::string_view name, bool any_form) {
    for (const FormRow &info : kForms)
        if (info.name == name && (any_form || info.in_store)) return &info;
    return nullptr;
}

const FormRow *form_of_text(const char *stored) {
    const std::string_view text(stored);
    // Longest prefix first: "$1c$" and "$10$" both begin with "$1".
    const FormRow *found = nullptr;
    for (const FormRow &info : kForms)
        if (!info.prefix.empty() && text.substr(0, info.prefix.size()) == info.prefix &&
            (found == nullptr || info.prefix.size() > found->prefix.size()))
            found = &info;
    // A text without a leading '$' can only be priv, while an unknown '$' prefix finds no row.
    if (found == nullptr && !text.empty() && text[0] != '$') found = &form_row(Form::kPriv);
    // The prefix merely proposes a form. A damaged text with a good prefix still gives null.
    return found != nullptr && found->well_formed(stored) ? found : nullptr;
}

std::string_view form_name(Form form) {
    return form_row(form).name;
}

bool stored_text_is_valid(Form form, const char *stored) {
    return form_row(form).well_formed(stored);
}

bool verify_password(Form form, const char *password, const char *stored) {
    return form_row(form).verify(password, stored);
}

bool verify_password_at(Form form, const char *password, const char *stored, int iterations) {
    // Must be a named object: it then lives until verify_password() has returned, whereas an
    // unnamed temporary would be gone before the call.
    const HoldSha256Iterations held(iterations);
    return verify_password(form, password, stored);
}

bool random_salt(size_t length, std::string &salt) {
    salt.clear();
    unsigned char bytes[32];
    while (salt.size() < length) {
        // A failed draw empties the salt, so a caller cannot go on with a partly filled one.
        if (RAND_bytes(bytes, sizeof bytes) != 1) {
            salt.clear();
            return false;
        }
        // Bytes from 248 up are skipped, not wrapped: 247 gives index 61, the last character, but
        // 248 would give index 0 a fifth chance. Skipped bytes may leave the salt short, hence the
        // outer loop.
        for (const unsigned char byte : bytes)
            if (byte < kSaltByteLimit && salt.size() < length)
                salt += kSaltAlphabet[byte % kSaltAlphabetSize];
    }
    pwd_policy::detail::wipe(bytes, sizeof bytes);
    return true;
}

EncodeResult encode_password(Form form, const char *password, SecretString &stored) {
    const FormRow &row = form_row(form);
    // Refuses forms without an encoder before any randomness is drawn.
    if (!row.in_store || row.encode == nullptr) return EncodeResult::kFailed;
    std::string salt;
    if (row.fresh_salt != nullptr && !row.fresh_salt(row.salt_length, salt))
        return EncodeResult::kNoRandomness;
    char text[kEncodeBufferSize] = {};
    const bool made = row.encode(password, salt.c_str(), text, sizeof text);
    // The caller's text is replaced only on success; after a failure it still holds what it held
    // before.
    if (made) {
        stored.wipe();
        stored.reserve(sizeof text);
        stored.assign(text);
    }
    // The AES form is reversible: the buffer held the password in a
    // recoverable form.
    pwd_policy::detail::wipe(text, sizeof text);
    return made ? EncodeResult::kOk : EncodeResult::kFailed;
}

EncodeResult encode_password(Form form, const char *password, SecretString &stored,
                             int iterations) {
    const HoldSha256Iterations held(iterations);
    return encode_password(form, password, stored);
}

// Trims line breaks at both ends and spaces at the end alone. Leading spaces and breaks inside the
// text stay.
std::string plain_line(const char *text) {
    std::string_view view(text);
    while (!view.empty() && (view.front() == '\r' || view.front() == '\n')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == '\r' || view.back() == '\n' || view.back() == ' '))
        view.remove_suffix(1);
    return std::string(view);
}

// Gives an empty string when the library has no text for the result, so callers need no separate
// error path.
std::string result_text(int result, int proc_type) {
    char text[512] = {};
    if (pwd_policy_format_proc_string(result, proc_type, text, sizeof text) != 1) return "";
    return plain_line(text);
}

}  // namespace pwd_policy::store
