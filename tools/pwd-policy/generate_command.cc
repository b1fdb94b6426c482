// SPDX-License-Identifier: Apache-2.0
// generate: a new password drawn from OpenSSL's generator that the current
// policy and the blocklist accept.
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "blocklist_commands.h"
#include "commands.h"
#include "password_input.h"
#include "policy_defaults.h"
#include "pwd_policy.h"
#include "tool.h"

namespace pwd_policy::tool {
namespace {

// Every printable ASCII character but the space, which a person reading the
// password aloud or pasting it loses.
constexpr char kAlphabet[] =
    "!\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
// Bytes at or above this are drawn again, so that every character is equally
// likely (256 is not a multiple of the alphabet's size).
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabetSize;
constexpr int kDefaultLength = 16;
constexpr int kMaxCount = 10000;
// Draws before giving up: a policy that no drawn password can meet (a length
// too short for three classes) is said, not looped on.
constexpr int kMaxDraws = 1000;

// Fills password with length characters drawn uniformly from the alphabet.
// false when the generator fails.
bool draw(PasswordBuffer &password, size_t length) {
    WipedBuffer<64> random;
    size_t filled = 0;
    while (filled < length) {
        if (RAND_bytes(random.bytes(), static_cast<int>(random.size())) != 1) return false;
        for (size_t i = 0; i < random.size() && filled < length; ++i) {
            const unsigned byte = random.bytes()[i];
            if (byte < kUnbiasedLimit) password.data()[filled++] = kAlphabet[byte % kAlphabetSize];
        }
    }
    password.data()[length] = '\0';
    return true;
}

// Draws until a password passes the check (with user when not empty) and is
// not on list, then prints it on a line of its own.
int print_one(const char *command, const std::string &user, int length, pwd_blocklist *list) {
    PasswordBuffer password;
    for (int attempt = 0; attempt < kMaxDraws; ++attempt) {
        if (!draw(password, static_cast<size_t>(length)))
            return fail(command, "the random generator failed; try again", kExitUsage);
        const int result = !user.empty() ? pwd_policy_chk_pwd_safety_with_username(
                                               user.c_str(), password.c_str(), length)
                                         : pwd_policy_chk_pwd_safety(password.c_str(), length);
        if (result != PWD_POLICY_RESULT_OK) continue;
        if (list != nullptr &&
            pwd_blocklist_contains(list, password.c_str(), static_cast<size_t>(length)) != 0)
            continue;
        password.data()[length] = '\n';
        const size_t size = static_cast<size_t>(length) + 1;
        const bool written =
            std::fwrite(password.data(), 1, size, stdout) == size && std::fflush(stdout) == 0;
        if (!written)
            return fail(command, "cannot write the password to standard output", kExitUsage);
        return kExitOk;
    }
    return fail(command,
                "no password of " + std::to_string(length) +
                    " characters that the policy accepts was drawn; try a greater --length",
                kExitRejected);
}

}  // namespace

int run_generate(const Words &words) {
    constexpr const char *kCommand = "generate";
    const auto args = parse_arguments(
        kCommand, words, {{"--length"}, {"--count"}, {"--user"}, {"--blocklist"}, {"--policy"}});
    if (!args) return kExitUsage;
    if (!args->operands.empty()) return usage_error(kCommand, "takes no operands");
    const std::string *user = args->get("--user");
    if (user != nullptr && user->empty()) return usage_error(kCommand, "--user needs a name");

    const int min_size = pwd_policy_get_pwd_min_size();
    int length = std::max(kDefaultLength, min_size);
    if (const std::string *text = args->get("--length")) {
        const auto given = parse_non_negative(*text, static_cast<int>(kMaxPasswordLength));
        if (!given || *given == 0)
            return usage_error(kCommand, "--length takes a number from 1 to " +
                                             std::to_string(kMaxPasswordLength));
        if (*given < min_size)
            return usage_error(kCommand, "--length " + *text +
                                             " is below the policy's minimum size of " +
                                             std::to_string(min_size));
        length = *given;
    }
    if (length > static_cast<int>(kMaxPasswordLength))
        return fail(kCommand,
                    "the policy's minimum size " + std::to_string(min_size) +
                        " is longer than a password may be (" + std::to_string(kMaxPasswordLength) +
                        ")",
                    kExitUsage);

    int count = 1;
    if (const std::string *text = args->get("--count")) {
        const auto given = parse_non_negative(*text, kMaxCount);
        if (!given || *given == 0)
            return usage_error(kCommand,
                               "--count takes a number from 1 to " + std::to_string(kMaxCount));
        count = *given;
    }

    PolicyDefaults defaults;
    if (!policy_defaults(kCommand, *args, defaults)) return kExitUsage;
    BlocklistHandle blocklist;
    if (!open_blocklist_option(kCommand, *args, defaults.blocklist, blocklist)) return kExitUsage;

    for (int printed = 0; printed < count; ++printed) {
        if (const int drawn = print_one(kCommand, user != nullptr ? *user : std::string(), length,
                                        blocklist.get());
            drawn != kExitOk)
            return drawn;
    }
    return kExitOk;
}

}  // namespace pwd_policy::tool
