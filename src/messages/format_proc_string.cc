// The user text of a result in the family the caller's proc type names.
#include <cstring>

#include "messages/text_formatting.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"

extern "C" PWD_POLICY_API int pwd_policy_format_proc_string(int result, int proc_type,
                                                            char *result_str, int result_str_len) {
    using namespace pwd_policy::detail;
    // A negative size is no size at all: the buffer is not touched.
    if (result_str == nullptr || result_str_len <= 0) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd format proc str para error, result_str_len(%d)!\r\n",
                         result_str_len);
        return 0;
    }
    PWD_POLICY_DEBUG("PWD_POLICY: pwd format proc str para result_type(%d), proc_type(%d)!\r\n",
                     result, proc_type);
    // An unknown family leaves the caller's earlier text in place.
    if (proc_type < PWD_POLICY_PROC_RESULT || proc_type > PWD_POLICY_PROC_NONE) return 0;
    std::memset(result_str, 0, static_cast<size_t>(result_str_len));
    switch (proc_type) {
        case PWD_POLICY_PROC_RESULT:
            return format_result_string(result, result_str, result_str_len);
        case PWD_POLICY_PROC_NOTICE:
            return write_table_text(kNoticeTexts, result, result_str, result_str_len) ? 1 : 0;
        case PWD_POLICY_PROC_ERROR:
            return write_table_text(kErrorTexts, result, result_str, result_str_len) ? 1 : 0;
        default:  // PWD_POLICY_PROC_NONE: no text, and that is a success
            return 1;
    }
}
