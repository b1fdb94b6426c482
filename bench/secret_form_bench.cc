// The secret form against a bare MD5 of the same input: 4 salt bytes, the
// password and the 64-byte built-in suffix, on the stack with the classic
// MD5 start/update/final. The form writes no diagnostics. The encoder's work
// buffer is its one allocation.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstdlib>
#include <cstring>

#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

constexpr Limits kSecretTarget{1.25, 1};
constexpr const char *kPassword = "Service-passw0rd";
constexpr std::size_t kSuffixSize = 64;

int bare_md5() {
    unsigned char input[4 + 64 + kSuffixSize] = "sAlT";
    const std::size_t password_length = std::strlen(kPassword);
    std::memcpy(input + 4, kPassword, password_length);
    std::memset(input + 4 + password_length, 'k', kSuffixSize);
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_CTX context;
    MD5_Init(&context);
    MD5_Update(&context, input, 4 + password_length + kSuffixSize);
    MD5_Final(digest, &context);
    return digest[0];
}

void encrypt(benchmark::State &state) {
    const bool drawn_salt = state.range(0) == 0;
    measure_paired(
        state, kSecretTarget,
        [drawn_salt] {
            char text[PWD_POLICY_SECRET_TEXT_SIZE];
            if (login_secret_encrypt(kPassword, text, drawn_salt ? nullptr : "sAlT") != 0)
                std::abort();
            return text[3];
        },
        [] { return bare_md5(); });
}

void verify(benchmark::State &state) {
    char stored[PWD_POLICY_SECRET_TEXT_SIZE];
    if (login_secret_encrypt(kPassword, stored, "sAlT") != 0) std::abort();
    measure_paired(
        state, kSecretTarget,
        [&] {
            const int equal = login_chk_secret_equal(kPassword, stored);
            if (equal != 1) std::abort();
            return equal;
        },
        [] { return bare_md5(); });
}

BENCHMARK(encrypt)->Name("secret/login_secret_encrypt/given_salt")->Arg(1)->UseManualTime();
BENCHMARK(encrypt)->Name("secret/login_secret_encrypt/drawn_salt")->Arg(0)->UseManualTime();
BENCHMARK(verify)->Name("secret/login_chk_secret_equal")->UseManualTime();

}  // namespace
}  // namespace pwd_policy_bench
