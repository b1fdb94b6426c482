// SPDX-License-Identifier: Apache-2.0
// The stored password forms made again outside the library: each from the
// form's description, with OpenSSL's primitives called directly (EVP AES-128
// CFB, EVP base64 blocks, MD5, PKCS5_PBKDF2_HMAC) and the form's character
// tables written out here as tables, over the build's key material. The
// targets compare the library's texts with these byte for byte, so that an
// encoder that maps, keys, frames or encrypts wrongly is found, also when its
// decoder makes the same mistake back.
#ifndef PWD_POLICY_FUZZ_FORMS_MODEL_H
#define PWD_POLICY_FUZZ_FORMS_MODEL_H

#include <optional>
#include <string>
#include <string_view>

namespace pwd_policy_fuzz {

// The priv form of password at key offset o (0..99): "%02d" and the XOR pairs.
std::string model_priv_text(std::string_view password, unsigned offset);
// The decoding of a priv-form text into a buffer of size bytes (size >= 2):
// the bytes written before the NUL, or nothing when the text is refused.
// Every character of text is a hex digit; an offset field of other than
// decimal digits is refused.
std::optional<std::string> model_priv_decode(std::string_view text, size_t size);

// The AES table index that the encoder takes from decimal index digits (the
// first four count, modulo 1024).
unsigned model_aes_index(std::string_view digits);
// The AES form of password at index (0..1024).
std::string model_aes_text(std::string_view password, unsigned index);
// The clear text of an AES-form text whose base64 part is canonical base64 of
// cipher bytes: AES-128-CFB decryption at the frame's index, up to the first
// NUL. Nothing when the frame or the base64 is not of that kind.
std::optional<std::string> model_aes_clear(std::string_view text);
// AES-128-CFB under the key and IV at index, through EVP.
std::string model_aes_crypt(std::string_view bytes, unsigned index, bool encrypt);
// Canonical base64 (RFC 4648, padded, no line breaks) and its decoding.
std::string model_base64(std::string_view bytes);
std::optional<std::string> model_unbase64(std::string_view text);

// The secret form: salt is the text of the salt (up to 4 characters, cut at
// a NUL by the caller).
std::string model_secret_text(std::string_view password, std::string_view salt);

// The SHA-256 form at count iterations with the 10-character salt; nothing
// when PKCS5_PBKDF2_HMAC refuses the count.
std::optional<std::string> model_sha256_text(std::string_view password, std::string_view salt,
                                             int iterations);

}  // namespace pwd_policy_fuzz

#endif
