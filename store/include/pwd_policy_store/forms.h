// SPDX-License-Identifier: Apache-2.0
// The stored password forms: one table, shared by every front end, of what
// each form is (name, prefix, where its salt lies and how long it is) and
// does (make a fresh salt, encode, check the frame, verify). Fresh salts come
// from RAND_bytes and are passed to the library explicitly.
#ifndef PWD_POLICY_STORE_FORMS_H
#define PWD_POLICY_STORE_FORMS_H

#include <cstddef>
#include <string>
#include <string_view>

#include "pwd_policy_store/secret.h"

namespace pwd_policy::store {

// The forms a stored text may have. kPriv is a text of the tool's encode and
// verify only: the store keeps sha256, secret and aes.
enum class Form { kSha256, kSecret, kAes, kPriv };

// The longest salt of a form (sha256's).
constexpr size_t kLongestSalt = 10;

// One row of the form table.
struct FormRow {
    Form form;
    std::string_view name;    // "sha256"
    std::string_view prefix;  // "$1c$"; "" for priv (two offset digits, hex digits)
    size_t salt_length;       // the salt a new text takes; 0: none
    size_t salt_at;           // where a text's salt begins ("$1c$" then the salt: 4)
    bool in_store;            // a store account may hold this form
    int crypt_type;           // PWD_CRYPT_* for the comparison with the current
                              // password; -1: compared by verification
    // Whether stored has the frame of this form (the library's predicates).
    bool (*well_formed)(const char *stored);
    // Whether password is the clear text of stored.
    bool (*verify)(const char *password, const char *stored);
    // The salt argument of encode, fresh from RAND_bytes (salt_length
    // characters, or aes's random index); false when the system has no
    // randomness. Null: encode takes none.
    bool (*fresh_salt)(size_t salt_length, std::string &salt);
    // Writes the stored text of password with salt into text (size bytes);
    // false when the library could not. Null: the store does not encode the
    // form.
    bool (*encode)(const char *password, const char *salt, char *text, size_t size);
};

const FormRow &form_row(Form form);
// By name ("sha256"); nullptr for none. Store forms only unless any_form.
const FormRow *form_by_name(std::string_view name, bool any_form = false);
// The form of a well-formed stored text; nullptr for none.
const FormRow *form_of_text(const char *stored);

std::string_view form_name(Form form);
bool stored_text_is_valid(Form form, const char *stored);
bool verify_password(Form form, const char *password, const char *stored);
// The same with pwd_sha256_iter held at iterations for the call: the count
// the user's sha256 text was made with (other forms ignore it).
bool verify_password_at(Form form, const char *password, const char *stored, int iterations);

// length letters or digits (A-Z a-z 0-9) from RAND_bytes, each of the 62
// equally likely. False when the system has no randomness to give.
bool random_salt(size_t length, std::string &salt);

// The stored form of password with a fresh salt (a fresh random index for
// aes); the store's forms only.
enum class EncodeResult { kOk, kNoRandomness, kFailed };
EncodeResult encode_password(Form form, const char *password, SecretString &stored);
// The same with a sha256 text made at iterations (other forms ignore it).
EncodeResult encode_password(Form form, const char *password, SecretString &stored, int iterations);

// A text no password derives to, well formed as a SHA-256 form: verified in
// place of a missing user's text.
extern const char kNoUserText[];

// The library's text of a check result in a message family (framing removed),
// or "" when the family has none.
std::string plain_line(const char *text);
std::string result_text(int result, int proc_type);

}  // namespace pwd_policy::store

#endif
