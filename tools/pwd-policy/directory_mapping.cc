// SPDX-License-Identifier: Apache-2.0
#include "directory_mapping.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "parse_decimal.h"

namespace pwd_policy::tool {

// Translates between a parsed policy file and the attribute values of a directory policy entry,
// without talking to the directory itself. policy_to_directory fills a list of values for writing,
// and directory_to_policy_text turns values read back into policy-file lines followed by '#'
// notes. Both work from the same tables of names and units, so a setting keeps one meaning in each
// direction. The trip is not exact: a life-cycle of -1 is stored as 0 and comes back as 0.
const char *const kDefaultCheckModule = "/usr/lib/ldap/pwd_policy_ppolicy.so";

// Covers each attribute that policy_to_directory can write and directory_to_policy_text looks up.
// With fewer names than the stated size, the rest would be null pointers.
const char *const kPolicyAttributes[8] = {
    "pwdMinLength",    "pwdInHistory",  "pwdMaxAge",      "pwdExpireWarning",
    "pwdCheckQuality", "pwdMustChange", "pwdCheckModule", "pwdCheckModuleArg",
};

namespace {

// A 64-bit type, so that days times seconds is computed without overflowing an int.
constexpr int64_t kSecondsPerDay = 86400;
// ppolicy reads its durations as C ints: 24855 days is the longest it holds.
constexpr int64_t kMaxDays = INT_MAX / kSecondsPerDay;

// The policy-file names that go into pwdCheckModuleArg, in the order the
// argument lists them; the check module reads the same NAME = VALUE lines.
constexpr const char *kModuleArgNames[] = {"min-size", "strong", "printable", "blocklist"};

// The policy-file names that the entry's own attributes carry, and how.
enum class Unit { kCount, kDays };
struct EntryField {
    const char *setting;    // "life-cycle"
    const char *attribute;  // "pwdMaxAge"
    Unit unit;
};
// Both directions loop over this table. A new row also needs its setting in kShowOrder, or the
// line is collected but not printed.
constexpr EntryField kEntryFields[] = {
    {"min-size", "pwdMinLength", Unit::kCount},
    {"life-cycle", "pwdMaxAge", Unit::kDays},
    {"prompt", "pwdExpireWarning", Unit::kDays},
    {"no-repeat", "pwdInHistory", Unit::kCount},
};

// The order of the lines show prints: the policy file's own.
constexpr const char *kShowOrder[] = {"min-size", "strong",    "printable", "life-cycle",
                                      "prompt",   "no-repeat", "blocklist"};

// The result is a view into text and lives no longer than it does. Text of nothing but blanks
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The pointer leads into values and is null when the attribute is absent. Further values of the
// same name are ignored.
const std::string *first_value(const DirectoryValues &values, std::string_view name) {
    for (const DirectoryValue &value : values)
        if (value.name == name) return &value.value;
    return nullptr;
}

// One NAME = VALUE line of pwdCheckModuleArg, as the check module splits it.
struct ArgLine {
    // Stays empty when the line has no '=' or nothing before it, which is how the caller
    // recognizes a line that is no setting.
    std::string name;
    std::string value;
    std::string text;  // the line as written
};

// Splits at ';' and at line ends alike: "min-size = 12; strong = 1" gives two lines. Empty pieces,
// such as the one after a closing ';', are skipped.
std::vector<ArgLine> split_module_arg(std::string_view arg) {
    std::vector<ArgLine> lines;
    size_t at = 0;
    // When no separator is left, end is the size and at becomes size + 1, which ends the loop.
    while (at <= arg.size()) {
        size_t end = arg.find_first_of(";\n", at);
        if (end == std::string_view::npos) end = arg.size();
        const std::string_view line = trimmed(arg.substr(at, end - at));
        at = end + 1;
        if (line.empty()) continue;
        // Only the first '=' divides, so a value may contain more of them.
        const size_t equals = line.find('=');
        ArgLine parsed;
        parsed.text = std::string(line);
        if (equals != std::string_view::npos) {
            parsed.name = std::string(trimmed(line.substr(0, equals)));
            parsed.value = std::string(trimmed(line.substr(equals + 1)));
        }
        lines.push_back(std::move(parsed));
    }
    return lines;
}

bool is_module_arg_name(std::string_view name) {
    for (const char *known : kModuleArgNames)
        if (name == known) return true;
    return false;
}

}  // namespace

// On false, values may already hold some attributes and must not be used.
bool policy_to_directory(const PolicyFile &policy, std::string_view check_module,
                         DirectoryValues &values, std::vector<std::string> &not_kept,
                         std::string &error) {
    values.clear();
    not_kept.clear();
    // One slot per name, so the argument's order is that of kModuleArgNames whatever the file's
    // order.
    std::string module_arg[std::size(kModuleArgNames)];
    for (const PolicyFile::Value &given : policy.settings) {
        const std::string_view name = given.setting->name;
        bool placed = false;
        for (size_t i = 0; i < std::size(kModuleArgNames); ++i) {
            if (name != kModuleArgNames[i]) continue;
            // Keeps the number as given, while the entry's attribute below is raised to 0:
            // min-size = -1 gives this text and pwdMinLength 0.
            module_arg[i] = std::string(name) + " = " + std::to_string(given.value);
            placed = true;
        }
        for (const EntryField &field : kEntryFields) {
            if (name != field.setting) continue;
            // 0 or less is "off" in the policy file and 0 in the entry.
            int64_t value = given.value > 0 ? given.value : 0;
            // A prompt of 7 days becomes 604800 seconds. The limit is checked in days, before
            // multiplying.
            if (field.unit == Unit::kDays) {
                if (value > kMaxDays) {
                    error = std::string(name) + " = " + std::to_string(given.value) +
                            " days is longer than the directory's " + field.attribute + " holds (" +
                            std::to_string(kMaxDays) + " days at most)";
                    return false;
                }
                value *= kSecondsPerDay;
            }
            values.push_back({field.attribute, std::to_string(value)});
            placed = true;
        }
        // Neither table knows the setting, so it is handed back for the caller to report.
        if (!placed) not_kept.emplace_back(name);
    }
    // Index 3 is the place of "blocklist" in kModuleArgNames; the two must change together.
    if (!policy.blocklist.empty()) module_arg[3] = "blocklist = " + policy.blocklist;
    if (policy.iterations) not_kept.emplace_back("iterations");
    // These three are written whatever the policy file says. With quality 2, ppolicy refuses a
    // password that it cannot check.
    values.push_back({"pwdCheckQuality", "2"});
    values.push_back({"pwdMustChange", "TRUE"});
    values.push_back({"pwdCheckModule", std::string(check_module)});
    std::string arg;
    // Unused slots are skipped, so no stray separator appears between the settings that remain.
    for (const std::string &line : module_arg) {
        if (line.empty()) continue;
        if (!arg.empty()) arg += "; ";
        arg += line;
    }
    if (!arg.empty()) values.push_back({"pwdCheckModuleArg", arg});
    return true;
}

std::string directory_to_policy_text(const DirectoryValues &values) {
    std::vector<std::pair<std::string, std::string>> lines;  // setting, value
    std::string notes;
    auto set_line = [&lines](const std::string &setting, const std::string &value) {
        lines.emplace_back(setting, value);
    };
    const std::string *arg = first_value(values, "pwdCheckModuleArg");
    // Kept apart from the printed lines so that pwdMinLength can be compared with it below.
    std::optional<std::string> arg_min_size;
    if (arg != nullptr) {
        // The first line of a name counts; a second one becomes a note and is not printed as a
        // setting.
        std::vector<std::string> seen;
        for (const ArgLine &line : split_module_arg(*arg)) {
            bool twice = false;
            for (const std::string &name : seen) twice = twice || name == line.name;
            if (line.name.empty() || !is_module_arg_name(line.name) || twice) {
                notes += "# pwdCheckModuleArg holds '" + line.text + "': " +
                         (twice ? "a second " + line.name : std::string("no policy-file setting")) +
                         " (the check module refuses every password then)\n";
                continue;
            }
            seen.push_back(line.name);
            if (line.name == "min-size") arg_min_size = line.value;
            set_line(line.name, line.value);
        }
    }
    for (const EntryField &field : kEntryFields) {
        const std::string *text = first_value(values, field.attribute);
        if (text == nullptr) continue;
        // A negative number or other text gives a note in place of a setting line.
        const auto number = pwd_policy::detail::parse_decimal(*text, 0, INT_MAX);
        if (!number) {
            notes += std::string("# ") + field.attribute + " holds '" + *text +
                     "', not a count of seconds or items\n";
            continue;
        }
        std::string value = std::to_string(*number);
        if (field.unit == Unit::kDays) {
            // Rounds down: 100000 seconds are 1 day with 13600 left over, so the line says 1 and a
            // note gives the seconds.
            value = std::to_string(*number / kSecondsPerDay);
            if (*number % kSecondsPerDay != 0)
                notes += std::string("# ") + field.attribute + " is " + *text +
                         " seconds, not a whole number of days\n";
        }
        if (field.setting == std::string_view("min-size")) {
            // The module's own minimum is the setting; pwdMinLength follows it.
            if (arg_min_size) {
                const auto from_arg =
                    pwd_policy::detail::parse_decimal(*arg_min_size, INT_MIN, INT_MAX);
                // Applies the same rule as policy_to_directory, so min-size = -1 beside
                // pwdMinLength 0 is no mismatch, while 12 beside 8 is noted.
                const int64_t expected = from_arg && *from_arg > 0 ? *from_arg : 0;
                if (!from_arg || expected != *number)
                    notes += "# pwdMinLength is " + *text +
                             ", pwdCheckModuleArg says min-size = " + *arg_min_size + "\n";
                // The argument has already supplied the min-size line; going on would print a
                // second one.
                continue;
            }
        }
        set_line(field.setting, value);
    }
    // Printed even when absent, so the reader sees that the entry lacks them.
    for (const char *name : {"pwdCheckQuality", "pwdMustChange", "pwdCheckModule"}) {
        const std::string *text = first_value(values, name);
        notes += std::string("# ") + name + ": " + (text != nullptr ? *text : "(not set)") + "\n";
    }
    std::string text;
    // Lines were collected in the order of the argument and the table; going through kShowOrder
    // puts them in the policy file's order.
    for (const char *setting : kShowOrder)
        for (const auto &[name, value] : lines)
            if (name == setting) text += name + " = " + value + "\n";
    return text + notes;
}

}  // namespace pwd_policy::tool
