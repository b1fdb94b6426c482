// SPDX-License-Identifier: Apache-2.0
// The strength check: how many of digits, upper- and lower-case letters a
// password holds, and whether it holds a symbol.
#include <array>
#include <cstdint>

#include "policy/checks.h"
#include "policy/password_pair.h"
#include "policy/settings_view.h"
#include "pwd_policy.h"

namespace {

// kNone must stay first: its value 0 is what the class table starts out with, and bytes outside
// the ranges keep it.
enum class ByteClass : std::uint8_t { kNone, kDigit, kUpper, kLower, kSymbol };

// Both ends are included, so a single character such as @ has first equal to last.
struct ByteRange {
    unsigned char first;
    unsigned char last;
    ByteClass byte_class;
};

// Plain byte values, so the locale never widens a class: the question mark,
// the control bytes and every byte from 0x80 up belong to none.
constexpr ByteRange kClassRanges[] = {
    {'0', '9', ByteClass::kDigit},    {'A', 'Z', ByteClass::kUpper}, {'a', 'z', ByteClass::kLower},
    {0x20, 0x2F, ByteClass::kSymbol},  // space ! " # $ % & ' ( ) * + , - . /
    {0x3A, 0x3E, ByteClass::kSymbol},  // : ; < = >
    {0x40, 0x40, ByteClass::kSymbol},  // @
    {0x5B, 0x60, ByteClass::kSymbol},  // [ \ ] ^ _ `
    {0x7B, 0x7E, ByteClass::kSymbol},  // { | } ~
};

using ClassTable = std::array<ByteClass, 256>;

constexpr ClassTable make_class_table() {
    ClassTable table{};
    for (const ByteRange &range : kClassRanges) {
        // The counter is wider than a byte, so even a range ending at 0xFF would finish the loop
        // instead of wrapping round to 0.
        for (size_t byte = range.first; byte <= range.last; ++byte) table[byte] = range.byte_class;
    }
    return table;
}

constexpr ClassTable kByteClasses = make_class_table();

constexpr int members_of(ByteClass byte_class) {
    int count = 0;
    for (ByteClass entry : kByteClasses) count += entry == byte_class ? 1 : 0;
    return count;
}

// These counts break the build when an edit of the ranges leaves a gap or lets one class overwrite
// another; the symbol ranges add up as 16 + 5 + 1 + 6 + 4 = 32.
static_assert(members_of(ByteClass::kDigit) == 10);
static_assert(members_of(ByteClass::kUpper) == 26);
static_assert(members_of(ByteClass::kLower) == 26);
// Every printable character but letters, digits and the question mark.
static_assert(members_of(ByteClass::kSymbol) == 32);
static_assert(kByteClasses['?'] == ByteClass::kNone);

// The symbol is kept out of class_count because it counts only under the printable-character flag,
// and then only makes up for one missing class.
struct Composition {
    int class_count = 0;  // of digit, upper and lower: 0 to 3
    bool has_symbol = false;
};

// Needs a non-null text of at least pwd_len bytes; check_strength makes sure of both before
// calling.
Composition scan(const char *pwd_str, int pwd_len) noexcept {
    bool digit = false;
    bool upper = false;
    bool lower = false;
    Composition found;
    for (int i = 0; i < pwd_len; ++i) {
        // Plain char may be signed: without the cast a byte such as 0xC3 could become a negative
        // index outside the table.
        switch (kByteClasses[static_cast<unsigned char>(pwd_str[i])]) {
            case ByteClass::kDigit:
                digit = true;
                break;
            case ByteClass::kUpper:
                upper = true;
                break;
            case ByteClass::kLower:
                lower = true;
                break;
            case ByteClass::kSymbol:
                found.has_symbol = true;
                break;
            case ByteClass::kNone:
                break;
        }
    }
    found.class_count = (digit ? 1 : 0) + (upper ? 1 : 0) + (lower ? 1 : 0);
    return found;
}

}  // namespace

namespace pwd_policy::detail {

int check_strength(SettingsView settings, const char *pwd_str, int pwd_len) noexcept {
    if (!pair_length_matches(pwd_str, pwd_len)) {
        PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd strong chk para error, pwd_len(%d)!\n",
                              pwd_len);
        return PWD_POLICY_RESULT_PARAM_ILLEGAL;
    }
    // Read once before the scan; the printable-character flag once after it.
    const int strong = settings.strong();
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd strong chk strong enable flag(%d)!\n", strong);
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd strong chk pwd_str(%s), pwd_len(%d)!\n",
                          masked(pwd_str), pwd_len);
    // An absent password is too simple even while the strong flag is off.
    if (pwd_str == nullptr) return PWD_POLICY_RESULT_TOO_SIMPLE;

    const Composition found = scan(pwd_str, pwd_len);
    const int printable = settings.printable();
    if (printable == 1) {
        // abc12! passes with two classes and a symbol, while abc!!! has one class and fails
        // however many symbols it holds.
        if (found.class_count == 3 || (found.class_count == 2 && found.has_symbol)) {
            PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd strong chk strong success!\n");
            return PWD_POLICY_RESULT_OK;
        }
        PWD_POLICY_DEBUG_FROM(settings,
                              "PWD_POLICY: pwd strong chk strong failed[with printable flag]!\n");
    } else {
        // Symbols do not help here: abc12! fails with two classes and Abc12 passes with three.
        if (found.class_count == 3) return PWD_POLICY_RESULT_OK;
        PWD_POLICY_DEBUG_FROM(
            settings, "PWD_POLICY: pwd strong chk strong failed[without printable flag]!\n");
    }
    // The strong flag sets only how severe a failure is, not what passes: abcdef is too simple
    // with it on and weak with it off.
    return strong == 1 ? PWD_POLICY_RESULT_TOO_SIMPLE : PWD_POLICY_RESULT_WEAK;
}

int check_strength(const pwd_policy_settings *settings, const char *pwd_str, int pwd_len) noexcept {
    const std::optional<SettingsView> view = view_of(settings);
    // The view points at the caller's struct and copies nothing, so the struct must stay alive and
    // unchanged until the check returns.
    return view ? check_strength(*view, pwd_str, pwd_len) : PWD_POLICY_RESULT_PARAM_ILLEGAL;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_strong(const char *pwd_str, int pwd_len) {
    return pwd_policy::detail::check_strength(pwd_policy::detail::SettingsView::files(), pwd_str,
                                              pwd_len);
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_strong_with_settings(
    const pwd_policy_settings *settings, const char *pwd_str, int pwd_len) {
    return pwd_policy::detail::check_strength(settings, pwd_str, pwd_len);
}
