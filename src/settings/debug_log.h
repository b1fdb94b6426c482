// SPDX-License-Identifier: Apache-2.0
// Diagnostics: every debug line has its own gate, the API debug env file read
// immediately before the line is sent.
#ifndef PWD_POLICY_SETTINGS_DEBUG_LOG_H
#define PWD_POLICY_SETTINGS_DEBUG_LOG_H

#include "pwd_policy.h"

namespace pwd_policy::detail {

// Shown in place of any password, salt or stored password text.
inline constexpr const char *kDebugMask = "*****";
// Shown where such a text is absent.
inline constexpr const char *kNullText = "null";

inline constexpr int kDebugLevel = 7;
inline constexpr const char *kDebugModule = "UNKNOW_MODULE";
inline constexpr const char *kDebugCategory = "DEBUG";
inline constexpr int kDebugKind = 2;

// True when the API debug env file holds 1 right now.
bool api_debug_on() noexcept;

// The mask for a present secret, "null" for an absent one.
inline const char *masked(const void *secret) noexcept {
    return secret != nullptr ? kDebugMask : kNullText;
}

}  // namespace pwd_policy::detail

// A macro rather than a function so that the compiler checks each format
// string against its arguments at the call site.
#define PWD_POLICY_DEBUG_IF(gate, ...)                                                \
    do {                                                                              \
        if (gate)                                                                     \
            (void)::printk_syslog_ext(::pwd_policy::detail::kDebugLevel,              \
                                      ::pwd_policy::detail::kDebugModule,             \
                                      ::pwd_policy::detail::kDebugCategory,           \
                                      ::pwd_policy::detail::kDebugKind, __VA_ARGS__); \
    } while (0)
// Gated by the API debug flag as it reads at this moment.
#define PWD_POLICY_DEBUG(...) PWD_POLICY_DEBUG_IF(::pwd_policy::detail::api_debug_on(), __VA_ARGS__)

#endif
