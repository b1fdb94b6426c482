// SPDX-License-Identifier: Apache-2.0
// The work a SHA-256 text costs: the PBKDF2 iteration count that each user's
// texts record, the range a new count may take, and a measurement of what a
// count costs on this machine.
#ifndef PWD_POLICY_STORE_COST_H
#define PWD_POLICY_STORE_COST_H

#include <cstdint>
#include <string>

#include "pwd_policy_store/secret.h"

namespace pwd_policy::store {

// New passwords and new histories: about 45 ms a derivation on the machine
// the store was written on.
constexpr int kDefaultIterations = 100000;
// Below the library's own default a text is cheaper than any the store ever
// wrote; above this a login takes seconds on a fast core.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

// A scoped guard: holds the library's pwd_sha256_iter at count while it
// lives and gives the process its own count back when it goes, so that each
// derivation runs at the count of the text it makes or verifies. The
// variable is process-wide: another thread of the host must not change it
// meanwhile.
class HoldSha256Iterations {
  public:
    explicit HoldSha256Iterations(int count = kStoreIterations);
    ~HoldSha256Iterations();
    HoldSha256Iterations(const HoldSha256Iterations &) = delete;
    HoldSha256Iterations &operator=(const HoldSha256Iterations &) = delete;

  private:
    int saved_;
};

bool iterations_in_range(int64_t count);
// "the iteration count 500 is outside 1000 to 10000000": for an error line.
std::string iterations_range_error(int64_t count);

// The processor time, in milliseconds, of one SHA-256 derivation at count
// (the least of `runs` measurements). Holds pwd_sha256_iter meanwhile.
double sha256_cost_ms(int count, int runs = 1);

// The count whose derivation costs about target_ms of processor time here,
// measured, within the range above and rounded to a multiple of 1000. A
// target that even kMinIterations exceeds gives kMinIterations.
int calibrate_iterations(double target_ms);

}  // namespace pwd_policy::store

#endif
