// SPDX-License-Identifier: Apache-2.0
// The formatters behind the exported message functions, each of which is a
// leaf over one of these.
#ifndef PWD_POLICY_MESSAGES_FORMATTING_H
#define PWD_POLICY_MESSAGES_FORMATTING_H

#include "policy/settings_view.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {

int format_result_string(SettingsView settings, int result, char *buffer, int size) noexcept;
// The same with a caller's settings: 0, buffer untouched, for NULL or an
// unknown size.
int format_result_string(const pwd_policy_settings *settings, int result, char *buffer,
                         int size) noexcept;
int format_proc_string(int result, int proc_type, char *buffer, int size) noexcept;
void print_result_info(int result) noexcept;

}  // namespace pwd_policy::detail

#endif
