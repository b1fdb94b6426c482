// SPDX-License-Identifier: Apache-2.0
// pwd-policy: the administrator's tool over the password policy library.
// Finds the subcommand, answers --help and --version, and runs it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "command_help.h"
#include "commands.h"
#include "directory_commands.h"
#include "errno_text.h"
#include "policy_file.h"
#include "tool.h"

namespace pwd_policy::tool {
namespace {

// The dispatch table: one row a command. A name of two words ("settings
// set") puts the command in the group of its first word; the groups, their
// usage lines and listings are read from here, so a new group is its rows.
struct Command {
    const char *name;  // "settings set"
    const char *summary;
    const char *help;  // command_help.h: usage, description, options, exit codes
    int (*run)(const Words &);
};

const Command kCommands[] = {
    {"settings init", "create the settings directory and mark the policy module running",
     kSettingsInitHelp, run_settings_init},
    {"settings show", "print every setting and whether a policy is configured", kSettingsShowHelp,
     run_settings_show},
    {"settings set", "write one setting", kSettingsSetHelp, run_settings_set},
    {"settings apply", "write every setting of the policy file", kSettingsApplyHelp,
     run_settings_apply},
    {"settings save", "write the current settings into the policy file", kSettingsSaveHelp,
     run_settings_save},
    {"check", "check a candidate password against the policy", kCheckHelp, run_check},
    {"generate", "print a new password that the policy and the blocklist accept", kGenerateHelp,
     run_generate},
    {"encode", "print the stored form of a password", kEncodeHelp, run_encode},
    {"verify", "check a password against a stored text", kVerifyHelp, run_verify},
    {"decode", "print the clear text of a reversible stored text", kDecodeHelp, run_decode},
    {"passwd", "set a user's password in an account store", kPasswdHelp, run_passwd},
    {"login", "check a user's password and its life cycle", kLoginHelp, run_login},
    {"users", "list the users of an account store, or one user's dates", kUsersHelp, run_users},
    {"expire", "make a user change the password at the next login", kExpireHelp, run_expire},
    {"lock", "refuse every password of a user of an account store", kLockHelp, run_lock},
    {"unlock", "accept a locked user's password again", kUnlockHelp, run_unlock},
    {"delete", "remove a user and its history from an account store", kDeleteHelp, run_delete},
    {"blocklist build", "make a list of passwords known to attackers", kBlocklistBuildHelp,
     run_blocklist_build},
    {"blocklist info", "print the header of a list", kBlocklistInfoHelp, run_blocklist_info},
    {"blocklist verify", "check a list in full", kBlocklistVerifyHelp, run_blocklist_verify},
    {"blocklist check", "tell whether a password is on a list", kBlocklistCheckHelp,
     run_blocklist_check},
    {"calibrate", "measure the PBKDF2 count that costs a given time here", kCalibrateHelp,
     run_calibrate},
    {"directory apply", "write the policy file into the directory's policy entry",
     kDirectoryApplyHelp, run_directory_apply},
    {"directory show", "print the directory's policy entry as a policy file", kDirectoryShowHelp,
     run_directory_show},
    {"directory expire", "make a directory user change the password at the next bind",
     kDirectoryExpireHelp, run_directory_expire},
    {"directory users", "list the directory's users' password dates", kDirectoryUsersHelp,
     run_directory_users},
};

// To stdout when asked for, to stderr with a usage error.
void print_overview(std::FILE *to) {
    print_overview_head(to);
    for (const Command &command : kCommands)
        std::fprintf(to, "  %-16s %s\n", command.name, command.summary);
    print_overview_tail(to);
}

// The group a command's name puts it in ("settings" of "settings set"); ""
// for a command of one word.
std::string_view group_of(const Command &command) {
    const std::string_view name(command.name);
    const size_t space = name.find(' ');
    return space == std::string_view::npos ? std::string_view() : name.substr(0, space);
}

bool is_group(std::string_view word) {
    for (const Command &command : kCommands)
        if (!word.empty() && group_of(command) == word) return true;
    return false;
}

// "Usage: pwd-policy settings init|show|set|apply|save ..." and the group's
// commands with their summaries.
void print_group(std::FILE *to, std::string_view group) {
    std::string choices;
    for (const Command &command : kCommands) {
        if (group_of(command) != group) continue;
        if (!choices.empty()) choices += '|';
        choices += std::string_view(command.name).substr(group.size() + 1);
    }
    std::fprintf(to, "Usage: pwd-policy %.*s %s ...\n\n", static_cast<int>(group.size()),
                 group.data(), choices.c_str());
    for (const Command &command : kCommands)
        if (group_of(command) == group)
            std::fprintf(to, "  %-16s %s\n", command.name, command.summary);
}

bool wants_help(const Words &words) {
    for (const std::string &word : words) {
        if (word == "--") return false;
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

int dispatch(const Words &words) {
    if (words.empty()) {
        print_overview(stderr);
        return kExitUsage;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        print_overview(stdout);
        return kExitOk;
    }
    if (words[0] == "--version" || words[0] == "-V") {
        std::printf("pwd-policy %s\n", PWD_POLICY_TOOL_VERSION);
        return kExitOk;
    }
    // A group's commands take a second word; the others are one word.
    const bool group = is_group(words[0]);
    if (group && (words.size() == 1 || words[1] == "--help" || words[1] == "-h")) {
        std::FILE *to = words.size() == 1 ? stderr : stdout;
        print_group(to, words[0]);
        return words.size() == 1 ? kExitUsage : kExitOk;
    }
    const size_t taken = group ? 2 : 1;
    const std::string name = group ? words[0] + " " + words[1] : words[0];
    for (const Command &command : kCommands) {
        if (name != command.name) continue;
        const Words rest(words.begin() + static_cast<long>(taken), words.end());
        if (wants_help(rest)) {
            print_command_help(command.help);
            return kExitOk;
        }
        return command.run(rest);
    }
    std::fprintf(stderr, "pwd-policy: unknown command '%s'\nTry 'pwd-policy --help'.\n",
                 name.c_str());
    return kExitUsage;
}

}  // namespace
}  // namespace pwd_policy::tool

int main(int argc, char **argv) {
    const pwd_policy::tool::Words words(argv + 1, argv + argc);
    const int code = pwd_policy::tool::dispatch(words);
    // Output that did not all arrive is a failure, and says so.
    const bool flushed = std::fflush(stdout) == 0;
    const int flush_errno = errno;
    if (!flushed || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "pwd-policy: cannot write to standard output: %s\n",
                     flushed ? "an earlier write failed"
                             : pwd_policy::detail::ErrnoText(flush_errno).c_str());
        if (code == pwd_policy::tool::kExitOk) return pwd_policy::tool::kExitUsage;
    }
    return code;
}
