// The frame check of AES-form texts.
#include <cstring>

#include "login/aes_form.h"
#include "login/hex_digits.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {

// Accepts a text by its frame alone and turns its three hex digits into a table index, which the
// exported check reduces to 1 or 0.
std::optional<unsigned> aes_text_index(const char *text) noexcept {
    if (text == nullptr) return std::nullopt;
    const size_t length = std::strlen(text);
    // The frame and at least one base64 character.
    if (length < kAesFrameSize + 1) return std::nullopt;
    if (std::memcmp(text, kAesPrefix, kAesPrefixSize) != 0) return std::nullopt;
    // With at least 10 characters present, index 7 and the closing '$' are different positions.
    if (text[length - 1] != '$' || text[kAesHeadSize - 1] != '$') return std::nullopt;
    unsigned index = 0;
    for (size_t i = kAesPrefixSize; i < kAesHeadSize - 1; ++i) {
        const int digit = hex_digit_value(text[i]);
        if (digit < 0) return std::nullopt;
        index = index * 16 + static_cast<unsigned>(digit);
    }
    // Three digits can reach 4095: "400" gives 4, 64, 1024 and passes, "401" gives 1025 and is
    // refused.
    if (index > kAesMaxIndex) return std::nullopt;
    return index;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int login_chk_isvalid_aes_pwd(const char *text) {
    return pwd_policy::detail::aes_text_index(text).has_value() ? 1 : 0;
}
