// SPDX-License-Identifier: Apache-2.0
// Whether a new password is the current one, whatever the stored forms of
// the two.
#include <array>
#include <string_view>

#include "ct_equal.h"
#include "login/reversible_decrypt.h"
#include "login/secret_form.h"
#include "policy/checks.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "wiped_buffer.h"

namespace {

using pwd_policy::detail::WipedBuffer;

// A decoded password: at most 255 bytes and the terminating zero byte.
constexpr int kDecodedSize = 256;

enum class Action {
    kNone,            // the pair cannot be compared: 0 without a line
    kEqualTexts,      // clear or decoded texts, or two secret forms, compared as texts
    kVerifyNewClear,  // the new clear text against the current secret form
    kVerifyCurClear,  // the current clear text against the new secret form
    kTypeError,       // a secret form never meets a reversible form
};

// Rows: the new password's crypt type; columns: the current one's. Any other
// type has no slot and gives kNone.
constexpr int kSlots = 3;
constexpr std::array<int, kSlots> kSlotTypes = {PWD_CRYPT_CLEAR, PWD_CRYPT_SECRET,
                                                PWD_CRYPT_CIPHER};
constexpr Action kPairs[kSlots][kSlots] = {
    /* new clear  */ {Action::kEqualTexts, Action::kVerifyNewClear, Action::kEqualTexts},
    /* new secret */ {Action::kVerifyCurClear, Action::kEqualTexts, Action::kTypeError},
    /* new cipher */ {Action::kEqualTexts, Action::kTypeError, Action::kEqualTexts},
};

int slot_of(int crypt_type) noexcept {
    for (int slot = 0; slot < kSlots; ++slot)
        if (kSlotTypes[static_cast<size_t>(slot)] == crypt_type) return slot;
    return -1;
}

Action action_for(int new_crypt_type, int cur_crypt_type) noexcept {
    const int new_slot = slot_of(new_crypt_type);
    const int cur_slot = slot_of(cur_crypt_type);
    return new_slot < 0 || cur_slot < 0 ? Action::kNone : kPairs[new_slot][cur_slot];
}

// The clear text of a reversible form into buf; false when it fails to
// decode. The library's own decoder, not its exported name.
bool decode(const char *text, WipedBuffer<kDecodedSize> &buf) noexcept {
    return pwd_policy::detail::reversible_decrypt(text, buf.data(), kDecodedSize) ==
           PWD_CRYPT_CIPHER;
}

}  // namespace

namespace pwd_policy::detail {

int is_equal_to_curr(const char *cur_pwd_str, int cur_crypt_type, const char *new_pwd_str,
                     int new_crypt_type) noexcept {
    if (cur_pwd_str == nullptr || cur_pwd_str[0] == '\0' || new_pwd_str == nullptr ||
        new_pwd_str[0] == '\0') {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd is_equal_to_curr chk para error!\n");
        return 0;
    }
    // Zeroed here, wiped on every way out: they receive decoded passwords.
    WipedBuffer<kDecodedSize> cur_decoded;
    WipedBuffer<kDecodedSize> new_decoded;
    PWD_POLICY_DEBUG("PWD_POLICY: pwd is_equal_to_curr chk cur_pwd_str(%s), cur_crypt_type(%d)!\n",
                     kDebugMask, cur_crypt_type);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd is_equal_to_curr chk new_pwd_str(%s), new_crypt_type(%d)!\n",
                     kDebugMask, new_crypt_type);

    // A reversible new password is decoded before the current type is looked
    // at: a failure ends the check whatever the current password is.
    if (new_crypt_type == PWD_CRYPT_CIPHER && !decode(new_pwd_str, new_decoded)) return 0;

    switch (action_for(new_crypt_type, cur_crypt_type)) {
        case Action::kEqualTexts: {
            if (cur_crypt_type == PWD_CRYPT_CIPHER && !decode(cur_pwd_str, cur_decoded)) return 0;
            const char *cur = cur_crypt_type == PWD_CRYPT_CIPHER ? cur_decoded.data() : cur_pwd_str;
            const char *fresh =
                new_crypt_type == PWD_CRYPT_CIPHER ? new_decoded.data() : new_pwd_str;
            // Byte-for-byte up to the terminating zero byte, in constant time.
            return ct_equal(std::string_view(cur), std::string_view(fresh)) ? 1 : 0;
        }
        case Action::kVerifyNewClear:
            return secret_equal(new_pwd_str, cur_pwd_str);
        case Action::kVerifyCurClear:
            return secret_equal(cur_pwd_str, new_pwd_str);
        case Action::kTypeError:
            PWD_POLICY_DEBUG("PWD_POLICY: pwd is_equal_to_curr chk type error!\r\n");
            return 0;
        case Action::kNone:
            break;
    }
    return 0;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_equal_to_curr(const char *cur_pwd_str,
                                                                  int cur_crypt_type,
                                                                  const char *new_pwd_str,
                                                                  int new_crypt_type) {
    return pwd_policy::detail::is_equal_to_curr(cur_pwd_str, cur_crypt_type, new_pwd_str,
                                                new_crypt_type);
}
