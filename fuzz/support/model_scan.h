// SPDX-License-Identifier: Apache-2.0
// The linear scans of the models, compiled without the coverage
// instrumentation (see CMakeLists.txt): they are not under test, and traced
// comparisons in them would take most of each run.
#ifndef PWD_POLICY_FUZZ_MODEL_SCAN_H
#define PWD_POLICY_FUZZ_MODEL_SCAN_H

#include <cstddef>
#include <cstdint>

namespace pwd_policy_fuzz {

// Whether key is one of the count keys.
bool scan_keys(const uint64_t *keys, uint64_t count, uint64_t key);

}  // namespace pwd_policy_fuzz

#endif
