// SPDX-License-Identifier: Apache-2.0
// pwd-policy: the administrator's tool over the password policy library.
// Finds the subcommand, answers --help and --version, and runs it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "commands.h"
#include "directory_commands.h"
#include "errno_text.h"
#include "policy_file.h"
#include "tool.h"

namespace pwd_policy::tool {
namespace {

// Turns the command line into one call: main drops the program name and hands the other words to
// dispatch, which looks the command name up in the kCommands table and calls that row's run
// function with the words left over. The same table feeds the overview, the group listings and the
// help of each command. Help and the version are answered without calling a run function. The exit
// code travels back through dispatch to main, which flushes standard output last and turns a
// success into a failure when output was lost.
struct Command {
    // Compared whole with the words typed, so it must be spelt as dispatch joins them: one word,
    // or a group word, one space and a second word. The listings pad it to 16 columns, which
    // 'blocklist verify' fills exactly; a longer name would push its summary out of line.
    const char *name;  // "settings set"
    const char *summary;
    // May hold the marks {password}, {stored} and {policy_file}, which print_help fills in.
    // Nothing is added after the text when it is printed, so it has to bring its own final line
    // end.
    const char *help;  // usage, description, options, exit codes
    // Gets the words after the command name and returns the exit code of the process. For
    // 'settings set min-size 8' the words are min-size and 8. dispatch has already answered a help
    // request, so --help can reach it only behind a '--'.
    int (*run)(const Words &);
};

// Ends without a line end because the help texts go on after the mark: encode and passwd add 'At a
// terminal it is asked twice.' on the same line, the others a line end. The 255 is plain text, not
// computed from kMaxPasswordLength, so a change of that limit has to be made here too.
constexpr const char kPasswordInput[] =
    "The password is read from standard input (one line, its line end removed) or,\n"
    "when standard input is a terminal, from a prompt with echo off. A NUL byte or\n"
    "more than 255 bytes is refused at once (exit 2), and core dumps are off.";

constexpr const char kStoredInput[] =
    "Without STORED, the stored text is --stored-file FILE's first line or a line\n"
    "of standard input (a prompt with echo off at a terminal). Prefer these: an\n"
    "operand is visible to every user's ps, and aes and priv texts decode to the\n"
    "password.";

// Row order is the order of the listings, and dispatch takes the first row whose name matches, so
// names must be unique. A name of two words is reachable only when its first word is one of the
// groups dispatch knows; a new group therefore needs a place in the group test and in the usage
// line there, while a new single word needs only its row.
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
     "decimal number. The file is read back after writing, through the library's\n"
     "getter: a flag reads 1 only when it holds 1 (any other number reads 0), and a\n"
     "negative size, number of days or of passwords reads -1 (unset). A value that\n"
     "reads back as another is kept, with a warning that says what it reads as.\n\n"
     "Exit: 0 written, 1 the value did not take (the reason is printed) or reads\n"
     "back as another value, 2 bad NAME or VALUE.\n",
     run_settings_set},
    {"settings apply", "write every setting of the policy file",
     "Usage: pwd-policy settings apply [FILE]\n\n"
     "Reads the policy file (default {policy_file}): NAME = VALUE lines\n"
     "with the names of 'settings show', '#' comment lines and blank lines. The\n"
     "whole file is checked first; an unknown name, a name given twice, a bad value\n"
     "or a file that others could write is refused with FILE:LINE and nothing is\n"
     "written. Then it does what 'settings init' does and writes every setting of\n"
     "the file; a setting the file no longer names is removed ('removed NAME'),\n"
     "but for running and printable. pwd-policy-settings.service runs it at boot.\n"
     "The lines 'blocklist = FILE' and 'iterations = N' (1000 to 10000000) are\n"
     "checked and printed: passwd, login and the PAM module read them from the\n"
     "file, and the module its own lines (mode, store, retry, require_policy,\n"
     "blocklist_at_login, enforce_for_root; see pam_pwd_policy(8)).\n\n"
     "Exit: 0 applied, 1 a setting did not take, 2 refused file or usage error.\n",
     run_settings_apply},
    {"settings save", "write the current settings into the policy file",
     "Usage: pwd-policy settings save [FILE]\n\n"
     "Writes every setting that is set as NAME = VALUE, and every unset one as a\n"
     "comment, into FILE (default {policy_file}), replacing it\n"
     "atomically; an existing file keeps its mode and owner, a new one is 0644.\n"
     "Its blocklist and iterations lines are kept.\n\n"
     "Exit: 0 saved, 2 the file could not be written or usage error.\n",
     run_settings_save},
    {"check", "check a candidate password against the policy",
     "Usage: pwd-policy check [--user NAME] [--blocklist FILE]\n\n"
     "Runs the composite policy check (with the user name when given) and prints\n"
     "the library's text for the result on standard error (nothing when it passes).\n"
     "A password the policy accepts is then refused when it is on the blocklist.\n"
     "{password}\n\n"
     "Options:\n"
     "  --user NAME       also check sameness and similarity to this user name\n"
     "  --blocklist FILE  refuse passwords on this list (made by 'blocklist build');\n"
     "                    it must be owned by root or you and writable by its owner\n"
     "                    only, else the check fails\n\n"
     "Exit: 0 accepted (also with the weak-password warning), 1 rejected, 2 usage\n"
     "or input error.\n",
     run_check},
    {"generate", "print a new password that the policy and the blocklist accept",
     "Usage: pwd-policy generate [--length N] [--count N] [--user NAME]\n"
     "                          [--blocklist FILE] [--policy FILE]\n\n"
     "Draws a password from OpenSSL's random generator, each character equally\n"
     "likely among the 94 printable ASCII characters but the space, until one\n"
     "passes the composite policy check (with the user name when given) and is not\n"
     "on the blocklist, and prints it on a line of standard output.\n\n"
     "Options:\n"
     "  --length N       its size: 1 to 255, not below the policy's minimum size\n"
     "                   (default: the larger of 16 and the minimum size)\n"
     "  --count N        print N passwords, one a line (1 to 10000, default 1)\n"
     "  --user NAME      also keep clear of sameness and similarity to this name\n"
     "  --blocklist FILE the list to keep clear of (default: the policy file's)\n"
     "  --policy FILE    the policy file whose blocklist is the default\n\n"
     "Exit: 0 printed, 1 no acceptable password was drawn, 2 usage error, an\n"
     "unusable list or a failed write.\n",
     run_generate},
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
     "Exit: 0 printed, 1 two different answers at the prompt, 2 usage or input\n"
     "error.\n",
     run_encode},
    {"verify", "check a password against a stored text",
     "Usage: pwd-policy verify [STORED | --stored-file FILE] [--iter N]\n\n"
     "Recognises the form of the stored text by its prefix ($1c$ sha256, $1$\n"
     "secret, $10$ aes, hex digits priv) and verifies the password against it.\n"
     "{stored}\n"
     "{password}\n"
     "After a stored text on standard input, the password is the next line (at a\n"
     "terminal, the next prompt).\n\n"
     "Options:\n"
     "  --stored-file FILE  the stored text is the first line of FILE\n"
     "  --iter N            sha256: the iteration count the text was made with\n"
     "                      (default 1000)\n\n"
     "Exit: 0 match, 1 mismatch, 2 malformed stored text or usage error.\n",
     run_verify},
    {"decode", "print the clear text of a reversible stored text",
     "Usage: pwd-policy decode [STORED | --stored-file FILE]\n\n"
     "Prints the clear text of an aes ($10$) or priv (hex) stored text.\n"
     "{stored}\n\n"
     "Options:\n"
     "  --stored-file FILE  the stored text is the first line of FILE\n\n"
     "Exit: 0 printed, 2 not a reversible form, malformed, or usage error.\n",
     run_decode},
    {"passwd", "set a user's password in an account store",
     "Usage: pwd-policy passwd USER --store FILE [--form sha256|secret|aes]\n"
     "                         [--iterations N] [--blocklist FILE] [--policy FILE]\n\n"
     "The password-change flow: the policy check with the user name, the blocklist\n"
     "when given, the comparison with the current password and the check against\n"
     "the user's history. On acceptance the password is recorded in the history (at\n"
     "the no-repeat depth), stored in the chosen form (default sha256) with the time\n"
     "of the change, and the store is saved. A new user is created by their first\n"
     "passwd.\n"
     "{password} At a terminal it is asked twice.\n\n"
     "Options:\n"
     "  --store FILE      the account store (created when missing)\n"
     "  --form F          sha256 (default), secret or aes\n"
     "  --iterations N    the PBKDF2 count of a sha256 password, and of a history made\n"
     "                    now (a new user's); 1000 to 10000000, default 100000\n"
     "  --blocklist FILE  refuse passwords on this list; it must be owned by root or\n"
     "                    you and writable by its owner only, else nothing changes\n"
     "  --policy FILE     the policy file whose blocklist and iterations lines stand\n"
     "                    for the two options (default {policy_file}\n"
     "                    when it exists)\n\n"
     "Exit: 0 changed, 1 refused (policy, blocklist, current password, history; the\n"
     "text on standard error) or two different answers at the prompt, 2 usage,\n"
     "input, list or store error.\n",
     run_passwd},
    {"login", "check a user's password and its life cycle",
     "Usage: pwd-policy login USER --store FILE [--iterations N] [--form F]\n"
     "                        [--no-upgrade] [--upgrade-reversible]\n"
     "                        [--blocklist FILE [--no-login-check]] [--policy FILE]\n\n"
     "Verifies the password against the user's stored text; a wrong password and an\n"
     "unknown user both give 'login failed'. With --blocklist a correct password is\n"
     "looked up: a listed one must be changed now, as an expired one must. Then the\n"
     "life cycle: an expired password is reported, and within the prompt days the\n"
     "days left are printed.\n"
     "After the right password, a stored form weaker than the configured one (a\n"
     "sha256 text of fewer iterations, a secret text while sha256 is configured, a\n"
     "salt the library drew from 256 values) is stored again in the configured form\n"
     "and count with a fresh salt; the set time and the history stay. A failure to\n"
     "save it is a warning: the login stands.\n"
     "{password}\n\n"
     "Options:\n"
     "  --store FILE  the account store\n"
     "  --iterations N  the configured PBKDF2 count (default 100000); every failed\n"
     "                login costs this much SHA-256 work\n"
     "  --form F      the configured form: sha256 (default), secret or aes\n"
     "  --no-upgrade  never rewrite the stored password\n"
     "  --upgrade-reversible  rewrite aes texts too (they are reversible on purpose)\n"
     "  --blocklist FILE  the list of passwords known to attackers (owned by root or\n"
     "                you, writable by its owner only, else exit 2)\n"
     "  --no-login-check  do not look the password up at login (the list is then\n"
     "                for changes only)\n"
     "  --policy FILE  as for passwd\n\n"
     "Exit: 0 logged in, 1 login failed, 2 usage, list or store error, 3 password\n"
     "expired or listed (change required).\n",
     run_login},
    {"users", "list the users of an account store, or one user's dates",
     "Usage: pwd-policy users [USER] --store FILE [--iterations N] [--form F]\n"
     "                        [--upgrade-reversible]\n\n"
     "Without USER, one line per user: name, form, PBKDF2 count ('-' for other\n"
     "forms), when the password was set (UTC) and the days left (or 'no life cycle',\n"
     "'expired' or 'must change'), then 'upgrade at login: WHY' for a user whose next\n"
     "login would store the password again under the configuration that the options\n"
     "give (as for login). With USER, that user's dates as chage -l shows them (UTC):\n"
     "the last password change, when the password expires, the days left, the life\n"
     "cycle and the warning days.\n\n"
     "Options:\n"
     "  --store FILE  the account store\n"
     "  --iterations N, --form F, --upgrade-reversible  as for login\n\n"
     "Exit: 0 listed, 1 no such USER, 2 usage or store error.\n",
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
    {"lock", "refuse every password of a user of an account store",
     "Usage: pwd-policy lock USER --store FILE\n\n"
     "Locks USER's entry: 'pwd-policy login' and the PAM module in store mode refuse\n"
     "every password of USER, after the same work as a wrong one, until 'pwd-policy\n"
     "unlock'. The password and its history stay. (In host mode the system's account\n"
     "is locked with usermod -L, and the module honours it in both modes.)\n\n"
     "Options:\n"
     "  --store FILE  the account store\n\n"
     "Exit: 0 locked, 1 no such user, 2 usage or store error.\n",
     run_lock},
    {"unlock", "accept a locked user's password again",
     "Usage: pwd-policy unlock USER --store FILE\n\n"
     "Removes the lock that 'pwd-policy lock' set; the password is the one before.\n\n"
     "Options:\n"
     "  --store FILE  the account store\n\n"
     "Exit: 0 unlocked, 1 no such user, 2 usage or store error.\n",
     run_unlock},
    {"delete", "remove a user and its history from an account store",
     "Usage: pwd-policy delete USER --store FILE\n\n"
     "Removes USER's entry: the stored password, the history and the dates. Run it\n"
     "after userdel, so that a later user of the same name does not inherit them\n"
     "(the module also ignores an entry made for another uid).\n\n"
     "Options:\n"
     "  --store FILE  the account store\n\n"
     "Exit: 0 deleted, 1 no such user, 2 usage or store error.\n",
     run_delete},
    {"blocklist build", "make a list of passwords known to attackers",
     "Usage: pwd-policy blocklist build -o FILE [--format lines|sha1] [--min-count N]\n"
     "                                 [--memory SIZE] [--skip-bad] [--allow-empty]\n"
     "                                 INPUT...\n\n"
     "Reads every INPUT ('-' is standard input, so a compressed corpus can be\n"
     "streamed in) and writes the list to FILE atomically, mode 0644.\n"
     "  lines  one password per line; the line end is removed, blank lines and a\n"
     "         leading '#!comment' header are skipped\n"
     "  sha1   SHA1HEX:COUNT lines, upper or lower case\n"
     "A malformed line is refused with its file name and line number, and nothing\n"
     "is written. Inputs that give no entry at all are refused too, and FILE is left\n"
     "as it was. A progress line is shown when standard error is a terminal.\n\n"
     "Options:\n"
     "  -o FILE        the list to write\n"
     "  --format F     lines (default) or sha1\n"
     "  --min-count N  sha1: keep entries seen at least N times (default 1)\n"
     "  --memory SIZE  memory for sorting, such as 64M or 1G (default 256M); larger\n"
     "                 inputs are sorted in runs on disk beside FILE and merged\n"
     "  --skip-bad     count malformed lines and report them instead of refusing\n"
     "  --allow-empty  write a list of no entries when the inputs give none\n\n"
     "Exit: 0 written, 2 malformed input, usage or system error.\n",
     run_blocklist_build},
    {"blocklist info", "print the header of a list",
     "Usage: pwd-policy blocklist info FILE\n\n"
     "Prints the format version, the key kind, the number of entries and the size\n"
     "of the file, after checking the header.\n\n"
     "Exit: 0 printed, 2 not a valid list, usage or system error.\n",
     run_blocklist_info},
    {"blocklist verify", "check a list in full",
     "Usage: pwd-policy blocklist verify FILE\n\n"
     "Checks the header, its checksum, the size and that every entry is above the\n"
     "one before it.\n\n"
     "Exit: 0 valid, 1 damaged, 2 usage or system error.\n",
     run_blocklist_verify},
    {"blocklist check", "tell whether a password is on a list",
     "Usage: pwd-policy blocklist check FILE\n\n"
     "Looks the password up as given and, when it holds capitals, lower-cased;\n"
     "prints 'listed' or 'not listed'.\n"
     "{password}\n\n"
     "Exit: 0 not listed, 1 listed, 2 not a valid list, usage or input error.\n",
     run_blocklist_check},
    {"calibrate", "measure the PBKDF2 count that costs a given time here",
     "Usage: pwd-policy calibrate [--ms MS]\n\n"
     "Measures SHA-256 derivations on this machine (processor time) and prints the\n"
     "iteration count whose derivation costs MS milliseconds (default 100), rounded\n"
     "to a multiple of 1000 and within 1000 to 10000000; a line on stderr says what\n"
     "it measured. Give the count to passwd and login with --iterations N (or to the\n"
     "PAM module as iterations=N). The machine should be idle meanwhile.\n\n"
     "Options:\n"
     "  --ms MS       the target cost, 1 to 60000 milliseconds\n\n"
     "Exit: 0 printed, 2 usage error.\n",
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

// Prints a command's help with its marks filled in, working on a copy because the table's text is
// constant. Each mark is looked for once and its first occurrence replaced: a help text that used
// the same mark twice would show the second one unfilled.
void print_help(const Command &command) {
    std::string text(command.help);
    for (const auto &[mark, replacement] :
         {std::pair<std::string_view, const char *>{"{password}", kPasswordInput},
          {"{stored}", kStoredInput},
          {"{policy_file}", kDefaultPolicyFile}}) {
        // A mark the text lacks is no error: the help of decode holds {stored} alone, so the other
        // two searches find nothing and leave it as it is.
        const size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, mark.size(), replacement);
    }
    // Written with fputs, so a percent sign in a help text is printed as it is rather than read as
    // a format. The result is not looked at here; main notices a failed write from the state of
    // stdout.
    std::fputs(text.c_str(), stdout);
}

// To stdout when asked for, to stderr with a usage error.
void print_overview(std::FILE *to) {
    // This text is a format, whose one %s takes kDefaultPolicyFile, so a percent sign added to it
    // must be doubled. The help texts that print_help writes have no such rule.
    std::fprintf(to,
                 "Usage: pwd-policy COMMAND [ARGS...]\n"
                 "       pwd-policy COMMAND --help\n"
                 "       pwd-policy --version | -V\n\n"
                 "The administrator's tool over the password policy library. Settings live in\n"
                 "$TMPDIR/libpub/pwd_policy (/tmp when TMPDIR is unset; the settings commands\n"
                 "warn when TMPDIR is anything but /tmp, as set-user-ID programs such as passwd\n"
                 "read /tmp only). 'settings apply' restores them at boot from the policy file\n"
                 "%s.\nPasswords are never taken from the command line.\n\n"
                 "Commands:\n",
                 kDefaultPolicyFile);
    // Walks the table in row order, groups and single commands alike, so a new row shows up here
    // by itself. Names are padded to 16 columns to line the summaries up: 'generate' has 8 letters
    // and gets 8 spaces of padding before the one that separates.
    for (const Command &command : kCommands)
        std::fprintf(to, "  %-16s %s\n", command.name, command.summary);
    std::fprintf(
        to,
        "\nResults go to standard output; errors, refusals and warnings to standard error.\n"
        "Exit codes: 0 success, 1 refused or mismatch, 2 usage or system error,\n"
        "3 expired or listed password (login).\n");
}

// Looks at each word after the command name until a '--', so the place of the help option does not
// matter: 'passwd USER --store FILE --help' prints the help and changes nothing. It does not know
// which options take a value, so a --help given as a value counts as a request too.
bool wants_help(const Words &words) {
    for (const std::string &word : words) {
        // The words after '--' are left to the command, so that an operand spelt --help can still
        // be passed on.
        if (word == "--") return false;
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

// Answers the global options first, then a bare group word, and only then looks a command up. The
// order matters: the group branch has to return before the name is built, as building it for a
// group reads the second word.
int dispatch(const Words &words) {
    // No words at all is a mistake, not a request: the overview goes to stderr with the usage
    // code, so that a script capturing stdout does not take it for a result. Testing for it first
    // also makes words[0] valid in the tests below.
    if (words.empty()) {
        print_overview(stderr);
        return kExitUsage;
    }
    // Only the first word counts here and the words after it are ignored: 'help login' prints this
    // overview, not the help of login.
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        print_overview(stdout);
        return kExitOk;
    }
    if (words[0] == "--version" || words[0] == "-V") {
        std::printf("pwd-policy %s\n", PWD_POLICY_TOOL_VERSION);
        return kExitOk;
    }
    // "settings", "blocklist" and "directory" take a second word; the others are one word.
    const bool group = words[0] == "settings" || words[0] == "blocklist" || words[0] == "directory";
    // The size test comes first so that words[1] is read only when it exists. A group word alone
    // is incomplete and gets the listing as a usage error; with --help the same listing is the
    // answer asked for. Another second word falls through to the lookup below.
    if (group && (words.size() == 1 || words[1] == "--help" || words[1] == "-h")) {
        std::FILE *to = words.size() == 1 ? stderr : stdout;
        // The words after the group are written out by hand, apart from the table, so a new
        // subcommand has to be added to this line as well as to kCommands. The last branch stands
        // for blocklist, the one group left once the other two are ruled out.
        std::fprintf(to, "Usage: pwd-policy %s %s ...\n\n", words[0].c_str(),
                     words[0] == "settings"    ? "init|show|set|apply|save"
                     : words[0] == "directory" ? "apply|show|expire|users"
                                               : "build|info|verify|check");
        // The space at the end keeps the match to whole group words, so a command that merely
        // began with the same letters would not be listed. For 'settings' the prefix has 9
        // characters, and 'settings init' matches on its first 9. A name shorter than the prefix,
        // such as 'check', is compared in full and simply differs.
        const std::string prefix = words[0] + " ";
        for (const Command &command : kCommands)
            if (std::string_view(command.name).substr(0, prefix.size()) == prefix)
                std::fprintf(to, "  %-16s %s\n", command.name, command.summary);
        return words.size() == 1 ? kExitUsage : kExitOk;
    }
    // How many words the name uses up. For 'settings set strong 1' it is 2, which makes the name
    // 'settings set' and leaves strong and 1 for the command; for 'check --user NAME' it is 1, and
    // the option and its value are left.
    const size_t taken = group ? 2 : 1;
    const std::string name = group ? words[0] + " " + words[1] : words[0];
    for (const Command &command : kCommands) {
        if (name != command.name) continue;
        const Words rest(words.begin() + static_cast<long>(taken), words.end());
        // Checked before run is called, so asking for help reads no password, opens no store and
        // writes no file, whatever other words stand beside it.
        if (wants_help(rest)) {
            print_help(command);
            return kExitOk;
        }
        return command.run(rest);
    }
    // Reached for a wrong second word too: 'settings foo' is reported with both words. The typed
    // name is an argument and not part of the format, so percent signs in it are printed
    // literally.
    std::fprintf(stderr, "pwd-policy: unknown command '%s'\nTry 'pwd-policy --help'.\n",
                 name.c_str());
    return kExitUsage;
}

}  // namespace
}  // namespace pwd_policy::tool

