// SPDX-License-Identifier: Apache-2.0
#include "module_messages.h"

#include <security/pam_ext.h>

#include <string_view>

#include "pwd_policy.h"
#include "pwd_policy_store/forms.h"

namespace pwd_policy::pam {
namespace {

// Builds the texts for the user and sends them through pam_error or pam_info. Library results are
// looked up by text family, the module's own sentences in a fixed table. show_error and show_info
// drop empty texts, so callers can pass a lookup's result on without testing it.
struct ModuleTextEntry {
    ModuleText id;
    const char *text;
};
constexpr ModuleTextEntry kModuleTexts[] = {
    {ModuleText::kNoPassword, "No password has been supplied."},
    {ModuleText::kTooLong, "The password must contain at most 255 characters."},
    {ModuleText::kNoPolicy,
     "The password policy is not configured, so no password can be changed now. Ask the "
     "administrator."},
    {ModuleText::kNotEnforcedForRoot, "This rule is not enforced for root."},
};

constexpr std::string_view kErrorPrefix = "Error: ";

std::string library_text(int result, int proc_type) {
    return pwd_policy::store::result_text(result, proc_type);
}

}  // namespace

std::string check_text(int result) {
    std::string text = library_text(result, PWD_POLICY_PROC_ERROR);
    if (text.empty()) text = library_text(result, PWD_POLICY_PROC_RESULT);
    return text;
}

std::string notice_text(int result) {
    return library_text(result, PWD_POLICY_PROC_NOTICE);
}

std::string days_left_text(int days) {
    // Only 1 takes the singular: 0 gives "0 days left".
    return std::to_string(days) + (days == 1 ? " day left" : " days left");
}

const char *module_text(ModuleText text) {
    for (const ModuleTextEntry &entry : kModuleTexts)
        if (entry.id == text) return entry.text;
    // An id without a row in the table ends here, and the empty text is then not shown.
    return "";
}

std::string waived_text(const std::string &refusal) {
    std::string_view text(refusal);
    // substr stops at the end of a shorter text, so that text compares unequal and stays whole.
    // "Error: Too short." becomes "Too short. This rule is not enforced for root."
    if (text.substr(0, kErrorPrefix.size()) == kErrorPrefix)
        text.remove_prefix(kErrorPrefix.size());
    return std::string(text) + " " + module_text(ModuleText::kNotEnforcedForRoot);
}

void show_error(pam_handle_t *pamh, int flags, const std::string &text) {
    if ((static_cast<unsigned>(flags) & PAM_SILENT) != 0 || text.empty()) return;
    // Passing the text as an argument keeps a percent sign in it from being read as a format.
    pam_error(pamh, "%s", text.c_str());
}

void show_info(pam_handle_t *pamh, int flags, const std::string &text) {
    if ((static_cast<unsigned>(flags) & PAM_SILENT) != 0 || text.empty()) return;
    pam_info(pamh, "%s", text.c_str());
}

}  // namespace pwd_policy::pam
