// SPDX-License-Identifier: Apache-2.0
// Command-line words of a subcommand, and the small number parsers the
// subcommands share.
#include <climits>
#include <cstdio>

#include "parse_decimal.h"
#include "tool.h"

namespace pwd_policy::tool {

namespace store = pwd_policy::store;

// Null means the option was not given; a flag that was given yields an empty string. The key is
// the spelling from the command's accepted list, so "-o" is found under "--output".
const std::string *Arguments::get(const std::string &option) const {
    const auto it = options.find(option);
    return it == options.end() ? nullptr : &it->second;
}

namespace {

// The row of an option word ("--store", "-o") when command accepts it.
const store::OptionRow *accepted_row(const std::string &name,
                                     const std::vector<OptionSpec> &accepted) {
    // The shared table knows the options of all subcommands, so a row found here still has to be
    // matched against what this command accepts.
    const store::OptionRow *row = store::find_option(name, store::kToolSwitch);
    if (row == nullptr) return nullptr;
    const std::string spelled = store::option_spelling(*row, store::kToolSwitch);
    for (const OptionSpec &option : accepted)
        if (spelled == option.name) return row;
    return nullptr;
}

bool takes_value(const store::OptionRow &row) {
    return row.kind != store::OptionKind::kFlag && row.kind != store::OptionKind::kClearFlag &&
           row.kind != store::OptionKind::kPassedOver;
}

}  // namespace

// Sorts words into options and operands from left to right. Each option is kept twice, as raw text
// in options and through set_option in values. The first problem is reported here and gives
// nullopt, so callers just return their usage exit code.
std::optional<Arguments> parse_arguments(std::string_view command,
                                         const std::vector<std::string> &words,
                                         const std::vector<OptionSpec> &accepted) {
    Arguments parsed;
    bool options_ended = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const bool long_form = word.size() >= 2 && word.compare(0, 2, "--") == 0;
        // A lone "-" is too short for an option and becomes an operand, which commands use for
        // standard input.
        const store::OptionRow *row = options_ended || word.size() < 2 || word[0] != '-'
                                          ? nullptr
                                          : accepted_row(name, accepted);
        // Only the first "--" ends the options; a second one is an ordinary operand.
        if (!options_ended && word == "--") {
            options_ended = true;
            continue;
        }
        if (row == nullptr) {
            // "-5" is a number, not an option.
            const bool negative_number = word.size() > 1 && word[1] >= '0' && word[1] <= '9';
            if (!options_ended && word.size() > 1 && word[0] == '-' && !negative_number) {
                usage_error(command, "unknown option '" + (long_form ? name : word) + "'");
                return std::nullopt;
            }
            parsed.operands.push_back(word);
            continue;
        }
        const std::string spelled = store::option_spelling(*row, store::kToolSwitch);
        std::string value;
        // "--memory=64M" splits into "--memory" and "64M". "--memory=" counts as having a value,
        // an empty one, and so does not take the next word.
        const bool has_value = equals != std::string::npos;
        if (!takes_value(*row)) {
            if (has_value) {
                usage_error(command, "option '" + name + "' takes no value");
                return std::nullopt;
            }
        } else if (has_value) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken whatever it looks like, even with a leading '-', and the
            // index moves past it.
            value = words[++i];
        } else {
            usage_error(command, "option '" + name + "' needs a value");
            return std::nullopt;
        }
        // Keyed by the common spelling, so "-o a --output b" is refused as a repetition.
        if (!parsed.options.emplace(spelled, value).second) {
            usage_error(command, "option '" + spelled + "' given twice");
            return std::nullopt;
        }
        std::string error;
        if (!store::set_option(*row, store::kToolSwitch, takes_value(*row), value, parsed.values,
                               error)) {
            usage_error(command, error);
            return std::nullopt;
        }
    }
    return parsed;
}

// A string_view need not end in NUL, so the name is printed with an explicit length, which printf
// wants as an int.
int usage_error(std::string_view command, const std::string &message) {
    std::fprintf(stderr, "pwd-policy %.*s: %s\nTry 'pwd-policy %.*s --help'.\n",
                 static_cast<int>(command.size()), command.data(), message.c_str(),
                 static_cast<int>(command.size()), command.data());
    return kExitUsage;
}

// Hands the exit code back so that a command can report and return in one statement.
int fail(std::string_view command, const std::string &message, int exit_code) {
    std::fprintf(stderr, "pwd-policy %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                 message.c_str());
    return exit_code;
}

std::optional<int> parse_int32(std::string_view text) {
    // "+8" is 8, as people write it.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    const auto value = pwd_policy::detail::parse_decimal(text, INT_MIN, INT_MAX);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

// Unlike parse_int32 this does not strip a leading '+' itself.
std::optional<int> parse_non_negative(std::string_view text, int max) {
    const auto value = pwd_policy::detail::parse_decimal(text, 0, max);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace pwd_policy::tool
