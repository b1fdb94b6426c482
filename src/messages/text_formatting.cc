#include "messages/text_formatting.h"

#include <cstdio>
#include <cstring>

#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace pwd_policy::detail {

// The formats come only from the constant tables, whose every conversion is
// checked at compile time to be the minimum size's "%d".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool write_table_text(const TextTable &table, int result, char *buffer, int size) noexcept {
    const char *text = text_of(table, result);
    if (text == nullptr) return false;
    const int min_size = shows_min_size(text) ? get_setting(Setting::kMinSize) : 0;
    // The limit of size - 1 bytes, terminator included, leaves the last byte
    // of the buffer untouched.
    std::snprintf(buffer, static_cast<size_t>(size) - 1, text, min_size);
    return true;
}
#pragma GCC diagnostic pop

int format_result_string(int result, char *buffer, int size) noexcept {
    // A negative size is no size at all: the buffer is not touched.
    if (buffer == nullptr || size <= 0) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd format result str para error, result_str_len(%d)!\r\n",
                         size);
        return 0;
    }
    PWD_POLICY_DEBUG("PWD_POLICY: pwd format result str para result(%d)!\r\n", result);
    std::memset(buffer, 0, static_cast<size_t>(size));
    return write_table_text(kResultTexts, result, buffer, size) ? 1 : 0;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_format_result_string(int result, char *result_str,
                                                              int result_str_len) {
    return pwd_policy::detail::format_result_string(result, result_str, result_str_len);
}
