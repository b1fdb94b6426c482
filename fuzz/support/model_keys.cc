// SPDX-License-Identifier: Apache-2.0
#include "model_keys.h"

#include <algorithm>

namespace pwd_policy_fuzz {

void sort_unique_keys(std::vector<uint64_t> &keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace pwd_policy_fuzz
