// SPDX-License-Identifier: Apache-2.0
// The life-cycle functions against a model on a fixed clock: the program's
// own time() answers the input's "now", so every result is known exactly for
// any pwd_time, life cycle and prompt days, also far off in either direction,
// where the model's 128-bit arithmetic gives the exact answer. Near the ends
// of the range (shape bit 5) the times are the extremes plus or minus a
// little, where a wrap-around would show first.
#include <cstdint>
#include <ctime>

#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::fail;

namespace {

time_t fixed_now = 0;

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

constexpr int64_t kDay = 86400;

// Exact arithmetic: every difference and sum of two 64-bit values fits.
__extension__ typedef __int128 Wide;

struct Expected {
    int past;
    int with_prompt;
    int days_left;
};

// flag: the life cycle is on for a positive raw value; the day counts read
// -1 for a negative one. Far off in either direction the answers are those
// of exact arithmetic; a count of days beyond the 32-bit result is INT32_MAX.
Expected model(int64_t pwd_time, int64_t now, int life_raw, int prompt_raw) {
    if (life_raw <= 0) return {0, PWD_POLICY_RESULT_OK, -1};
    const Wide life = static_cast<Wide>(life_raw) * kDay;
    const Wide elapsed = static_cast<Wide>(now) - pwd_time;
    const Wide remaining = static_cast<Wide>(pwd_time) + life - now;
    if (elapsed > life) return {1, PWD_POLICY_RESULT_PAST_LIFE_CYCLE, -1};
    int with_prompt = PWD_POLICY_RESULT_OK;
    if (prompt_raw > 0 && remaining <= static_cast<Wide>(prompt_raw) * kDay)
        with_prompt = PWD_POLICY_RESULT_EXPIRE_PROMPT;
    // Rounded up; remaining 0 is one day.
    const Wide days = remaining == 0 ? 1 : (remaining + kDay - 1) / kDay;
    return {0, with_prompt, days < INT32_MAX ? static_cast<int>(days) : INT32_MAX};
}

int64_t int64_from(pwd_policy_fuzz::Input &input) {
    const uint64_t high = static_cast<uint32_t>(input.int32());
    const uint64_t low = static_cast<uint32_t>(input.int32());
    return static_cast<int64_t>(high << 32 | low);
}

}  // namespace

// The library reads the wall clock through time(): here it is the input's.
extern "C" time_t time(time_t *out) {
    if (out != nullptr) *out = fixed_now;
    return fixed_now;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pwd_policy_fuzz::choose_settings_source(data, size);
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t shape = input.byte();
    pwd_policy_fuzz::set_diagnostics((shape & 1) != 0);
    // Near values most of the time, anything otherwise.
    const int64_t base = 1700000000;
    int64_t now = (shape & 2) ? int64_from(input) : base + input.int32() % 100000;
    int64_t pwd_time =
        (shape & 4) ? int64_from(input)
                    : static_cast<int64_t>(static_cast<uint64_t>(now) -
                                           static_cast<uint64_t>(input.int32() % (400 * kDay)));
    if ((shape & 32) != 0) {
        // pwd_time or now at an end of the range, the other anywhere.
        const int64_t near = (shape & 64) ? INT64_MAX - input.byte() : INT64_MIN + input.byte();
        if (shape & 128) {
            pwd_time = near;
        } else {
            now = near;
        }
    }
    const int life_raw = (shape & 8) ? input.int32() : static_cast<int>(input.byte()) - 20;
    const int prompt_raw = (shape & 16) ? input.int32() : static_cast<int>(input.byte()) - 20;
    fixed_now = static_cast<time_t>(now);
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_LIFE_CYCLE, life_raw);
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, prompt_raw);

    pwd_pri_info info{};
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    info.pwd_time.tv_sec = static_cast<decltype(info.pwd_time.tv_sec)>(pwd_time);
    const Expected expected =
        model(static_cast<int64_t>(info.pwd_time.tv_sec), now, life_raw, prompt_raw);
    check(pwd_policy_chk_pwd_past_of_life_cycle(&info) == expected.past, "life cycle passed");
    check(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(&info) == expected.with_prompt,
          "life cycle with prompt");
    check(pwd_policy_get_pwd_past_expire_days(&info) == expected.days_left, "days left");
    check(pwd_policy_get_life_cycle_days_flag() == (life_raw > 0 ? 1 : 0), "life-cycle flag");
    check(pwd_policy_get_life_cycle_days() == (life_raw >= 0 ? life_raw : -1), "life-cycle days");
    check(pwd_policy_get_life_cycle_prompt_days() == (prompt_raw >= 0 ? prompt_raw : -1),
          "prompt days");

    check(pwd_policy_chk_pwd_past_of_life_cycle(nullptr) == 0, "NULL record");
    check(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(nullptr) == 0, "NULL record");
    check(pwd_policy_get_pwd_past_expire_days(nullptr) == -1, "NULL record");
    return 0;
}
