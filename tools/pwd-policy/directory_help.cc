// SPDX-License-Identifier: Apache-2.0
// The --help texts of the directory commands (built with or without libldap).
#include "directory_commands.h"

namespace pwd_policy::tool {

// Builds the --help texts of the four directory commands as constant strings, joined at compile
// time from adjacent literals. The paragraphs that the texts share are macros, because an array
// could not be joined to a literal this way. Each text runs in the same order: usage, what the
// command does, its own options, the connection paragraph, a blank line and the exit codes. The
// included header declares the arrays extern, which gives them the external linkage that const
// arrays at namespace scope otherwise lack.
#define PWD_POLICY_DIRECTORY_CONNECTION                                              \
    "Connection (every directory command):\n"                                        \
    "  --uri URI             ldap://HOST:PORT/, ldaps://HOST/ or ldapi:///\n"        \
    "  --bind-dn DN          a simple bind as DN, with --password-file\n"            \
    "  --password-file FILE  the bind password, the first line of FILE: owned by\n"  \
    "                        root or you, mode 0600 (else refused); a password is\n" \
    "                        never taken from the command line\n"                    \
    "Without --bind-dn the bind is SASL EXTERNAL, over ldapi:/// (as root, when\n"   \
    "the server maps root's peer identity to a DN that may write).\n"

// The line between 1 and 2 matches Directory::Fault: an unusable URI or password file is the
// caller's input, an unreachable server or a refused bind is the directory's failure.
#define PWD_POLICY_DIRECTORY_EXIT                                                   \
    "Exit: 0 done, 1 the directory refused or failed (unreachable, bind refused,\n" \
    "no such entry, insufficient access; the reason is printed), 2 usage error,\n"  \
    "a refused policy or password file.\n"

// The list restates what policy_to_directory does, so a change there needs one here: life-cycle =
// 90, for example, is written as pwdMaxAge 7776000. The default module path repeats
// kDefaultCheckModule by hand.
const char kDirectoryApplyHelp[] =
    "Usage: pwd-policy directory apply --uri URI [--bind-dn DN --password-file F]\n"
    "           --policy-dn DN [--check-module PATH] [POLICY_FILE]\n\n"
    "Writes the policy file (default {policy_file},\n"
    "checked as 'settings apply' checks it) into the directory's password policy\n"
    "entry, which the ppolicy overlay and its check module read:\n"
    "  min-size     pwdMinLength (and min-size in pwdCheckModuleArg)\n"
    "  no-repeat    pwdInHistory\n"
    "  life-cycle   pwdMaxAge, days in seconds (0 or less: 0, never expires)\n"
    "  prompt       pwdExpireWarning, days in seconds\n"
    "  strong, printable, min-size, blocklist  pwdCheckModuleArg, as NAME = VALUE\n"
    "               lines joined by '; '\n"
    "  always       pwdCheckQuality: 2, pwdMustChange: TRUE, pwdCheckModule\n"
    "A setting the file leaves out is removed from the entry. The other lines\n"
    "(running, crypt, the debug switches, iterations) belong to the host and are\n"
    "named in a warning. A missing entry is created, with the object classes\n"
    "device, pwdPolicy and pwdPolicyChecker and pwdAttribute: userPassword (its\n"
    "DN must begin with cn=); an existing one keeps every other attribute.\n"
    "Replication takes the entry to the other servers.\n\n"
    "Options:\n"
    "  --policy-dn DN        the policy entry (the overlay's olcPPolicyDefault)\n"
    "  --check-module PATH   the check module the entry names (default\n"
    "                        /usr/lib/ldap/pwd_policy_ppolicy.so)\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

// The output described here is built by directory_to_policy_text. A pwdMaxAge of 100000 seconds,
// for instance, shows as life-cycle = 1 with a '#' line about the odd seconds.
const char kDirectoryShowHelp[] =
    "Usage: pwd-policy directory show --uri URI [--bind-dn DN --password-file F]\n"
    "           --policy-dn DN\n\n"
    "Prints the policy entry in policy-file terms: NAME = VALUE lines with the\n"
    "names of the policy file (which 'settings apply' and 'directory apply'\n"
    "read), then '#' lines with the entry's pwdCheckQuality, pwdMustChange and\n"
    "pwdCheckModule and anything that does not fit the policy file (a\n"
    "pwdCheckModuleArg line that is no setting, which makes the check module\n"
    "refuse every password; a pwdMaxAge of no whole number of days).\n\n"
    "Options:\n"
    "  --policy-dn DN        the policy entry\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

// There is no --policy-dn here: the flag sits on the user's entry, and the pwdMustChange it relies
// on is among the values policy_to_directory gives a policy entry.
const char kDirectoryExpireHelp[] =
    "Usage: pwd-policy directory expire USER --uri URI\n"
    "           [--bind-dn DN --password-file F] --base DN\n\n"
    "Sets pwdReset: TRUE on the entry of USER (uid=USER under --base): with the\n"
    "policy's pwdMustChange, the user must change the password at the next bind\n"
    "before doing anything else. The next change clears it.\n\n"
    "Options:\n"
    "  --base DN             where the users are\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

// Both DNs are needed: one finds the users, the other supplies pwdMaxAge for users without a
// policy of their own. 'never' matches the 0 that policy_to_directory stores for a life-cycle of 0
// or less.
const char kDirectoryUsersHelp[] =
    "Usage: pwd-policy directory users --uri URI [--bind-dn DN --password-file F]\n"
    "           --base DN --policy-dn DN\n\n"
    "One line per user (an entry with a uid under --base), by uid: when the\n"
    "password was changed (pwdChangedTime, UTC), when that makes it expire (with\n"
    "the pwdMaxAge of the user's pwdPolicySubentry, else of --policy-dn; 'never'\n"
    "when it is 0) and whether it must be changed (pwdReset). '-' where the\n"
    "directory holds no time.\n\n"
    "Options:\n"
    "  --base DN             where the users are\n"
    "  --policy-dn DN        the default policy entry\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

}  // namespace pwd_policy::tool