// Runs the command, then checks that its output really arrived. stdout is buffered, so a full disk
// may show up only at the flush; without the check a command such as users could report success
// for a listing that was cut short.
int main(int argc, char **argv) {
    const pwd_policy::tool::Words words(argv + 1, argv + argc);
    const int code = pwd_policy::tool::dispatch(words);
    // Output that did not all arrive is a failure, and says so.
    const bool flushed = std::fflush(stdout) == 0;
    // Saved at once, since the calls that follow may change errno. The value means something only
    // when the flush failed, and the message uses it only then.
    const int flush_errno = errno;
    // Output can be lost in two ways: the last flush fails, or an earlier write failed and left
    // the error mark on stdout while the last flush succeeded. Only the first has an errno worth
    // printing, so the second gets a fixed text. The clear text of decode goes past stdio and is
    // not covered here; run_decode reports that failure itself.
    if (!flushed || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "pwd-policy: cannot write to standard output: %s\n",
                     flushed ? "an earlier write failed"
                             : pwd_policy::detail::ErrnoText(flush_errno).c_str());
        // Only a success is overruled. A verify that found a mismatch keeps its own code, as that
        // tells the caller more than the lost output, which stderr has already named.
        if (code == pwd_policy::tool::kExitOk) return pwd_policy::tool::kExitUsage;
    }
    return code;
}
