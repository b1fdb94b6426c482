// Library texts of check results, as lines for a terminal or a transcript.
#include "pwd_policy.h"
#include "tool.h"

namespace pwd_policy_tool {

std::string plain_line(const char *text) {
    std::string_view view(text);
    while (!view.empty() && (view.front() == '\r' || view.front() == '\n')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == '\r' || view.back() == '\n' || view.back() == ' '))
        view.remove_suffix(1);
    return std::string(view);
}

std::string result_text(int result, int proc_type) {
    char text[512] = {};
    if (pwd_policy_format_proc_string(result, proc_type, text, sizeof text) != 1) return "";
    return plain_line(text);
}

}  // namespace pwd_policy_tool
