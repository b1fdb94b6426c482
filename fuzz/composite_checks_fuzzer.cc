// SPDX-License-Identifier: Apache-2.0
// The policy checks with arbitrary user names, passwords, lengths and
// settings, against a model of their rules: the class rule (digits, upper- and
// lower-case letters, the symbol ranges) with and without the printable flag,
// the strong flag, the minimum size, the user name tests with ASCII case
// folding, and the order of the composite checks. No password reaches a log
// line, and none is written while diagnostics are off.
#include <strings.h>

#include <cstring>
#include <string>

#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// strncasecmp at every position; an empty str never matches.
const char *expected_strstri(const char *str, const char *sub) {
    if (*str == '\0') return nullptr;
    const size_t n = std::strlen(sub);
    for (const char *p = str; *p != '\0'; ++p)
        if (::strncasecmp(p, sub, n) == 0) return p;
    return nullptr;
}

struct Policy {
    int min_raw;
    int strong_raw;
    int printable_raw;
    bool strong() const { return strong_raw == 1; }
    bool printable() const { return printable_raw == 1; }
    int min_size() const { return min_raw >= 0 ? min_raw : -1; }
};

bool length_matches(const char *pwd, int len) {
    return pwd == nullptr || (len >= 0 && std::strlen(pwd) == static_cast<size_t>(len));
}

// Symbols: every printable byte but letters, digits and the question mark.
bool is_symbol(unsigned char b) {
    return (b >= 0x20 && b <= 0x2F) || (b >= 0x3A && b <= 0x3E) || b == 0x40 ||
           (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E);
}

int model_min_size(const Policy &policy, const char *pwd, int len) {
    if (!length_matches(pwd, len)) return 7;
    if (policy.min_size() <= 0) return len < 8 ? 6 : 0;
    return len < policy.min_size() ? 3 : 0;
}

int model_strength(const Policy &policy, const char *pwd, int len) {
    if (!length_matches(pwd, len)) return 7;
    if (pwd == nullptr) return 2;
    bool digit = false, upper = false, lower = false, symbol = false;
    for (int i = 0; i < len; ++i) {
        const auto b = static_cast<unsigned char>(pwd[i]);
        digit = digit || (b >= '0' && b <= '9');
        upper = upper || (b >= 'A' && b <= 'Z');
        lower = lower || (b >= 'a' && b <= 'z');
        symbol = symbol || is_symbol(b);
    }
    const int classes = int{digit} + int{upper} + int{lower};
    const bool good = classes == 3 || (policy.printable() && classes == 2 && symbol);
    if (good) return 0;
    return policy.strong() ? 2 : 6;
}

int model_same(const Policy &policy, const char *pwd, const char *user) {
    if (user == nullptr) return 7;
    if (pwd == nullptr || !policy.strong()) return 0;
    return expected_strstri(pwd, user) != nullptr ? 1 : 0;
}

