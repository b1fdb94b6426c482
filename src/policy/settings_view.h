// SPDX-License-Identifier: Apache-2.0
// Where a check takes its settings from. The exported checks read every
// setting from its env file at the moment they need it, and gate every
// diagnostic on the API debug file read just before the line: a check that
// stops early never reads the later settings, and a file changed during a
// call is seen by the next read. The checks with explicit settings take the
// values and the debug switch from the caller's pwd_policy_settings instead
// and read no file. The checks themselves are written once, over a view.
#ifndef PWD_POLICY_POLICY_SETTINGS_VIEW_H
#define PWD_POLICY_POLICY_SETTINGS_VIEW_H

#include <cstddef>
#include <optional>

#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace pwd_policy::detail {

// The layout of the first version of pwd_policy_settings. A caller built
// against it passes this size; a field added at the end makes a new size,
// and the library must then accept both.
struct SettingsVersion1 {
    size_t size;
    int min_size;
    int strong;
    int printable;
    int debug_api;
    int debug_msg;
};
inline constexpr size_t kSettingsSizeVersion1 = sizeof(SettingsVersion1);
static_assert(sizeof(pwd_policy_settings) == kSettingsSizeVersion1,
              "pwd_policy_settings grew: add its new size to settings_size_known");

// True for a struct of a size this library knows.
inline bool settings_size_known(const pwd_policy_settings *settings) noexcept {
    return settings != nullptr && settings->size == kSettingsSizeVersion1;
}

class SettingsView {
  public:
    // Each setting read from its env file when it is asked for.
    static constexpr SettingsView files() noexcept { return SettingsView(nullptr); }
    // The caller's values; settings must be of a known size.
    static constexpr SettingsView given(const pwd_policy_settings &settings) noexcept {
        return SettingsView(&settings);
    }

    // The given values are mapped as the getters map a file's raw value, so
    // that a struct and files holding the same numbers give the same checks.
    // The minimum size: the value when it is 0 or more, else -1.
    int min_size() const noexcept {
        if (given_ == nullptr) return get_setting(Setting::kMinSize);
        return given_->min_size >= 0 ? given_->min_size : -1;
    }
    // The strong and printable-character flags: 1 only for the value 1.
    int strong() const noexcept {
        return given_ == nullptr ? get_setting(Setting::kStrongFlag) : only_one(given_->strong);
    }
    int printable() const noexcept {
        return given_ == nullptr ? get_setting(Setting::kPrintableFlag)
                                 : only_one(given_->printable);
    }
    // The API debug switch, asked before every diagnostic.
    bool debug_on() const noexcept {
        return given_ == nullptr ? api_debug_on() : given_->debug_api == 1;
    }

  private:
    explicit constexpr SettingsView(const pwd_policy_settings *given) noexcept : given_(given) {}
    static constexpr int only_one(int value) noexcept { return value == 1 ? 1 : 0; }

    const pwd_policy_settings *given_;  // nullptr: the env files
};

// The view of a caller's struct; nothing for NULL or an unknown size.
inline std::optional<SettingsView> view_of(const pwd_policy_settings *settings) noexcept {
    if (!settings_size_known(settings)) return std::nullopt;
    return SettingsView::given(*settings);
}

}  // namespace pwd_policy::detail

// A diagnostic gated by the view's debug switch; the compiler checks each
// format against its arguments at the call site.
#define PWD_POLICY_DEBUG_FROM(view, ...) PWD_POLICY_DEBUG_IF((view).debug_on(), __VA_ARGS__)

#endif
