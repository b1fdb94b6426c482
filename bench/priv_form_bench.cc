// SPDX-License-Identifier: Apache-2.0
// The priv form: encoding and decoding of 8, 62 and 200 bytes. It has no bare
// counterpart beyond its own loop over the bytes and writes no diagnostics;
// what counts is its time and that it allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

std::string password_of(std::size_t size) {
    std::string password;
    for (std::size_t i = 0; i < size; ++i) password += static_cast<char>('!' + i % 90);
    return password;
}

void encrypt(benchmark::State &state) {
    const std::string password = password_of(static_cast<std::size_t>(state.range(0)));
    const bool drawn_offset = state.range(1) == 0;
    measure_alone(state, 0, [&] {
        char text[512];
        if (login_password_priv_encrypt(password.c_str(), text, drawn_offset ? nullptr : "07",
                                        sizeof text) != PWD_CRYPT_CIPHER)
            std::abort();
        return text[2];
    });
}

void decrypt(benchmark::State &state) {
    const std::string password = password_of(static_cast<std::size_t>(state.range(0)));
    char stored[512];
    if (login_password_priv_encrypt(password.c_str(), stored, "07", sizeof stored) !=
        PWD_CRYPT_CIPHER)
        std::abort();
    measure_alone(state, 0, [&] {
        char clear[256];
        if (login_password_decrypt(stored, clear, sizeof clear) != PWD_CRYPT_CIPHER) std::abort();
        return clear[0];
    });
}

BENCHMARK(encrypt)
    ->Name("priv/login_password_priv_encrypt")
    ->ArgNames({"bytes", "given_offset"})
    ->ArgsProduct({{8, 62, 200}, {1, 0}});
BENCHMARK(decrypt)
    ->Name("priv/login_password_decrypt")
    ->ArgName("bytes")
    ->Arg(8)
    ->Arg(62)
    ->Arg(200);

}  // namespace
}  // namespace pwd_policy_bench
