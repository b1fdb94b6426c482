// SPDX-License-Identifier: Apache-2.0
// The password life cycle: expiry, the advance prompt and the days left, from
// the record's pwd_time seconds and the wall-clock seconds of the call. The
// record is only read; the caller keeps writers away while a call runs.
#include <cstdint>
#include <ctime>

#include "policy/checks.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace {

using namespace pwd_policy::detail;

constexpr int64_t kSecondsPerDay = 86400;

// Saturating arithmetic on 64 bits: a pwd_time or clock far off in either
// direction gives the nearest end of the range instead of wrapping round to
// the other side (a password set at the far past would otherwise count as
// set in the future, and never expire). Every answer below is then the one
// that exact arithmetic gives: a saturated value lies beyond any life cycle
// or warning window that 32-bit day counts can make.
constexpr int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? INT64_MAX : INT64_MIN;
    return difference;
}

// Values in the debug lines are narrowed to 32 bits.
constexpr int narrow(int64_t value) {
    return static_cast<int>(static_cast<int32_t>(value));
}

struct LifeCycleState {
    int64_t pwd_time;    // seconds part of the record's pwd_time
    int64_t now;         // wall-clock seconds, read once per call
    int64_t life_cycle;  // life-cycle days in seconds
    int64_t elapsed() const { return saturating_sub(now, pwd_time); }
    // pwd_time + life cycle - now, formed from elapsed so that it saturates
    // only where elapsed does not matter or the exact value is beyond range.
    int64_t remaining() const { return saturating_sub(life_cycle, elapsed()); }
    // Elapsed must exceed the life cycle: at equality the password is still
    // valid.
    bool passed() const { return elapsed() > life_cycle; }
};

// Reads the current time, then the life-cycle days.
LifeCycleState read_state(const pwd_pri_info &info) noexcept {
    LifeCycleState state{};
    state.pwd_time = static_cast<int64_t>(info.pwd_time.tv_sec);
    state.now = static_cast<int64_t>(std::time(nullptr));
    state.life_cycle = static_cast<int64_t>(get_setting(Setting::kLifeCycleDays)) * kSecondsPerDay;
    return state;
}

}  // namespace

namespace pwd_policy::detail {

int past_of_life_cycle(const pwd_pri_info *info) noexcept {
    if (info == nullptr) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle chk para error!\r\n");
        return 0;
    }
    const int flag = get_setting(Setting::kLifeCycleFlag);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle chk life-cycle flag(%d)!\n", flag);
    if (flag == 0) return 0;
    const LifeCycleState state = read_state(*info);
    PWD_POLICY_DEBUG(
        "PWD_POLICY: pwd past_of_life_cycle chk pwd_time(%d) time_now(%d) pwd_cycle(%d).\n",
        narrow(state.pwd_time), narrow(state.now), narrow(state.life_cycle));
    if (!state.passed()) return 0;
    PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle chk life-cycle true!\n");
    return 1;
}

int past_of_life_cycle_with_prompt(const pwd_pri_info *info) noexcept {
    if (info == nullptr) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle_with_prompt chk para error!\r\n");
        return PWD_POLICY_RESULT_OK;
    }
    const int flag = get_setting(Setting::kLifeCycleFlag);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle_with_prompt chk life-cycle flag(%d)!\n",
                     flag);
    if (flag == 0) return PWD_POLICY_RESULT_OK;
    const LifeCycleState state = read_state(*info);
    PWD_POLICY_DEBUG(
        "PWD_POLICY: pwd past_of_life_cycle_with_prompt chk pwd_time(%d) time_now(%d) "
        "pwd_cycle(%d).\n",
        narrow(state.pwd_time), narrow(state.now), narrow(state.life_cycle));
    if (state.passed()) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle_with_prompt chk life-cycle true!\n");
        return PWD_POLICY_RESULT_PAST_LIFE_CYCLE;
    }
    // The prompt days matter only for a password that is still valid.
    const int prompt_days = get_setting(Setting::kPromptDays);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle_with_prompt chk prompt(%d)\n",
                     prompt_days);
    if (prompt_days <= 0) return PWD_POLICY_RESULT_OK;
    if (state.remaining() > static_cast<int64_t>(prompt_days) * kSecondsPerDay)
        return PWD_POLICY_RESULT_OK;
    PWD_POLICY_DEBUG("PWD_POLICY: pwd past_of_life_cycle_with_prompt chk need prompt\n");
    return PWD_POLICY_RESULT_EXPIRE_PROMPT;
}

int past_expire_days(const pwd_pri_info *info) noexcept {
    if (info == nullptr) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd pwd_policy_get_pwd_past_expire_days chk para error!\r\n");
        return -1;
    }
    const int flag = get_setting(Setting::kLifeCycleFlag);
    PWD_POLICY_DEBUG(
        "PWD_POLICY: pwd pwd_policy_get_pwd_past_expire_days chk life-cycle flag(%d)!\n", flag);
    if (flag == 0) return -1;
    const LifeCycleState state = read_state(*info);
    if (state.passed()) return -1;
    // Days rounded up; remaining 0 (elapsed exactly the life cycle) is still
    // one day. Remaining is 0 or more here. A count beyond the 32-bit result
    // (a pwd_time millions of years ahead) is INT32_MAX, never a wrapped one.
    const int64_t days = (state.remaining() - 1) / kSecondsPerDay + 1;
    return days < INT32_MAX ? static_cast<int>(days) : INT32_MAX;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_past_of_life_cycle(pwd_pri_info *info) {
    return pwd_policy::detail::past_of_life_cycle(info);
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(
    pwd_pri_info *info) {
    return pwd_policy::detail::past_of_life_cycle_with_prompt(info);
}

extern "C" PWD_POLICY_API int pwd_policy_get_pwd_past_expire_days(pwd_pri_info *info) {
    return pwd_policy::detail::past_expire_days(info);
}
