// SPDX-License-Identifier: Apache-2.0
// The randomness seam of the store's tests: the program's own RAND_bytes
// comes before OpenSSL's for the store's calls (the store library is linked
// into the program) and passes each call on, or fails it from a chosen call
// on, as a system without randomness would.
#include <dlfcn.h>
#include <openssl/rand.h>

#include <atomic>

#include "store_fixture.h"

namespace pwd_policy_store_test {
namespace {

std::atomic<int> calls{0};
std::atomic<int> failing_from{0};  // 0: none fails

}  // namespace

void fail_random_from(int nth) {
    calls = 0;
    failing_from = nth;
}

int random_calls() {
    return calls;
}

}  // namespace pwd_policy_store_test

extern "C" int RAND_bytes(unsigned char *buffer, int count) {
    using Fill = int (*)(unsigned char *, int);
    static const Fill openssl = reinterpret_cast<Fill>(::dlsym(RTLD_NEXT, "RAND_bytes"));
    const int call = ++pwd_policy_store_test::calls;
    const int from = pwd_policy_store_test::failing_from;
    if (from > 0 && call >= from) return 0;
    return openssl != nullptr ? openssl(buffer, count) : 0;
}
