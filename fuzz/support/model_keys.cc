// SPDX-License-Identifier: Apache-2.0
#include "model_keys.h"

#include <algorithm>

namespace pwd_policy_fuzz {

void sort_unique_keys(std::vector<uint64_t> &keys) {
    std::sort(keys.begin(), keys.end());
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void sort_indexed_keys(std::vector<std::pair<uint64_t, size_t>> &keys) {
    std::sort(keys.begin(), keys.end());
}

void merge_unique_keys(std::vector<uint64_t> &keys, size_t middle) {
    // With middle 2, {2, 5, 5, 9} is the runs {2, 5} and {5, 9}; merging puts both 5s side by side
    // for std::unique.
    std::inplace_merge(keys.begin(), keys.begin() + static_cast<long>(middle), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void scan_body(const uint64_t *body, uint64_t count, const std::vector<uint64_t> &wanted,
               std::vector<unsigned char> &held) {
    held.assign(wanted.size(), 0);
    for (uint64_t i = 0; i < count; ++i) {
        const auto at = std::lower_bound(wanted.begin(), wanted.end(), body[i]);
        // With wanted {3, 8}, a body key 5 lands on 8 and marks nothing; 9 gives end(), which must
        // not be read.
        if (at != wanted.end() && *at == body[i])
            held[static_cast<size_t>(at - wanted.begin())] = 1;
    }
}

}  // namespace pwd_policy_fuzz
