// SPDX-License-Identifier: Apache-2.0
// Counts the SHA-256 verifications of this process: the program's own
// login_chk_password comes before the library's and passes the call on.
#include <dlfcn.h>

#include <atomic>

#include "pwd_policy.h"
#include "store_fixture.h"

namespace pwd_policy_store_test {
namespace {

std::atomic<int> verifications{0};
std::atomic<int> iterations{0};
std::atomic<long> iterations_total{0};

}  // namespace

void reset_sha256_verifications() {
    verifications = 0;
    iterations = 0;
    iterations_total = 0;
}

int sha256_verifications() {
    return verifications;
}

int last_sha256_iterations() {
    return iterations;
}

long sha256_iterations_total() {
    return iterations_total;
}

}  // namespace pwd_policy_store_test

extern "C" int login_chk_password(const char *password, const char *stored, int crypt_type) {
    using Verify = int (*)(const char *, const char *, int);
    static const Verify library =
        reinterpret_cast<Verify>(::dlsym(RTLD_NEXT, "login_chk_password"));
    if (crypt_type == PWD_ENCRYPT_SHA256) {
        ++pwd_policy_store_test::verifications;
        pwd_policy_store_test::iterations = pwd_sha256_iter;
        pwd_policy_store_test::iterations_total += pwd_sha256_iter;
    }
    return library != nullptr ? library(password, stored, crypt_type) : -1;
}
