// The form check of stored SHA-256 texts.
#include <cstring>
#include <string_view>

#include "login/sha256_form.h"
#include "settings/debug_log.h"

namespace pwd_policy::detail {
namespace {

constexpr std::string_view kPrefix = "$1c$";
constexpr size_t kSaltEndPos = 14;  // the '$' after the salt
constexpr size_t kLastPos = kSha256TextLength - 1;
// Characters that break the texts when they are quoted in configuration.
constexpr std::string_view kSpecialChars = "'\"\\?";

// Visible ASCII: 0x21..0x7E, judged as a signed byte so that every byte from
// 0x80 up is outside.
bool is_visible(char c) noexcept {
    const auto value = static_cast<signed char>(c);
    return value >= 0x21 && value <= 0x7E;
}

}  // namespace

// The salt and hash fields are not examined beyond the character rules: '$'
// may occur inside them.
int login_chk_isvalid_sha256_pwd(const char *text) noexcept {
    if (text == nullptr) {
        PWD_POLICY_DEBUG("param is error!\r\n");
        return 0;
    }
    PWD_POLICY_DEBUG("ciphertext[%s]\r\n", kDebugMask);
    const std::string_view form(text);
    if (form.size() != kSha256TextLength) {
        PWD_POLICY_DEBUG("ciphertext len[%d] is error!\r\n", static_cast<int>(form.size()));
        return 0;
    }
    if (form.substr(0, kPrefix.size()) != kPrefix || form[kSaltEndPos] != '$' ||
        form[kLastPos] != '$') {
        PWD_POLICY_DEBUG("ciphertext fixed characters or separator error!\r\n");
        return 0;
    }
    for (const char c : form) {
        if (!is_visible(c)) {
            PWD_POLICY_DEBUG("ciphertext contains invisible characters, error!\r\n");
            return 0;
        }
        if (kSpecialChars.find(c) != std::string_view::npos) {
            PWD_POLICY_DEBUG("ciphertext contains some special characters, error!\r\n");
            return 0;
        }
    }
    return 1;
}

}  // namespace pwd_policy::detail
