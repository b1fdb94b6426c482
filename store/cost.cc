// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/cost.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "pwd_policy.h"

namespace pwd_policy::store {
namespace {

// What is derived while measuring: no one's password.
constexpr char kProbePassword[] = "calibration-probe";
constexpr char kProbeSalt[] = "Calibrate0";

double thread_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int clamp_count(double count) {
    if (!(count >= kMinIterations)) return kMinIterations;  // also a NaN
    if (count >= kMaxIterations) return kMaxIterations;
    return static_cast<int>(count);
}

}  // namespace

HoldSha256Iterations::HoldSha256Iterations(int count) : saved_(pwd_sha256_iter) {
    pwd_sha256_iter = count;
}

HoldSha256Iterations::~HoldSha256Iterations() {
    pwd_sha256_iter = saved_;
}

bool iterations_in_range(int64_t count) {
    return count >= kMinIterations && count <= kMaxIterations;
}

std::string iterations_range_error(int64_t count) {
    return "the iteration count " + std::to_string(count) + " is outside " +
           std::to_string(kMinIterations) + " to " + std::to_string(kMaxIterations);
}

double sha256_cost_ms(int count, int runs) {
    const HoldSha256Iterations held(count);
    double least = -1;
    for (int run = 0; run < std::max(runs, 1); ++run) {
        char text[PWD_POLICY_SHA256_TEXT_SIZE] = {};
        const double start = thread_cpu_ms();
        login_sha256_encrypt(kProbePassword, text, kProbeSalt);
        const double spent = thread_cpu_ms() - start;
        if (least < 0 || spent < least) least = spent;
    }
    return least;
}

int calibrate_iterations(double target_ms) {
    int count = kMinIterations;
    double spent = sha256_cost_ms(count, 3);
    if (spent >= target_ms) return kMinIterations;
    // A derivation of a quarter of the target is long enough for the clock;
    // the count grows to it in steps, so that a slow machine is not kept
    // waiting by a guess made for a fast one.
    while (spent < target_ms / 4 && count < kMaxIterations) {
        count = clamp_count(static_cast<double>(count) * 4);
        spent = sha256_cost_ms(count, 2);
    }
    // The cost is linear in the count: scale to the target, then measure the
    // estimate itself once more and scale again.
    for (int round = 0; round < 2 && spent > 0; ++round) {
        count = clamp_count(static_cast<double>(count) * target_ms / spent);
        if (round == 0) spent = sha256_cost_ms(count, 2);
    }
    const double rounded = std::round(static_cast<double>(count) / 1000) * 1000;
    return clamp_count(rounded);
}

}  // namespace pwd_policy::store
