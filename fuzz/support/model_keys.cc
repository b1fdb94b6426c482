// SPDX-License-Identifier: Apache-2.0
#include "model_keys.h"

#include <algorithm>

namespace pwd_policy_fuzz {

void sort_unique_keys(std::vector<uint64_t> &keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void sort_indexed_keys(std::vector<std::pair<uint64_t, size_t>> &keys) {
    std::sort(keys.begin(), keys.end());
}

void merge_unique_keys(std::vector<uint64_t> &keys, size_t middle) {
    std::inplace_merge(keys.begin(), keys.begin() + static_cast<long>(middle), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace pwd_policy_fuzz
