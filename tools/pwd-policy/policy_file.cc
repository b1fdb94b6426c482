// SPDX-License-Identifier: Apache-2.0
#include "policy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "atomic_replace.h"
#include "dir_walk.h"
#include "errno_text.h"
#include "name_lookup.h"
#include "path_parts.h"
#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/frontend.h"
#include "settings_setup.h"
#include "tool.h"
#include "unique_fd.h"

namespace pwd_policy::tool {

// Turns policy file text into a PolicyFile, turns the current settings back into such text, and
// replaces the file on disk. When reading, each line's name is looked up in kLineKinds, and the
// row found there hands the value to read_setting or read_option, which add it to the PolicyFile.
// Writing takes the setting values from the library's getters, and only the blocklist, iterations
// and module lines from the PolicyFile passed in. Nothing is printed here: a failure comes back as
// false with its text in error, and the caller reports it.
const char *const kDefaultPolicyFile = PWD_POLICY_TOOL_POLICY_FILE;

namespace {

// One line of the file, after its name: reads the value into policy. On a
// refusal, error says what is wrong with the value.
using LineReader = bool (*)(std::string_view name, std::string_view value, PolicyFile &policy,
                            std::string &error);

bool read_setting(std::string_view name, std::string_view value, PolicyFile &policy,
                  std::string &error) {
    const NamedSetting *setting = find_setting(name);
    const auto number = parse_int32(value);
    // One message covers both failures. The null test also guards the dereference of setting
    // below, for a name that has a row in kLineKinds but none in the settings table.
    if (setting == nullptr || !number) {
        error = std::string(name) + " must be a signed 32-bit decimal number, not '" +
                std::string(value) + "'";
        return false;
    }
    // A value the library would read back as another is refused here, before
    // anything of the file is written.
    if (!reads_back_as_written(*setting, *number)) {
        error = values_taken(*setting) + ", not '" + std::string(value) + "'";
        return false;
    }
    // Keeps a pointer to the table's row, not a copy: remove_unlisted_settings compares it by
    // address to tell which settings the file lists.
    policy.settings.push_back({setting, *number});
    return true;
}

// blocklist and iterations: rows of the front ends' option table.
bool read_option(std::string_view name, std::string_view value, PolicyFile &policy,
                 std::string &error) {
    namespace store = pwd_policy::store;
    const store::OptionRow *row = store::find_option(name, store::kPolicyFile);
    // Fresh for each line, so what is copied below comes from this line alone and cannot overwrite
    // what an earlier one put in policy.
    store::FrontendOptions read;
    if (row == nullptr || !store::set_option(*row, store::kPolicyFile, true, value, read, error))
        return false;
    if (!read.blocklist.empty()) policy.blocklist = read.blocklist;
    if (read.iterations_given) policy.iterations = read.iterations;
    // The other options are kept as text, so that 'settings save' can write them back: the name
    // retry with the value 3 becomes "retry = 3".
    if (name != "blocklist" && name != "iterations")
        policy.module_lines.push_back(std::string(name) + " = " + std::string(value));
    return true;
}

// Every name a line may start with. A new kind of line is one row here.
struct LineKind {
    const char *name;
    LineReader read;
};
// The PAM module's lines (store, mode, retry and the flags) are checked here
// and read by the module.
// clang-format off
constexpr LineKind kLineKinds[] = {
    {"min-size", read_setting},   {"strong", read_setting},    {"printable", read_setting},
    {"life-cycle", read_setting}, {"prompt", read_setting},    {"no-repeat", read_setting},
    {"running", read_setting},    {"crypt", read_setting},     {"debug-api", read_setting},
    {"debug-msg", read_setting},  {"debug-cli", read_setting}, {"debug-main", read_setting},
    {"blocklist", read_option},   {"iterations", read_option},
    {"store", read_option},       {"mode", read_option},       {"retry", read_option},
    {"require_policy", read_option}, {"blocklist_at_login", read_option},
    {"enforce_for_root", read_option},
};
// clang-format on

std::string parent_of(const std::string &path) {
    return std::string(pwd_policy::detail::directory_of(path));
}

// The default argument is evaluated at each call, so errno_text() takes errno as it stands then.
// Call it before anything else that may change errno, or pass a saved value.
std::string errno_text(int error = errno) {
    return pwd_policy::detail::ErrnoText(error).c_str();
}

}  // namespace

// policy is filled line by line, so after a refusal it may already hold the lines before the bad
// one. Use it only when this returns true.
bool read_policy_file(const std::string &path, PolicyFile &policy, std::string &error) {
    std::string text;
    if (pwd_policy::store::read_policy_text(path, text, error) !=
        pwd_policy::store::PolicyRead::kRead)
        return false;
    std::vector<std::pair<std::string, size_t>> seen;  // name, line
    return pwd_policy::store::for_each_policy_line(
        path, text,
        [&](std::string_view name, std::string_view value, size_t line, const std::string &where,
            std::string &why) {
            const LineKind *kind = find_named(kLineKinds, name);
            if (kind == nullptr) {
                why = where + "unknown name '" + std::string(name) +
                      "'; names: " + names_of(kLineKinds);
                return false;
            }
            for (const auto &[earlier, earlier_where] : seen) {
                if (earlier == name) {
                    why = where + std::string(name) + " given twice (first on line " +
                          std::to_string(earlier_where) + ")";
                    return false;
                }
            }
            seen.emplace_back(std::string(name), line);
            // The readers do not know the line they are on, so their text is collected here and
            // where is put in front of it.
            std::string refusal;
            if (!kind->read(name, value, policy, refusal)) {
                why = where + refusal;
                return false;
            }
            return true;
        },
        error);
}

std::string current_policy_text(const PolicyFile &kept) {
    std::string text =
        "# The password policy, applied at boot by pwd-policy-settings.service\n"
        "# ('pwd-policy settings apply'). One NAME = VALUE line per setting;\n"
        "# a setting left out (or commented out) is not written.\n";
    for (const NamedSetting &setting : kNamedSettings) {
        text += "\n# " + std::string(setting.meaning) + "\n";
        // Whether the setting's file exists decides this, not the value: the getter returns a
        // number for an unset setting too, and writing that number would make the next 'settings
        // apply' set it.
        if (setting_present(setting))
            text += std::string(setting.name) + " = " + std::to_string(setting.getter()) + "\n";
        else
            text += "# " + std::string(setting.name) + " = (unset)\n";
    }
    text +=
        "\n# For passwd and login when --blocklist is not given: refuse listed passwords\n"
        "# and ask for a change at login.\n";
    text +=
        kept.blocklist.empty() ? "# blocklist = (unset)\n" : "blocklist = " + kept.blocklist + "\n";
    text +=
        "\n# For passwd and login when --iterations is not given: the PBKDF2 count of\n"
        "# new sha256 passwords (default " +
        std::to_string(pwd_policy::store::kDefaultIterations) + ").\n";
    text += kept.iterations ? "iterations = " + std::to_string(*kept.iterations) + "\n"
                            : "# iterations = (unset)\n";
    if (!kept.module_lines.empty()) text += "\n# For the PAM module (pam_pwd_policy(8)).\n";
    // These lines are already in NAME = VALUE form and go out in the order they were read.
    for (const std::string &line : kept.module_lines) text += line + "\n";
    return text;
}

bool write_file_atomically(const std::string &path, const std::string &text, std::string &error) {
    using namespace pwd_policy::detail;
    const std::string dir = parent_of(path);
    WalkedPath walked;
    // From here on the file is reached through the open directory and its last name, so the lookup
    // of the old file and the replacement act on the same directory even if path is renamed
    // meanwhile.
    if (const int failed = walk_path(path, false, walked); failed != 0) {
        error = "cannot create a file in " + dir + ": " + errno_text(failed);
        return false;
    }
    // A file in place keeps its owner, group and mode; a new one is 0644.
    struct stat old {};
    // Anything but an existing regular file counts as new, so its owner and mode are not carried
    // over.
    const bool replaces =
        ::fstatat(walked.dir.get(), walked.name, &old, 0) == 0 && S_ISREG(old.st_mode);
    ReplaceOptions options;
    options.names = TempNames::kHidden;
    // Points at the local old, which has to outlive the replace_file_at call.
    options.old = replaces ? &old : nullptr;
    options.owner = OwnerRule::kKeep;
    options.set_mode = true;
    options.mode = 0644;
    const ReplaceResult result =
        replace_file_at(walked.dir.get(), walked.name, text.data(), text.size(), options);
    // A failure at this step is reported against the directory, later ones against the file
    // itself.
    if (result.step == ReplaceStep::kCreate) {
        error = "cannot create a file in " + dir + ": " + errno_text(result.error);
        return false;
    }
    if (!result.ok()) {
        error = "cannot write " + path + ": " + errno_text(result.error);
        return false;
    }
    return true;
}

}  // namespace pwd_policy::tool
