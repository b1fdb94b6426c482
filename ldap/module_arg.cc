// SPDX-License-Identifier: Apache-2.0
#include "module_arg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "parse_decimal.h"

namespace pwd_policy::ldap {
namespace {

// A carriage return counts as blank, so text with CRLF line ends reads like text with plain
// newlines. Text of blanks alone gives an empty view with a null data pointer, which bytes()
// covers.
std::string_view trimmed(std::string_view text) noexcept {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A name or value in a problem text: at most 64 bytes of it.
int shown(std::string_view text) noexcept {
    // A %.*s takes its precision as an int, and needs one because a view has no terminator of its
    // own. The cut counts bytes, so it can fall inside a multi-byte character.
    return static_cast<int>(text.size() < 64 ? text.size() : 64);
}

enum class Kind {
    kMinSize,    // a signed 32-bit number; below 0: unset
    kFlag,       // 0 or 1
    kBlocklist,  // an absolute path
    kDirectory,  // a policy file setting that the policy entry holds instead
    kOtherPart,  // a policy file setting that is no business of this module
};

// The pointer to member lets a single case in read_line store every flag. A kFlag row must have it
// set, and a kDirectory row must have instead set, since both are used unchecked.
struct Name {
    const char *name;
    Kind kind;
    int pwd_policy_settings::*flag;  // for kFlag
    const char *instead;             // for kDirectory: the policy entry's attribute
};

constexpr Name kNames[] = {
    {"min-size", Kind::kMinSize, nullptr, nullptr},
    {"strong", Kind::kFlag, &pwd_policy_settings::strong, nullptr},
    {"printable", Kind::kFlag, &pwd_policy_settings::printable, nullptr},
    {"blocklist", Kind::kBlocklist, nullptr, nullptr},
    {"debug-api", Kind::kFlag, &pwd_policy_settings::debug_api, nullptr},
    {"debug-msg", Kind::kFlag, &pwd_policy_settings::debug_msg, nullptr},
    {"no-repeat", Kind::kDirectory, nullptr, "pwdInHistory"},
    {"life-cycle", Kind::kDirectory, nullptr, "pwdMaxAge"},
    {"prompt", Kind::kDirectory, nullptr, "pwdExpireWarning"},
    {"running", Kind::kOtherPart, nullptr, nullptr},
    {"crypt", Kind::kOtherPart, nullptr, nullptr},
    {"debug-cli", Kind::kOtherPart, nullptr, nullptr},
    {"debug-main", Kind::kOtherPart, nullptr, nullptr},
    {"iterations", Kind::kOtherPart, nullptr, nullptr},
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

// The match is exact and case-sensitive. The result points into kNames, so its distance from the
// start of the table is also its index in seen.
const Name *find_name(std::string_view name) noexcept {
    for (const Name &entry : kNames)
        if (name == entry.name) return &entry;
    return nullptr;
}

// A name or value for a %.*s in a problem text.
const char *bytes(std::string_view text) noexcept {
    return text.empty() ? "" : text.data();
}

// Problems name the line's name and value, each cut at 64 bytes.
#define PWD_POLICY_ARG_PROBLEM(...) (std::snprintf(problem, kArgProblemSize, __VA_ARGS__), false)

bool read_line(std::string_view line, ModuleArg &arg, bool (&seen)[kNameCount],
               char (&problem)[kArgProblemSize]) noexcept {
    // Only the first equals sign splits the line: "blocklist = /a=b" gives the value "/a=b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return PWD_POLICY_ARG_PROBLEM("expected NAME = VALUE, not '%.*s'", shown(line),
                                      bytes(line));
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    const Name *entry = find_name(name);
    if (entry == nullptr)
        return PWD_POLICY_ARG_PROBLEM(
            "unknown setting '%.*s'; the module's settings are min-size, strong, printable, "
            "blocklist, debug-api and debug-msg",
            shown(name), bytes(name));
    // The name is marked before its value is looked at, and a second line with the same name is
    // refused even when both values agree.
    bool &was_seen = seen[static_cast<size_t>(entry - kNames)];
    if (was_seen) return PWD_POLICY_ARG_PROBLEM("%s is given twice", entry->name);
    was_seen = true;
    switch (entry->kind) {
        case Kind::kMinSize: {
            const auto number = pwd_policy::detail::parse_decimal(value, INT32_MIN, INT32_MAX);
            if (!number)
                return PWD_POLICY_ARG_PROBLEM(
                    "%s must be a signed 32-bit decimal number, not '%.*s'", entry->name,
                    shown(value), bytes(value));
            // Any negative number becomes -1, the value ModuleArg starts with: "min-size = -20"
            // leaves min_size at -1.
            arg.settings.min_size = *number >= 0 ? static_cast<int>(*number) : -1;
            return true;
        }
        case Kind::kFlag: {
            const auto number = pwd_policy::detail::parse_decimal(value, 0, 1);
            if (!number)
                return PWD_POLICY_ARG_PROBLEM("%s must be 0 or 1, not '%.*s'", entry->name,
                                              shown(value), bytes(value));
            arg.settings.*(entry->flag) = static_cast<int>(*number);
            return true;
        }
        case Kind::kBlocklist:
            if (value.empty() || value.front() != '/')
                return PWD_POLICY_ARG_PROBLEM("%s must be an absolute path, not '%.*s'",
                                              entry->name, shown(value), bytes(value));
            // A path as long as the array is refused too, because the terminator needs the last
            // byte.
            if (value.size() >= sizeof arg.blocklist)
                return PWD_POLICY_ARG_PROBLEM("%s is a path too long: '%.*s...'", entry->name,
                                              shown(value), bytes(value));
            // The value is a slice of the whole text, so the terminator has to be added here.
            // parse_module_arg has already refused lines with a NUL, so the C string holds the
            // full path.
            std::memcpy(arg.blocklist, value.data(), value.size());
            arg.blocklist[value.size()] = '\0';
            return true;
        case Kind::kDirectory:
            return PWD_POLICY_ARG_PROBLEM(
                "%s is kept by the directory: set %s in the policy entry instead", entry->name,
                entry->instead);
        case Kind::kOtherPart:
            break;
    }
    return PWD_POLICY_ARG_PROBLEM("%s is not a setting of the directory's check module",
                                  entry->name);
}

}  // namespace

// Reading stops at the first problem. By then arg may hold the settings of earlier lines, so it is
// of use only after true. Empty text is true with the defaults.
bool parse_module_arg(std::string_view text, ModuleArg &arg,
                      char (&problem)[kArgProblemSize]) noexcept {
    arg = ModuleArg{};
    problem[0] = '\0';
    bool seen[kNameCount] = {};
    while (!text.empty()) {
        // A semicolon ends a line wherever it stands: a blocklist path cannot contain one, and "#
        // old; strong = 1" still sets strong.
        const size_t end = text.find_first_of(";\n");
        const std::string_view line =
            trimmed(end == std::string_view::npos ? text : text.substr(0, end));
        // With the separator as the last byte, end + 1 equals the size and substr gives an empty
        // view, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        // A NUL would cut short both the path kept as a C string and the problem text. Comment
        // lines are skipped before this test.
        if (line.find('\0') != std::string_view::npos)
            return PWD_POLICY_ARG_PROBLEM("a setting holds a NUL byte");
        if (!read_line(line, arg, seen, problem)) return false;
    }
    return true;
}

#undef PWD_POLICY_ARG_PROBLEM

}  // namespace pwd_policy::ldap
