// SPDX-License-Identifier: Apache-2.0
// Encoding then decoding returns the password, in both reversible forms, for
// every password and offset or index the encoders accept; the texts they write
// pass their own form checks; a buffer one byte short is handled as stated.
// Every text is also the one that the model (support/forms_model.h) makes
// from the password: the priv form's offset field is the digits given (or
// 00..15), the AES form's index field the digits modulo 1024 in hex (or any
// index below 1024), and the AES ciphertext decrypts with OpenSSL's EVP
// AES-128-CFB at that index to the password.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "forms_model.h"
#include "fuzz_buffer.h"
#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::ExactBuffer;
using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

void priv_round_trip(const std::string &password, const char *offset) {
    const size_t n = password.size();
    // The encoder wants at least 5 bytes, also for the empty password.
    ExactBuffer text(std::max<size_t>(5, 2 + 2 * n + 1));
    check(login_password_priv_encrypt(password.c_str(), text.data(), offset,
                                      static_cast<int>(text.size())) == PWD_CRYPT_CIPHER,
          "priv encoder refused");
    check(text.text_length() == 2 + 2 * n, "priv text length");
    check(login_chk_isvalid_encrypted_pwd(text.data()) == 1, "priv text is not all hex");
    check(login_chk_priv_password(text.data()) == 1, "priv text taken for a $-form");
    // The offset field: the digits given, or the encoder's own 00..15.
    check(text.data()[0] >= '0' && text.data()[0] <= '9' && text.data()[1] >= '0' &&
              text.data()[1] <= '9',
          "priv offset field is not two digits");
    const unsigned used = static_cast<unsigned>((text.data()[0] - '0') * 10 + text.data()[1] - '0');
    if (offset != nullptr) {
        check(std::memcmp(text.data(), offset, 2) == 0,
              "priv offset field is not the offset given");
    } else {
        check(used <= 15, "random priv offset above 15");
    }
    const std::string expected = pwd_policy_fuzz::model_priv_text(password, used);
    check(std::string_view(text.data()) == expected, "priv text differs from the model");
    if (n == 0) return;  // two digits only: too short to decode

    ExactBuffer clear(n + 1);
    check(login_password_decrypt(text.data(), clear.data(), static_cast<int>(clear.size())) ==
              PWD_CRYPT_CIPHER,
          "priv decoding refused");
    check(std::memcmp(clear.data(), password.c_str(), n + 1) == 0, "priv round trip");

    // One byte short: the first n - 1 characters.
    ExactBuffer short_clear(n);
    if (n >= 2) {
        check(login_password_decrypt(text.data(), short_clear.data(),
                                     static_cast<int>(short_clear.size())) == PWD_CRYPT_CIPHER,
              "priv decoding into a short buffer refused");
        check(std::memcmp(short_clear.data(), password.c_str(), n - 1) == 0 &&
                  short_clear.data()[n - 1] == '\0',
              "priv decoding into a short buffer");
    }

    // Encoding into a smaller buffer stays inside it and terminates.
    for (size_t size = 5; size < text.size(); size += 1 + size / 2) {
        ExactBuffer cut(size);
        check(login_password_priv_encrypt(password.c_str(), cut.data(), offset,
                                          static_cast<int>(size)) == PWD_CRYPT_CIPHER,
              "priv encoder refused a small buffer");
        check(cut.terminated(), "cut priv text not terminated");
        // Pairs are written while the text is shorter than size - 2.
        size_t pairs = size > 6 ? (size - 4 + 1) / 2 : 1;
        if (pairs > n) pairs = n;
        if (offset != nullptr)
            check(
                std::string_view(cut.data()) == std::string_view(expected).substr(0, 2 + 2 * pairs),
                "cut priv text differs from the model");
    }
}