std::string folded(const char *text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

int model_similar(const Policy &policy, const char *pwd, const char *user) {
    if (user == nullptr) return 7;
    if (pwd == nullptr) return 0;
    if (std::strcmp(pwd, user) == 0) return policy.strong() ? 1 : 6;
    if (folded(pwd).find(folded(user)) == std::string::npos) return 0;
    return policy.strong() ? 9 : 6;
}

int model_safety(const Policy &policy, const char *pwd, int len) {
    if (!length_matches(pwd, len)) return 7;
    const int size = model_min_size(policy, pwd, len);
    if (size == 3) return 3;
    const int strength = model_strength(policy, pwd, len);
    if (strength == 2) return 2;
    return size == 6 || strength == 6 ? 6 : 0;
}

int model_with_user(const Policy &policy, const char *user, const char *pwd, int len) {
    if (user == nullptr || !length_matches(pwd, len)) return 7;
    const int size = model_min_size(policy, pwd, len);
    if (size == 3) return 3;
    const int similar = model_similar(policy, pwd, user);
    if (similar == 1 || similar == 9) return similar;
    const int strength = model_strength(policy, pwd, len);
    if (strength == 2) return 2;
    return size == 6 || similar == 6 || strength == 6 ? 6 : 0;
}

int model_every(const char *pwd, int len, bool (*in_class)(unsigned char)) {
    if (pwd == nullptr || !length_matches(pwd, len)) return 0;
    for (int i = 0; i < len; ++i)
        if (!in_class(static_cast<unsigned char>(pwd[i]))) return 0;
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 2048) return -1;
    pwd_policy_fuzz::Input input(data, size);
    // One input in sixteen (by the sum of its bytes) also goes through the
    // settings files; every input goes through the explicit settings, which
    // open no file, so that the target runs at its checks' own speed.
    unsigned byte_sum = 0;
    for (size_t i = 0; i < size; ++i) byte_sum += data[i];
    const bool through_files = byte_sum % 16 == 0;
    const uint8_t flags = input.byte();
    Policy policy{};
    policy.min_raw = static_cast<int8_t>(input.byte());
    policy.strong_raw = flags & 3;
    policy.printable_raw = (flags >> 2) & 3;
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = policy.min_raw;
    settings.strong = policy.strong_raw;
    settings.printable = policy.printable_raw;
    settings.debug_api = (flags & 0x80) != 0 ? 1 : 0;
    if (through_files) {
        pwd_policy_fuzz::set_diagnostics((flags & 0x80) != 0);
        pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_PWD_MIN_SIZE, policy.min_raw);
        pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_STRONG, policy.strong_raw);
        pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_PRINTABLE_CHARACTER, policy.printable_raw);
    }
    // Mostly the true length, sometimes off by a little or anything.
    const int8_t length_delta = (flags & 0x10) ? static_cast<int8_t>(input.byte()) : 0;
    const std::string user_text = input.text(300);
    const std::string pwd_text = input.rest();
    const char *user = (flags & 0x20) ? nullptr : user_text.c_str();
    const char *pwd = (flags & 0x40) ? nullptr : pwd_text.c_str();
    const int len = static_cast<int>(pwd_text.size()) + length_delta;
    pwd_policy_fuzz::SecretScope secrets;
    secrets.secret(pwd_text);
    secrets.public_text(user_text);
    const size_t debug_before = pwd_policy_fuzz::debug_line_count();

    check(pwd_policy_chk_pwd_is_over_min_size_with_settings(&settings, pwd, len) ==
              model_min_size(policy, pwd, len),
          "size check with settings");
    check(pwd_policy_chk_pwd_is_strong_with_settings(&settings, pwd, len) ==
              model_strength(policy, pwd, len),
          "strength check with settings");
    check(pwd_policy_chk_pwd_is_similar_to_username_with_settings(&settings, pwd, user) ==
              model_similar(policy, pwd, user),
          "similar check with settings");
    check(pwd_policy_chk_pwd_safety_with_username_with_settings(&settings, user, pwd, len) ==
              model_with_user(policy, user, pwd, len),
          "safety check with user name and settings");
    // A settings struct of a size this library does not know is refused
    // before anything else is looked at.
    pwd_policy_settings unknown = settings;
    unknown.size = sizeof unknown + 1 + (flags & 7);
    check(pwd_policy_chk_pwd_is_over_min_size_with_settings(&unknown, pwd, len) == 7 &&
              pwd_policy_chk_pwd_is_strong_with_settings(nullptr, pwd, len) == 7,
          "unknown settings refused");
    // The explicit settings' debug switch alone decides about debug lines.
    if ((flags & 0x80) == 0)
        check(pwd_policy_fuzz::debug_line_count() == debug_before,
              "debug line while off (explicit settings)");
    check(pwd_policy_chk_is_all_digital(pwd, len) ==
              model_every(pwd, len, [](unsigned char b) { return b >= '0' && b <= '9'; }),
          "all digits answer");
    // The C locale of the fuzzer: ASCII letters.
    check(pwd_policy_chk_is_all_character(pwd, len) ==
              model_every(pwd, len,
                          [](unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }),
          "all letters answer");
    if (pwd != nullptr && user != nullptr) {
        check(pwd_policy_strstri(pwd, user) == expected_strstri(pwd, user), "strstri position");
    }
    if (!through_files) return 0;

    check(pwd_policy_chk_pwd_is_over_min_size(pwd, len) == model_min_size(policy, pwd, len),
          "size check");
    check(pwd_policy_chk_pwd_is_strong(pwd, len) == model_strength(policy, pwd, len),
          "strength check");
    check(pwd_policy_chk_pwd_is_same_to_username(pwd, user) == model_same(policy, pwd, user),
          "same check");
    check(pwd_policy_chk_pwd_is_similar_to_username(pwd, user) == model_similar(policy, pwd, user),
          "similar check");
    check(pwd_policy_chk_pwd_safety(pwd, len) == model_safety(policy, pwd, len), "safety check");
    check(pwd_policy_chk_pwd_safety_with_username(user, pwd, len) ==
              model_with_user(policy, user, pwd, len),
          "safety check with user name");
    check(pwd_policy_get_pwd_min_size() == policy.min_size(), "min size getter");
    check(pwd_policy_get_strong_enable_flag() == (policy.strong() ? 1 : 0), "strong getter");
    check(pwd_policy_get_printable_character_check_flag() == (policy.printable() ? 1 : 0),
          "printable getter");

    if (pwd != nullptr && user != nullptr) {
        check(pwd_policy_strstri(pwd, user) == expected_strstri(pwd, user), "strstri position");
    }
    check(pwd_policy_strstri(nullptr, user_text.c_str()) == nullptr, "strstri NULL");
    check(pwd_policy_strstri(pwd_text.c_str(), nullptr) == nullptr, "strstri NULL");
    if ((flags & 0x80) == 0)
        check(pwd_policy_fuzz::debug_line_count() == debug_before, "debug line while off");
    return 0;
}
