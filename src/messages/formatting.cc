// SPDX-License-Identifier: Apache-2.0
// The three formatters of the result texts: the result family, the family a
// proc type names, and the user-access log line of a rejected password.
#include <cstdio>
#include <cstring>
#include <optional>

#include "messages/formatting.h"
#include "messages/result_texts.h"
#include "policy/settings_view.h"
#include "pwd_policy.h"

namespace {

using namespace pwd_policy::detail;

// Writes the text of result from table into buffer (size > 0 bytes, already
// cleared), cut to size - 2 characters so that the last byte stays zero; the
// minimum size is read now for the texts that show it. False when the result
// has no text there (nothing written). The formats come only from the
// constant tables, whose every conversion is checked at compile time to be
// the minimum size's "%d".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool write_table_text(SettingsView settings, const TextTable &table, int result, char *buffer,
                      int size) noexcept {
    const char *text = text_of(table, result);
    if (text == nullptr) return false;
    const int min_size = shows_min_size(text) ? settings.min_size() : 0;
    // The limit of size - 1 bytes, terminator included, leaves the last byte
    // of the buffer untouched.
    std::snprintf(buffer, static_cast<size_t>(size) - 1, text, min_size);
    return true;
}
#pragma GCC diagnostic pop

}  // namespace

namespace pwd_policy::detail {

int format_result_string(SettingsView settings, int result, char *buffer, int size) noexcept {
    // A negative size is no size at all: the buffer is not touched.
    if (buffer == nullptr || size <= 0) {
        PWD_POLICY_DEBUG_FROM(
            settings, "PWD_POLICY: pwd format result str para error, result_str_len(%d)!\r\n",
            size);
        return 0;
    }
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd format result str para result(%d)!\r\n",
                          result);
    std::memset(buffer, 0, static_cast<size_t>(size));
    return write_table_text(settings, kResultTexts, result, buffer, size) ? 1 : 0;
}

int format_result_string(const pwd_policy_settings *settings, int result, char *buffer,
                         int size) noexcept {
    const std::optional<SettingsView> view = view_of(settings);
    return view ? format_result_string(*view, result, buffer, size) : 0;
}

int format_proc_string(int result, int proc_type, char *buffer, int size) noexcept {
    const SettingsView settings = SettingsView::files();
    // A negative size is no size at all: the buffer is not touched.
    if (buffer == nullptr || size <= 0) {
        PWD_POLICY_DEBUG_FROM(
            settings, "PWD_POLICY: pwd format proc str para error, result_str_len(%d)!\r\n", size);
        return 0;
    }
    PWD_POLICY_DEBUG_FROM(
        settings, "PWD_POLICY: pwd format proc str para result_type(%d), proc_type(%d)!\r\n",
        result, proc_type);
    // An unknown family leaves the caller's earlier text in place.
    if (proc_type < PWD_POLICY_PROC_RESULT || proc_type > PWD_POLICY_PROC_NONE) return 0;
    std::memset(buffer, 0, static_cast<size_t>(size));
    switch (proc_type) {
        case PWD_POLICY_PROC_RESULT:
            return format_result_string(settings, result, buffer, size);
        case PWD_POLICY_PROC_NOTICE:
            return write_table_text(settings, kNoticeTexts, result, buffer, size) ? 1 : 0;
        case PWD_POLICY_PROC_ERROR:
            return write_table_text(settings, kErrorTexts, result, buffer, size) ? 1 : 0;
        default:  // PWD_POLICY_PROC_NONE: no text, and that is a success
            return 1;
    }
}

// The user-access log line of a rejected password. The format comes only from
// the constant table, whose every conversion is checked at compile time to be
// the minimum size's "%d".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void print_result_info(int result) noexcept {
    const SettingsView settings = SettingsView::files();
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd print result info para result(%d)!\r\n",
                          result);
    const char *line = text_of(kUserAccessLines, result);
    if (line == nullptr) return;
    const int min_size = shows_min_size(line) ? settings.min_size() : 0;
    // Sent whatever the debug switch holds.
    (void)printk_syslog_ext(kUserAccessLevel, kUserAccessModule, kUserAccessCategory,
                            kUserAccessKind, line, min_size);
}
#pragma GCC diagnostic pop

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_format_result_string(int result, char *result_str,
                                                              int result_str_len) {
    return pwd_policy::detail::format_result_string(pwd_policy::detail::SettingsView::files(),
                                                    result, result_str, result_str_len);
}

extern "C" PWD_POLICY_API int pwd_policy_format_result_string_with_settings(
    const pwd_policy_settings *settings, int result, char *result_str, int result_str_len) {
    return pwd_policy::detail::format_result_string(settings, result, result_str, result_str_len);
}

// The user text of a result in the family the caller's proc type names.
extern "C" PWD_POLICY_API int pwd_policy_format_proc_string(int result, int proc_type,
                                                            char *result_str, int result_str_len) {
    return pwd_policy::detail::format_proc_string(result, proc_type, result_str, result_str_len);
}

extern "C" PWD_POLICY_API void pwd_policy_print_result_info(int result) {
    pwd_policy::detail::print_result_info(result);
}
