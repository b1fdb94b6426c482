#include "module_messages.h"

#include <security/pam_ext.h>

#include <string_view>

#include "pwd_policy.h"

namespace pam_pwd_policy {
namespace {

struct ModuleTextEntry {
    ModuleText id;
    const char *text;
};
constexpr ModuleTextEntry kModuleTexts[] = {
    {ModuleText::kNoPassword, "No password has been supplied."},
    {ModuleText::kTooLong, "The password must contain at most 255 characters."},
    {ModuleText::kSameAsCurrent, "Error: The password is the same as the current password."},
};

// The library frames its texts for a terminal ("\r\n" before and after, and
// one text has a blank before the end); a conversation shows one line each.
std::string plain_line(const char *text) {
    std::string_view view(text);
    while (!view.empty() && (view.front() == '\r' || view.front() == '\n')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == '\r' || view.back() == '\n' || view.back() == ' '))
        view.remove_suffix(1);
    return std::string(view);
}

std::string library_text(int result, int proc_type) {
    char text[512] = {};
    if (pwd_policy_format_proc_string(result, proc_type, text, sizeof text) != 1) return "";
    return plain_line(text);
}

}  // namespace

std::string result_text(int result) {
    std::string text = library_text(result, PWD_POLICY_PROC_ERROR);
    if (text.empty()) text = library_text(result, PWD_POLICY_PROC_RESULT);
    return text;
}

std::string notice_text(int result) {
    return library_text(result, PWD_POLICY_PROC_NOTICE);
}

std::string days_left_text(int days) {
    return std::to_string(days) + (days == 1 ? " day left" : " days left");
}

const char *module_text(ModuleText text) {
    for (const ModuleTextEntry &entry : kModuleTexts)
        if (entry.id == text) return entry.text;
    return "";
}

void show_error(pam_handle_t *pamh, int flags, const std::string &text) {
    if ((flags & PAM_SILENT) != 0 || text.empty()) return;
    pam_error(pamh, "%s", text.c_str());
}

void show_info(pam_handle_t *pamh, int flags, const std::string &text) {
    if ((flags & PAM_SILENT) != 0 || text.empty()) return;
    pam_info(pamh, "%s", text.c_str());
}

}  // namespace pam_pwd_policy
