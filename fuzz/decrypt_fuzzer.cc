// SPDX-License-Identifier: Apache-2.0
// The reversible decoder against arbitrary texts and buffer sizes: the result
// is 7 or 0, a failure leaves the buffer untouched, a success leaves a text
// terminated inside the buffer, and nothing is touched beyond the size given.
// Where the model (support/forms_model.h) knows the answer, the result and
// the clear text are its: every all-hex text (the priv decoding), and every
// AES frame whose base64 part is canonical (decrypted with OpenSSL's EVP
// AES-128-CFB at the frame's index, cut at the first NUL).
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "forms_model.h"
#include "fuzz_buffer.h"
#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::ExactBuffer;
using pwd_policy_fuzz::fail;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t shape = input.byte();
    // Sizes from -2 up, most of them small enough to cut the text.
    const int buffer_size = static_cast<int>(input.byte() | (input.byte() & 1) << 8) - 2;
    std::string text;
    switch (shape % 4) {
        case 0:  // anything
            text = input.rest();
            break;
        case 1:  // an AES frame around anything: reaches the base64 and AES stages
        {
            const std::string index = input.text(3);
            text = "$10$" + index + "$" + input.rest() + "$";
            break;
        }
        case 2:  // hex digits of any length: the priv decoding
            for (char c : input.rest())
                text.push_back("0123456789abcdefABCDEF"[static_cast<unsigned char>(c) % 22]);
            break;
        default:  // an AES frame with a valid index and base64 characters
        {
            if ((shape & 4) != 0) {
                // Canonical base64 of cipher bytes: the model decrypts them.
                const unsigned index =
                    static_cast<unsigned>(input.byte() << 8 | input.byte()) % 1025;
                char head[16];
                std::snprintf(head, sizeof head, (shape & 8) ? "$10$%03X$" : "$10$%03x$", index);
                text = head + pwd_policy_fuzz::model_base64(input.rest()) + "$";
                break;
            }
            static const char kBase64[] =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
            const unsigned index = static_cast<unsigned>(input.byte() << 8 | input.byte()) % 1025;
            char head[16];
            std::snprintf(head, sizeof head, "$10$%03x$", index);
            text = head;
            for (char c : input.rest()) text.push_back(kBase64[static_cast<unsigned char>(c) % 65]);
            text += "$";
            break;
        }
    }

    // The decoder writes no diagnostics: with them on, no line may appear, and
    // the text and its clear text reach none.
    pwd_policy_fuzz::SecretScope secrets;
    secrets.secret(text);
    const size_t debug_before = pwd_policy_fuzz::debug_line_count();
    ExactBuffer output(buffer_size > 0 ? static_cast<size_t>(buffer_size) : 0);
    const int result = login_password_decrypt(text.c_str(), output.data(), buffer_size);
    if (pwd_policy_fuzz::debug_line_count() != debug_before) fail("the decoder wrote a debug line");
    if (result != 0 && result != PWD_CRYPT_CIPHER) fail("decoder result outside 7/0");
    if (result == 0 && !output.untouched()) fail("failed decoding wrote into the buffer");
    if (result == PWD_CRYPT_CIPHER && !output.terminated()) fail("decoded text not terminated");

    // The model's answer, where it has one.
    std::optional<std::string> expected;
    bool modelled = false;
    if (!text.empty() && text[0] == '$') {
        modelled = true;
        expected = pwd_policy_fuzz::model_aes_clear(text);
        const bool canonical = expected.has_value();
        if (canonical && static_cast<long>(expected->size()) >= buffer_size) expected.reset();
        // A frame that the model cannot read (a base64 part that is not
        // canonical) is not modelled; a '$'-text that is no frame is refused.
        // A base64 part of 512 characters or more is refused whatever it holds.
        if (!canonical && login_chk_isvalid_aes_pwd(text.c_str()) == 1 && text.size() - 9 < 512)
            modelled = false;
    } else if (buffer_size >= 2 && login_chk_isvalid_encrypted_pwd(text.c_str()) == 1) {
        modelled = true;
        expected = pwd_policy_fuzz::model_priv_decode(text, static_cast<size_t>(buffer_size));
    }
    if (modelled) {
        if (!expected) {
            if (result != 0) fail("the decoder took a text that the model refuses");
        } else {
            if (result != PWD_CRYPT_CIPHER)
                fail("the decoder refused a text that the model decodes");
            if (std::memcmp(output.data(), expected->data(), expected->size()) != 0 ||
                output.data()[expected->size()] != '\0')
                fail("the decoded text differs from the model's");
        }
    }

    // A NULL buffer or text is refused.
    if (login_password_decrypt(text.c_str(), nullptr, buffer_size) != 0) fail("NULL buffer");
    if (login_password_decrypt(nullptr, output.data(), buffer_size) != 0) fail("NULL text");
    return 0;
}
