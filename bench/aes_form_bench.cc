// SPDX-License-Identifier: Apache-2.0
// The AES form against bare EVP AES-128-CFB (the cipher fetched once, as the
// library does) and a BIO base64 chain over the same bytes. The form writes no
// diagnostics. Its allowed allocations are OpenSSL's: the BIO objects and the
// EVP cipher context, as many as the bare work makes, counted once before the
// run.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "alloc_counter.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

constexpr const char *kPassword = "Reversible-passw0rd";
constexpr unsigned char kKey[16] = "0123456789abcde";
constexpr unsigned char kIv[16] = "fedcba987654321";

const EVP_CIPHER *fetched_cfb() {
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr);
    return cipher;
}

int bare_cfb(const unsigned char *in, int size, unsigned char *out, int encrypt) {
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    EVP_CipherInit_ex2(context, fetched_cfb(), kKey, kIv, encrypt, nullptr);
    EVP_CipherUpdate(context, out, &written, in, size);
    EVP_CipherFinal_ex(context, out + written, &tail);
    EVP_CIPHER_CTX_free(context);
    return written + tail;
}

int bare_base64_encode(const unsigned char *data, int size, char *out) {
    BIO *chain = BIO_push(BIO_new(BIO_f_base64()), BIO_new(BIO_s_mem()));
    BIO_set_flags(chain, BIO_FLAGS_BASE64_NO_NL);
    BIO_write(chain, data, size);
    (void)BIO_flush(chain);
    BUF_MEM *memory = nullptr;
    BIO_get_mem_ptr(chain, &memory);
    std::memcpy(out, memory->data, memory->length);
    const int length = static_cast<int>(memory->length);
    BIO_free_all(chain);
    return length;
}

int bare_base64_decode(const char *text, int size, unsigned char *out) {
    BIO *chain = BIO_new(BIO_f_base64());
    BIO_set_flags(chain, BIO_FLAGS_BASE64_NO_NL);
    chain = BIO_push(chain, BIO_new_mem_buf(text, size));
    const int length = BIO_read(chain, out, size);
    BIO_free_all(chain);
    return length;
}

int bare_encode() {
    unsigned char cipher[512];
    char text[512];
    const int size = static_cast<int>(std::strlen(kPassword));
    bare_cfb(reinterpret_cast<const unsigned char *>(kPassword), size, cipher, 1);
    return bare_base64_encode(cipher, size, text);
}

int bare_decode(const char *base64) {
    unsigned char cipher[512];
    unsigned char clear[512];
    const int size = bare_base64_decode(base64, static_cast<int>(std::strlen(base64)), cipher);
    return bare_cfb(cipher, size, clear, 0);
}

// Allocations of the bare BIO chain and cipher context: what the form may
// allocate.
double openssl_allocations(bool encode, const char *base64) {
    unsigned char bytes[512] = {};
    unsigned char out[512];
    char text[512];
    const int size = static_cast<int>(std::strlen(kPassword));
    fetched_cfb();  // the one-time fetch is not part of a call
    const std::uint64_t before = allocations_on_this_thread();
    if (encode) {
        bare_base64_encode(bytes, size, text);
    } else {
        bare_base64_decode(base64, static_cast<int>(std::strlen(base64)), bytes);
    }
    bare_cfb(bytes, size, out, encode ? 1 : 0);
    return static_cast<double>(allocations_on_this_thread() - before);
}

void encrypt(benchmark::State &state) {
    const bool drawn_index = state.range(0) == 0;
    measure_paired(
        state, Limits{1.25, openssl_allocations(true, nullptr)},
        [drawn_index] {
            char text[512];
            if (login_password_encrypt(kPassword, text, drawn_index ? nullptr : "123",
                                       sizeof text) != PWD_CRYPT_CIPHER)
                std::abort();
            return text[5];
        },
        [] { return bare_encode(); });
}

void decrypt(benchmark::State &state) {
    char stored[512];
    if (login_password_encrypt(kPassword, stored, "123", sizeof stored) != PWD_CRYPT_CIPHER)
        std::abort();
    // The base64 part of "$10$07b$...$".
    char base64[512] = {};
    std::memcpy(base64, stored + 8, std::strlen(stored) - 9);
    measure_paired(
        state, Limits{1.25, openssl_allocations(false, base64)},
        [&] {
            char clear[256];
            if (login_password_decrypt(stored, clear, sizeof clear) != PWD_CRYPT_CIPHER)
                std::abort();
            return clear[0];
        },
        [&] { return bare_decode(base64); });
}

BENCHMARK(encrypt)->Name("aes/login_password_encrypt/given_index")->Arg(1)->UseManualTime();
BENCHMARK(encrypt)->Name("aes/login_password_encrypt/drawn_index")->Arg(0)->UseManualTime();
BENCHMARK(decrypt)->Name("aes/login_password_decrypt")->UseManualTime();

}  // namespace
}  // namespace pwd_policy_bench
