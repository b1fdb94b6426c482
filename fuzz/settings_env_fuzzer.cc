// SPDX-License-Identifier: Apache-2.0
// The env file reader against arbitrary file contents of 0..64 bytes, checked
// against an independent reading of the same bytes, and the writer's round
// trip over whatever the file held before.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fuzz_env.h"
#include "pwd_policy.h"

namespace {

// strtol rules over the bytes up to the first NUL; a value outside 32 bits
// makes the file unusable.
int expected_raw(const uint8_t *data, size_t size) {
    if (size >= 22) return -1;
    char text[32] = {};
    std::memcpy(text, data, size);
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return -1;
    return static_cast<int>(value);
}

void check(bool ok, const char *what) {
    if (!ok) pwd_policy_fuzz::fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64) return -1;  // not added to the corpus

    // Two files share the life cycle and the no-repeat settings; the flags and
    // value getters must agree with the raw value of the same bytes.
    pwd_policy_fuzz::write_env_file(PWD_POLICY_ENV_LIFE_CYCLE, data, size);
    pwd_policy_fuzz::write_env_file(PWD_POLICY_ENV_STRONG, data, size);
    const int raw = expected_raw(data, size);

    check(pwd_policy_get_env_info(PWD_POLICY_ENV_LIFE_CYCLE) == raw, "raw value");
    check(pwd_policy_get_life_cycle_days() == (raw >= 0 ? raw : -1), "value getter");
    check(pwd_policy_get_life_cycle_days_flag() == (raw > 0 ? 1 : 0), "positive flag");
    check(pwd_policy_get_strong_enable_flag() == (raw == 1 ? 1 : 0), "flag on only for 1");

    // The writer replaces the whole file: the value reads back whatever the
    // file held before. On inputs of odd length: a write costs a temporary
    // file, a sync and a rename, more than the rest of the input.
    if ((size & 1) == 0) return 0;
    const int value = raw ^ static_cast<int>(size * 2654435761u);
    pwd_policy_set_env_info(PWD_POLICY_ENV_LIFE_CYCLE, value);
    const int back = pwd_policy_get_env_info(PWD_POLICY_ENV_LIFE_CYCLE);
    check(back == value, "writer round trip");
    return 0;
}
