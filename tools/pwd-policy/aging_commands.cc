// SPDX-License-Identifier: Apache-2.0
// users USER: one user's dates as chage -l shows them.
#include <shadow.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "commands.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/flows.h"
#include "store_arguments.h"
#include "tool.h"
#include "wipe.h"

namespace pwd_policy::tool {
namespace {

namespace store = pwd_policy::store;

constexpr int64_t kSecondsPerDay = 86400;

// "Dec 25, 2026", as chage -l prints dates (UTC, as the store keeps them).
std::string chage_date(int64_t seconds) {
    const auto time = static_cast<time_t>(seconds);
    struct tm parts {};
    char text[32] = {};
    if (::gmtime_r(&time, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%b %d, %Y", &parts) == 0)
        return "(not a date)";
    return text;
}

// shadow's last change of user, in seconds since the epoch (day 0: a change
// is required, kMustChangeTime); none without a readable entry that has one.
std::optional<int64_t> shadow_last_change(const std::string &user) {
    std::vector<char> buffer(16384);
    struct spwd entry {};
    struct spwd *found = nullptr;
    std::optional<int64_t> seconds;
    if (::getspnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->sp_lstchg >= 0)
        seconds = int64_t{found->sp_lstchg} * kSecondsPerDay;
    pwd_policy::detail::wipe(buffer.data(), buffer.size());  // it held the hash
    return seconds;
}

void print_field(const char *label, const std::string &value) {
    std::printf("%-50s: %s\n", label, value.c_str());
}

}  // namespace

int run_user_aging(const Words &words) {
    constexpr const char *kCommand = "users";
    std::string user;
    std::string store_path;
    if (!user_and_store(kCommand, words, user, store_path)) return kExitUsage;
    store::StoreError error;
    const auto accounts =
        store::AccountStore::open(store_path, store::AccountStore::Access::kRead, false, error);
    if (!accounts) return store_refused(kCommand, error);
    const store::Account *account = store::valid_user_name(user) ? accounts->find(user) : nullptr;
    if (account == nullptr)
        return fail(kCommand, "no user '" + user + "' in " + store_path, kExitRejected);

    // An entry of host mode: the system keeps the password, and shadow's last
    // change (what the module enforces) is the date, as chage -l shows it.
    int64_t set_at = account->pwd_time;
    if (account->password.empty()) {
        const auto shadow = shadow_last_change(user);
        if (shadow) set_at = *shadow;
    }
    const store::LifeCycle life = store::life_cycle_of(set_at);
    const bool has_life_cycle = pwd_policy_get_life_cycle_days_flag() == 1;
    const int warning_days = pwd_policy_get_life_cycle_prompt_days();
    if (life.must_change) {
        print_field("Last password change", "password must be changed");
        print_field("Password expires", "password must be changed");
        print_field("Days left", "0 (a new password is required at the next login)");
    } else {
        print_field("Last password change", chage_date(set_at));
        if (!has_life_cycle) {
            print_field("Password expires", "never");
            print_field("Days left", "no life cycle");
        } else {
            const int64_t expires =
                set_at + int64_t{pwd_policy_get_life_cycle_days()} * kSecondsPerDay;
            print_field("Password expires", chage_date(expires));
            print_field("Days left",
                        life.days_left < 0 ? "0 (expired)" : std::to_string(life.days_left));
        }
    }
    print_field(
        "Maximum number of days between password change",
        has_life_cycle ? std::to_string(pwd_policy_get_life_cycle_days()) : "no life cycle");
    print_field("Number of days of warning before password expires",
                warning_days > 0 ? std::to_string(warning_days) : "none");
    return kExitOk;
}

}  // namespace pwd_policy::tool
