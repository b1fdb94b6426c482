// SPDX-License-Identifier: Apache-2.0
// Command-line words of a subcommand, and the small number parsers the
// subcommands share.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "tool.h"

namespace pwd_policy::tool {

const std::string *Arguments::get(const std::string &option) const {
    const auto it = options.find(option);
    return it == options.end() ? nullptr : &it->second;
}

std::optional<Arguments> parse_arguments(std::string_view command,
                                         const std::vector<std::string> &words,
                                         const std::vector<OptionSpec> &accepted) {
    Arguments parsed;
    bool options_ended = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (options_ended || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            // "-5" is a number, not an option.
            const bool negative_number = word.size() > 1 && word[1] >= '0' && word[1] <= '9';
            if (!options_ended && word.size() > 1 && word[0] == '-' && !negative_number) {
                usage_error(command, "unknown option '" + word + "'");
                return std::nullopt;
            }
            parsed.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const OptionSpec *known = nullptr;
        for (const OptionSpec &option : accepted)
            if (name == option.name) known = &option;
        if (known == nullptr) {
            usage_error(command, "unknown option '" + name + "'");
            return std::nullopt;
        }
        std::string value;
        if (!known->takes_value) {
            if (equals != std::string::npos) {
                usage_error(command, "option '" + name + "' takes no value");
                return std::nullopt;
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            usage_error(command, "option '" + name + "' needs a value");
            return std::nullopt;
        }
        if (!parsed.options.emplace(name, value).second) {
            usage_error(command, "option '" + name + "' given twice");
            return std::nullopt;
        }
    }
    return parsed;
}

int usage_error(std::string_view command, const std::string &message) {
    std::fprintf(stderr, "pwd-policy %.*s: %s\nTry 'pwd-policy %.*s --help'.\n",
                 static_cast<int>(command.size()), command.data(), message.c_str(),
                 static_cast<int>(command.size()), command.data());
    return kExitUsage;
}

int fail(std::string_view command, const std::string &message, int exit_code) {
    std::fprintf(stderr, "pwd-policy %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                 message.c_str());
    return exit_code;
}

namespace {

// Digits only after an optional sign; strtoll does the range arithmetic.
std::optional<long long> parse_decimal(std::string_view text, bool allow_sign) {
    size_t start = 0;
    if (allow_sign && !text.empty() && (text[0] == '-' || text[0] == '+')) start = 1;
    if (start == text.size() || text.size() > 20) return std::nullopt;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const std::string copy(text);
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> parse_int32(std::string_view text) {
    const auto value = parse_decimal(text, true);
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> parse_non_negative(std::string_view text, int max) {
    const auto value = parse_decimal(text, false);
    if (!value || *value > max) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace pwd_policy::tool
