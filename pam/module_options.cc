// SPDX-License-Identifier: Apache-2.0
#include "module_options.h"

#include <security/pam_ext.h>
#include <syslog.h>

#include <cstdint>
#include <string_view>

#include "module_log.h"

namespace pwd_policy::pam {
namespace {

struct FlagOption {
    std::string_view name;
    bool ModuleOptions::*flag;
};
constexpr FlagOption kFlagOptions[] = {
    {"debug", &ModuleOptions::debug},
    {"enforce_for_root", &ModuleOptions::enforce_for_root},
    {"nodelay", &ModuleOptions::nodelay},
    {"user_unknown", &ModuleOptions::user_unknown},
    {"check_only", &ModuleOptions::check_only},
    {"require_policy", &ModuleOptions::require_policy},
    {"use_authtok", &ModuleOptions::use_authtok},
    {"no_upgrade", &ModuleOptions::no_upgrade},
    {"upgrade_reversible", &ModuleOptions::upgrade_reversible},
};

// Read by pam_get_authtok from the same arguments (use_authtok too, which
// the module also notes); nothing to do here.
constexpr std::string_view kAuthtokOptions[] = {"use_first_pass", "try_first_pass"};
constexpr std::string_view kAuthtokTypePrefix = "authtok_type=";

constexpr std::string_view kStorePrefix = "store=";
constexpr std::string_view kFormPrefix = "form=";
constexpr std::string_view kBlocklistPrefix = "blocklist=";
constexpr std::string_view kBlocklistAtLoginPrefix = "blocklist_at_login=";
constexpr std::string_view kRetryPrefix = "retry=";
constexpr int kMaxRetry = 10;
constexpr std::string_view kIterationsPrefix = "iterations=";

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Up to two decimal digits; -1 for anything else.
int small_count(std::string_view digits) {
    if (digits.empty() || digits.size() > 2) return -1;
    int count = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return -1;
        count = count * 10 + (digit - '0');
    }
    return count;
}

// Sets the field of the flag option that word names (debug, nodelay, ...);
// false when word names none.
bool set_flag_option(std::string_view word, ModuleOptions &options) {
    for (const FlagOption &option : kFlagOptions) {
        if (word == option.name) {
            options.*option.flag = true;
            return true;
        }
    }
    return false;
}

bool is_authtok_option(std::string_view word) {
    for (const std::string_view name : kAuthtokOptions)
        if (word == name) return true;
    return starts_with(word, kAuthtokTypePrefix);
}

// Digits only, inside the range of new counts.
bool parse_iterations(std::string_view text, int &count) {
    if (text.empty() || text.size() > 9) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (!pwd_policy::store::iterations_in_range(value)) return false;
    count = static_cast<int>(value);
    return true;
}

}  // namespace

ModuleOptions parse_options(pam_handle_t *pamh, int argc, const char **argv) {
    ModuleOptions options;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string_view word(argv[i]);
        if (set_flag_option(word, options) || is_authtok_option(word)) continue;
        if (starts_with(word, kStorePrefix)) {
            const std::string_view path = word.substr(kStorePrefix.size());
            if (path.empty() || path.front() != '/') {
                pam_syslog(pamh, LOG_ERR, "store= needs an absolute path, ignored: %s", argv[i]);
                continue;
            }
            options.store = std::string(path);
        } else if (starts_with(word, kRetryPrefix)) {
            const int count = small_count(word.substr(kRetryPrefix.size()));
            if (count < 1 || count > kMaxRetry) {
                pam_syslog(pamh, LOG_ERR, "retry= is 1 to %d, ignored: %s", kMaxRetry, argv[i]);
                continue;
            }
            options.retry = count;
        } else if (starts_with(word, kFormPrefix)) {
            const auto *form = pwd_policy::store::form_by_name(word.substr(kFormPrefix.size()));
            if (form == nullptr) {
                pam_syslog(pamh, LOG_ERR, "form= is sha256, secret or aes, ignored: %s", argv[i]);
                continue;
            }
            options.form = form->form;
        } else if (starts_with(word, kBlocklistPrefix)) {
            const std::string_view path = word.substr(kBlocklistPrefix.size());
            if (path.empty() || path.front() != '/') {
                // Ignored, the list would be left out: every step that needs
                // it refuses instead.
                pam_syslog(pamh, LOG_ERR, "blocklist= needs an absolute path: %s", argv[i]);
                options.blocklist_unusable = true;
                continue;
            }
            options.blocklist = std::string(path);
        } else if (starts_with(word, kBlocklistAtLoginPrefix)) {
            const std::string_view value = word.substr(kBlocklistAtLoginPrefix.size());
            if (value != "yes" && value != "no") {
                pam_syslog(pamh, LOG_ERR, "blocklist_at_login= is yes or no, ignored: %s", argv[i]);
                continue;
            }
            options.blocklist_at_login = value == "yes";
        } else if (starts_with(word, kIterationsPrefix)) {
            if (!parse_iterations(word.substr(kIterationsPrefix.size()), options.iterations))
                pam_syslog(pamh, LOG_ERR,
                           "iterations= takes a count from %d to %d, ignored (the count stays "
                           "%d): %s",
                           pwd_policy::store::kMinIterations, pwd_policy::store::kMaxIterations,
                           options.iterations, argv[i]);
        } else {
            pam_syslog(pamh, LOG_ERR, "unknown option ignored: %s", argv[i]);
        }
    }
    debug_log(pamh, options,
              "store=%s form=%s enforce_for_root=%d nodelay=%d user_unknown=%d iterations=%d "
              "no_upgrade=%d upgrade_reversible=%d check_only=%d require_policy=%d retry=%d",
              options.store.empty() ? "(none)" : options.store.c_str(),
              std::string(pwd_policy::store::form_name(options.form)).c_str(),
              options.enforce_for_root ? 1 : 0, options.nodelay ? 1 : 0,
              options.user_unknown ? 1 : 0, options.iterations, options.no_upgrade ? 1 : 0,
              options.upgrade_reversible ? 1 : 0, options.check_only ? 1 : 0,
              options.require_policy ? 1 : 0, options.retry);
    debug_log(pamh, options, "blocklist=%s blocklist_at_login=%s",
              options.blocklist.empty() ? "(none)" : options.blocklist.c_str(),
              options.blocklist_at_login ? "yes" : "no");
    return options;
}

bool store_configured(pam_handle_t *pamh, const ModuleOptions &options) {
    if (!options.store.empty()) return true;
    pam_syslog(pamh, LOG_ERR, "no store=FILE option: the module has no account store");
    return false;
}

}  // namespace pwd_policy::pam
