// pwd-policy: the administrator's tool over the password policy library.
// Finds the subcommand, answers --help and --version, and runs it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands.h"
#include "policy_file.h"
#include "tool.h"

namespace pwd_policy_tool {
namespace {

struct Command {
    const char *name;  // "settings set"
    const char *summary;
    const char *help;  // usage, description, options, exit codes
    int (*run)(const Words &);
};

constexpr const char kPasswordInput[] =
    "The password is read from standard input (one line, its line end removed) or,\n"
    "when standard input is a terminal, from a prompt with echo off.";

const Command kCommands[] = {
    {"settings init", "create the settings directory and mark the policy module running",
     "Usage: pwd-policy settings init\n\n"
     "Creates $TMPDIR/libpub/pwd_policy (/tmp when TMPDIR is unset) with mode 0755\n"
     "and sets running = 1, and printable = 1 when printable is unset (saying so).\n"
     "Running it again is harmless. A path that exists but is not a directory, is\n"
     "writable by group or others, or belongs to another user (root excepted) is\n"
     "refused.\n\n"
     "Exit: 0 done, 1 the running setting did not take, 2 refused path or usage error.\n",
     run_settings_init},
    {"settings show", "print every setting and whether a policy is configured",
     "Usage: pwd-policy settings show\n\n"
     "One line per setting, NAME = VALUE, with the library's reading of the file and\n"
     "' (unset)' where the file is missing, then policy-configured = yes|no.\n\n"
     "Exit: 0.\n",
     run_settings_show},
    {"settings set", "write one setting",
     "Usage: pwd-policy settings set NAME VALUE\n\n"
     "NAME is one of: min-size strong printable life-cycle prompt no-repeat running\n"
     "crypt debug-api debug-msg debug-cli debug-main. VALUE is a signed 32-bit\n"
     "decimal number. The file is read back after writing.\n\n"
     "Exit: 0 written, 1 the value did not take (the reason is printed), 2 bad NAME\n"
     "or VALUE.\n",
     run_settings_set},
    {"settings apply", "write every setting of the policy file",
     "Usage: pwd-policy settings apply [FILE]\n\n"
     "Reads the policy file (default {policy_file}): NAME = VALUE lines\n"
     "with the names of 'settings show', '#' comment lines and blank lines. The\n"
     "whole file is checked first; an unknown name, a name given twice, a bad value\n"
     "or a file that others could write is refused with FILE:LINE and nothing is\n"
     "written. Then it does what 'settings init' does and writes every setting of\n"
     "the file. pwd-policy-settings.service runs it at boot.\n\n"
     "Exit: 0 applied, 1 a setting did not take, 2 refused file or usage error.\n",
     run_settings_apply},
    {"settings save", "write the current settings into the policy file",
     "Usage: pwd-policy settings save [FILE]\n\n"
     "Writes every setting that is set as NAME = VALUE, and every unset one as a\n"
     "comment, into FILE (default {policy_file}), replacing it\n"
     "atomically; an existing file keeps its mode and owner, a new one is 0644.\n\n"
     "Exit: 0 saved, 2 the file could not be written or usage error.\n",
     run_settings_save},
    {"check", "check a candidate password against the policy",
     "Usage: pwd-policy check [--user NAME]\n\n"
     "Runs the composite policy check (with the user name when given) and prints\n"
     "the library's text for the result (nothing when it passes).\n"
     "{password}\n\n"
     "Options:\n"
     "  --user NAME   also check sameness and similarity to this user name\n\n"
     "Exit: 0 accepted (also with the weak-password warning), 1 rejected, 2 usage\n"
     "or input error.\n",
     run_check},
    {"encode", "print the stored form of a password",
     "Usage: pwd-policy encode sha256|secret|aes|priv [options]\n\n"
     "Prints the stored text of the password in the chosen form and a newline:\n"
     "  sha256  $1c$ PBKDF2-HMAC-SHA256, one-way\n"
     "  secret  $1$ salted MD5, one-way\n"
     "  aes     $10$ AES-128-CFB in base64, reversible\n"
     "  priv    hex XOR text, reversible\n"
     "{password} At a terminal it is asked twice.\n\n"
     "Options:\n"
     "  --salt S      sha256: 10 characters; secret: 4 characters (default random)\n"
     "  --iter N      sha256: PBKDF2 iteration count (default 1000)\n"
     "  --index N     aes: key table index 0..1023 (default random)\n"
     "  --offset NN   priv: key offset, two digits 00..99 (default random 00..15)\n\n"
     "Exit: 0 printed, 2 usage or input error.\n",
     run_encode},
    {"verify", "check a password against a stored text",
     "Usage: pwd-policy verify STORED [--iter N]\n\n"
     "Recognises the form of STORED by its prefix ($1c$ sha256, $1$ secret, $10$\n"
     "aes, hex digits priv) and verifies the password against it.\n"
     "{password}\n\n"
     "Options:\n"
     "  --iter N      sha256: the iteration count the text was made with (default 1000)\n\n"
     "Exit: 0 match, 1 mismatch, 2 malformed STORED or usage error.\n",
     run_verify},
    {"decode", "print the clear text of a reversible stored text",
     "Usage: pwd-policy decode STORED\n\n"
     "Prints the clear text of an aes ($10$) or priv (hex) stored text.\n\n"
     "Exit: 0 printed, 2 not a reversible form, malformed, or usage error.\n",
     run_decode},
    {"passwd", "set a user's password in an account store",
     "Usage: pwd-policy passwd USER --store FILE [--form sha256|secret|aes]\n\n"
     "The password-change flow: the policy check with the user name, the comparison\n"
     "with the current password and the check against the user's history. On\n"
     "acceptance the password is recorded in the history (at the no-repeat depth),\n"
     "stored in the chosen form (default sha256) with the time of the change, and\n"
     "the store is saved. A new user is created by their first passwd.\n"
     "{password} At a terminal it is asked twice.\n\n"
     "Options:\n"
     "  --store FILE  the account store (created when missing)\n"
     "  --form F      sha256 (default), secret or aes\n\n"
     "Exit: 0 changed, 1 refused by the policy, 2 usage, input or store error.\n",
     run_passwd},
    {"login", "check a user's password and its life cycle",
     "Usage: pwd-policy login USER --store FILE\n\n"
     "Verifies the password against the user's stored text; a wrong password and an\n"
     "unknown user both give 'login failed'. Then the life cycle: an expired\n"
     "password is reported, and within the prompt days the days left are printed.\n"
     "{password}\n\n"
     "Options:\n"
     "  --store FILE  the account store\n\n"
     "Exit: 0 logged in, 1 login failed, 2 usage or store error, 3 password expired.\n",
     run_login},
    {"users", "list the users of an account store, or one user's dates",
     "Usage: pwd-policy users [USER] --store FILE\n\n"
     "Without USER, one line per user: name, form, when the password was set (UTC)\n"
     "and the days left (or 'no life cycle', 'expired', 'must change'). With USER,\n"
     "that user's dates as chage -l shows them (UTC): the last password change, when\n"
     "the password expires, the days left, the life cycle and the warning days.\n\n"
     "Options:\n"
     "  --store FILE  the account store\n\n"
     "Exit: 0 listed, 1 no such user, 2 usage or store error.\n",
     run_users},
    {"expire", "make a user change the password at the next login",
     "Usage: pwd-policy expire USER --store FILE\n\n"
     "Marks USER's password as changed at time 0 (shown as 'password must be\n"
     "changed'): the next login, through the PAM module or 'pwd-policy login',\n"
     "asks for a new password whatever the life cycle. The next change clears it.\n\n"
     "Options:\n"
     "  --store FILE  the account store\n\n"
     "Exit: 0 marked, 1 no such user, 2 usage or store error.\n",
     run_expire},
};

void print_help(const Command &command) {
    std::string text(command.help);
    const size_t at = text.find("{password}");
    if (at != std::string::npos)
        text.replace(at, std::string_view("{password}").size(), kPasswordInput);
    for (size_t file = text.find("{policy_file}"); file != std::string::npos;
         file = text.find("{policy_file}"))
        text.replace(file, std::string_view("{policy_file}").size(), kDefaultPolicyFile);
    std::fputs(text.c_str(), stdout);
}

void print_overview() {
    std::printf(
        "Usage: pwd-policy COMMAND [ARGS...]\n"
        "       pwd-policy COMMAND --help\n"
        "       pwd-policy --version\n\n"
        "The administrator's tool over the password policy library. Settings live in\n"
        "$TMPDIR/libpub/pwd_policy (/tmp when TMPDIR is unset; the settings commands\n"
        "warn when TMPDIR is anything but /tmp, as set-user-ID programs such as passwd\n"
        "read /tmp only). 'settings apply' restores them at boot from the policy file\n"
        "%s.\nPasswords are never taken from the command line.\n\n"
        "Commands:\n",
        kDefaultPolicyFile);
    for (const Command &command : kCommands)
        std::printf("  %-15s %s\n", command.name, command.summary);
    std::printf(
        "\nExit codes: 0 success, 1 refused or mismatch, 2 usage or system error,\n"
        "3 expired password (login).\n");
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
        print_overview();
        return kExitUsage;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        print_overview();
        return kExitOk;
    }
    if (words[0] == "--version") {
        std::printf("pwd-policy %s\n", PWD_POLICY_TOOL_VERSION);
        return kExitOk;
    }
    // "settings" takes a second word; the others are one word.
    const bool group = words[0] == "settings";
    if (group && (words.size() == 1 || words[1] == "--help" || words[1] == "-h")) {
        std::printf("Usage: pwd-policy settings init|show|set|apply|save ...\n\n");
        for (const Command &command : kCommands)
            if (std::string_view(command.name).substr(0, 9) == "settings ")
                std::printf("  %-15s %s\n", command.name, command.summary);
        return words.size() == 1 ? kExitUsage : kExitOk;
    }
    const size_t taken = group ? 2 : 1;
    const std::string name = group ? words[0] + " " + words[1] : words[0];
    for (const Command &command : kCommands) {
        if (name != command.name) continue;
        const Words rest(words.begin() + static_cast<long>(taken), words.end());
        if (wants_help(rest)) {
            print_help(command);
            return kExitOk;
        }
        return command.run(rest);
    }
    std::fprintf(stderr, "pwd-policy: unknown command '%s'\nTry 'pwd-policy --help'.\n",
                 name.c_str());
    return kExitUsage;
}

}  // namespace
}  // namespace pwd_policy_tool

int main(int argc, char **argv) {
    const pwd_policy_tool::Words words(argv + 1, argv + argc);
    const int code = pwd_policy_tool::dispatch(words);
    if (std::fflush(stdout) != 0 && code == pwd_policy_tool::kExitOk)
        return pwd_policy_tool::kExitUsage;
    return code;
}