void aes_round_trip(const std::string &password, const char *index) {
    const size_t n = password.size();
    const size_t length = static_cast<size_t>(login_chk_get_aes_len(static_cast<int>(n)));
    ExactBuffer text(length + 1);
    const int result = login_password_encrypt(password.c_str(), text.data(), index,
                                              static_cast<unsigned>(text.size()));
    if (n == 0 || n > 375) {
        check(result == 0 && text.untouched(), "AES encoder accepted an empty or long password");
        return;
    }
    check(result == PWD_CRYPT_CIPHER, "AES encoder refused");
    check(text.text_length() == length, "AES text length");
    check(login_chk_isvalid_aes_pwd(text.data()) == 1, "AES text fails its form check");
    check(login_chk_priv_password(text.data()) == 0, "AES text taken for a priv form");
    // The index field: the digits modulo 1024, or the encoder's own below 1024.
    const std::string written(text.data());
    unsigned used = 0;
    check(std::sscanf(written.c_str() + 4, "%3x", &used) == 1, "AES index field not hex");
    char field[8];
    std::snprintf(field, sizeof field, "%03x", used);
    check(written.compare(4, 3, field) == 0, "AES index field not three lower-case hex digits");
    if (index != nullptr && *index != '\0') {
        check(used == pwd_policy_fuzz::model_aes_index(index), "AES index field is not the index");
    } else {
        check(used < 1024, "random AES index of 1024 or more");
    }
    check(written == pwd_policy_fuzz::model_aes_text(password, used),
          "AES text differs from the model");
    const auto clear_by_evp = pwd_policy_fuzz::model_aes_clear(written);
    check(clear_by_evp.has_value() && *clear_by_evp == password,
          "AES text does not decrypt to the password with EVP");

    ExactBuffer clear(n + 1);
    check(login_password_decrypt(text.data(), clear.data(), static_cast<int>(clear.size())) ==
              PWD_CRYPT_CIPHER,
          "AES decoding refused");
    check(std::memcmp(clear.data(), password.c_str(), n + 1) == 0, "AES round trip");

    // A buffer of exactly the password's length is refused, untouched.
    ExactBuffer short_clear(n);
    check(login_password_decrypt(text.data(), short_clear.data(), static_cast<int>(n)) == 0 &&
              short_clear.untouched(),
          "AES decoding into a short buffer");

    // A buffer one byte too small for the text is refused, untouched.
    ExactBuffer small(length);
    check(login_password_encrypt(password.c_str(), small.data(), index,
                                 static_cast<unsigned>(small.size())) == 0 &&
              small.untouched(),
          "AES encoder wrote into a small buffer");
}

// Offsets and indexes that are not digits, buffers below the priv encoder's
// minimum and NULL arguments: refused with 0, the buffer untouched.
void refusals(const std::string &password, const char offset[3], const char *index,
              uint8_t choice) {
    // Any byte but a digit or NUL.
    char bad = static_cast<char>(choice);
    if (bad == '\0' || (bad >= '0' && bad <= '9')) bad = static_cast<char>('a' + (choice & 7));
    char bad_offset[3] = {offset[0], offset[1], '\0'};
    bad_offset[(choice >> 4) & 1] = bad;
    ExactBuffer priv(2 * password.size() + 8);
    check(login_password_priv_encrypt(password.c_str(), priv.data(), bad_offset,
                                      static_cast<int>(priv.size())) == 0 &&
              priv.untouched(),
          "priv encoder took an offset that is not two digits");

    std::string bad_index(index);
    const size_t counted = std::min<size_t>(bad_index.size(), 4);
    if (counted == 0) {
        bad_index = std::string(1, bad);
    } else {
        bad_index[static_cast<size_t>(choice >> 5) % counted] = bad;
    }
    ExactBuffer aes(static_cast<size_t>(login_chk_get_aes_len(static_cast<int>(password.size()))) +
                    1);
    check(login_password_encrypt(password.c_str(), aes.data(), bad_index.c_str(),
                                 static_cast<unsigned>(aes.size())) == 0 &&
              aes.untouched(),
          "AES encoder took an index that is not digits");

    for (int small = -1; small < 5; ++small) {
        ExactBuffer tiny(8);
        check(login_password_priv_encrypt(password.c_str(), tiny.data(), offset, small) == 0 &&
                  tiny.untouched(),
              "priv encoder wrote into a buffer below 5 bytes");
    }
    ExactBuffer any(16);
    check(login_password_priv_encrypt(nullptr, any.data(), offset, 16) == 0, "NULL password");
    check(login_password_priv_encrypt(password.c_str(), nullptr, offset, 16) == 0, "NULL output");
    check(login_password_encrypt(nullptr, any.data(), index, 16) == 0, "NULL password");
    check(login_password_encrypt(password.c_str(), nullptr, index, 16) == 0, "NULL output");
    check(login_password_decrypt(nullptr, any.data(), 16) == 0, "NULL text");
    check(login_password_decrypt(password.c_str(), nullptr, 16) == 0, "NULL output");
    check(any.untouched(), "a call with a NULL argument wrote");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t choice = input.byte();
    char offset[3] = {static_cast<char>('0' + input.byte() % 10),
                      static_cast<char>('0' + input.byte() % 10), '\0'};
    char index[6] = {};
    const size_t index_digits = input.byte() % 6;
    for (size_t i = 0; i < index_digits; ++i) index[i] = static_cast<char>('0' + input.byte() % 10);
    const std::string password = input.rest();
    if (password.size() > 600) return -1;

    // The reversible forms write no diagnostics at all.
    pwd_policy_fuzz::SecretScope secrets;
    secrets.secret(password);
    const size_t debug_before = pwd_policy_fuzz::debug_line_count();
    priv_round_trip(password, (choice & 1) ? offset : nullptr);
    aes_round_trip(password, (choice & 2) ? index : nullptr);
    if ((choice & 4) != 0) refusals(password, offset, index, choice);
    check(pwd_policy_fuzz::debug_line_count() == debug_before, "a reversible form wrote a line");
    return 0;
}
