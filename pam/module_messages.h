// SPDX-License-Identifier: Apache-2.0
// What the module tells the user through the application's conversation:
// the library's texts for check results and the module's own few sentences.
#ifndef PAM_PWD_POLICY_MODULE_MESSAGES_H
#define PAM_PWD_POLICY_MODULE_MESSAGES_H

#include <security/pam_modules.h>

#include <string>

namespace pwd_policy::pam {

// The module's own sentences, for refusals the library has no result for.
enum class ModuleText {
    kNoPassword,
    kTooLong,
    kNoPolicy,
    kNotEnforcedForRoot,
};

// The library's error-family text of a check result ("Error: ..." or
// "Warning: ..."), or its result-family text where the error family has
// none; the CR LF framing removed. Empty when the result has no text.
std::string check_text(int result);

// The library's notice-family text of a check result, framing removed.
std::string notice_text(int result);

// The days-left line that follows the expiry notice: "7 days left".
std::string days_left_text(int days);

const char *module_text(ModuleText text);

// A finding that root may pass over: the refusal's text without its
// "Error: " and the sentence that says the rule is not enforced for root.
std::string waived_text(const std::string &refusal);

// PAM_ERROR_MSG and PAM_TEXT_INFO messages; nothing is sent under PAM_SILENT.
void show_error(pam_handle_t *pamh, int flags, const std::string &text);
void show_info(pam_handle_t *pamh, int flags, const std::string &text);

}  // namespace pwd_policy::pam

#endif
