// SPDX-License-Identifier: Apache-2.0
#include "model_scan.h"

namespace pwd_policy_fuzz {

// The keys may stand in any order; a count of 0 reads none.
bool scan_keys(const uint64_t *keys, uint64_t count, uint64_t key) {
    for (uint64_t i = 0; i < count; ++i)
        if (keys[i] == key) return true;
    return false;
}

}  // namespace pwd_policy_fuzz
