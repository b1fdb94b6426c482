// SPDX-License-Identifier: Apache-2.0
// What the directory's check module must answer, from the library itself:
//   expected_text USER PASSWORD MIN_SIZE STRONG PRINTABLE
// prints the composite check's result with those settings and the library's
// text for it ("RESULT<TAB>TEXT"), and
//   expected_text --listed
// prints the blocklist's refusal text. The fleet test compares what
// ldappasswd shows with these.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pwd_policy.h"
#include "trust_words.h"

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--listed") == 0) {
        std::printf("%s\n", pwd_policy::blocklist::kListedPasswordText);
        return 0;
    }
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s USER PASSWORD MIN_SIZE STRONG PRINTABLE | --listed\n",
                     argv[0]);
        return 2;
    }
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = std::atoi(argv[3]);
    settings.strong = std::atoi(argv[4]);
    settings.printable = std::atoi(argv[5]);
    const int result = pwd_policy_chk_pwd_safety_with_username_with_settings(
        &settings, argv[1], argv[2], static_cast<int>(std::strlen(argv[2])));
    char text[512] = {};
    pwd_policy_format_result_string_with_settings(&settings, result, text,
                                                  static_cast<int>(sizeof text));
    std::printf("%d\t%s\n", result, text);
    return 0;
}
