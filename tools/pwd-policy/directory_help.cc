// SPDX-License-Identifier: Apache-2.0
// The --help texts of the directory commands (built with or without libldap).
#include "directory_commands.h"

namespace pwd_policy::tool {

#define PWD_POLICY_DIRECTORY_CONNECTION                                                      \
    "Connection (every directory command):\n"                                                \
    "  --uri URI             the directory: ldap://HOST:PORT/, ldaps://HOST/ or ldapi:///\n" \
    "  --bind-dn DN          bind as DN with a simple bind (with --password-file)\n"         \
    "  --password-file FILE  the bind password: the first line of FILE, which must be\n"     \
    "                        owned by root or you with mode 0600; a password is never\n"     \
    "                        taken from the command line\n"                                  \
    "Without --bind-dn the bind is SASL EXTERNAL, which works over ldapi:/// (as root,\n"    \
    "when the server maps root's peer identity to a DN that may write).\n"

#define PWD_POLICY_DIRECTORY_EXIT                                                           \
    "Exit: 0 done, 1 the directory refused or failed (unreachable, bind refused, no such\n" \
    "entry, insufficient access; the reason is printed), 2 usage error, a refused\n"        \
    "policy or password file.\n"

const char kDirectoryApplyHelp[] =
    "Usage: pwd-policy directory apply --uri URI [--bind-dn DN --password-file FILE]\n"
    "                                  --policy-dn DN [--check-module PATH] [POLICY_FILE]\n\n"
    "Writes the policy file (default {policy_file}, checked as\n"
    "'settings apply' checks it) into the directory's password policy entry, which\n"
    "the ppolicy overlay and its check module read:\n"
    "  min-size     pwdMinLength (and min-size in pwdCheckModuleArg)\n"
    "  no-repeat    pwdInHistory\n"
    "  life-cycle   pwdMaxAge, days in seconds (0 or less: 0, never expires)\n"
    "  prompt       pwdExpireWarning, days in seconds\n"
    "  strong, printable, min-size, blocklist  pwdCheckModuleArg, as NAME = VALUE\n"
    "               lines joined by '; '\n"
    "  always       pwdCheckQuality: 2, pwdMustChange: TRUE, pwdCheckModule\n"
    "A setting the file leaves out is removed from the entry. The other lines\n"
    "(running, crypt, the debug switches, iterations) belong to the host and are\n"
    "named in a warning. A missing entry is created, with the object classes device,\n"
    "pwdPolicy and pwdPolicyChecker and pwdAttribute: userPassword (its DN must begin\n"
    "with cn=); an existing one keeps every other attribute. Replication takes the\n"
    "entry to the other servers.\n\n"
    "Options:\n"
    "  --policy-dn DN        the policy entry (the overlay's olcPPolicyDefault)\n"
    "  --check-module PATH   the check module the entry names (default\n"
    "                        /usr/lib/ldap/pwd_policy_ppolicy.so)\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

const char kDirectoryShowHelp[] =
    "Usage: pwd-policy directory show --uri URI [--bind-dn DN --password-file FILE]\n"
    "                                 --policy-dn DN\n\n"
    "Prints the policy entry in policy-file terms: NAME = VALUE lines with the names\n"
    "of the policy file (which 'settings apply' and 'directory apply' read), then\n"
    "'#' lines with the entry's pwdCheckQuality, pwdMustChange and pwdCheckModule and\n"
    "anything that does not fit the policy file (a pwdCheckModuleArg line that is no\n"
    "setting, which makes the check module refuse every password; a pwdMaxAge of no\n"
    "whole number of days).\n\n"
    "Options:\n"
    "  --policy-dn DN        the policy entry\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

const char kDirectoryExpireHelp[] =
    "Usage: pwd-policy directory expire USER --uri URI [--bind-dn DN --password-file FILE]\n"
    "                                   --base DN\n\n"
    "Sets pwdReset: TRUE on the entry of USER (uid=USER under --base): with the\n"
    "policy's pwdMustChange, the user must change the password at the next bind\n"
    "before doing anything else. The next change clears it.\n\n"
    "Options:\n"
    "  --base DN             where the users are\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

const char kDirectoryUsersHelp[] =
    "Usage: pwd-policy directory users --uri URI [--bind-dn DN --password-file FILE]\n"
    "                                  --base DN --policy-dn DN\n\n"
    "One line per user (an entry with a uid under --base), by uid: when the password\n"
    "was changed (pwdChangedTime, UTC), when that makes it expire (with the pwdMaxAge\n"
    "of the user's pwdPolicySubentry, else of --policy-dn; 'never' when it is 0) and\n"
    "whether it must be changed (pwdReset). '-' where the directory holds no time.\n\n"
    "Options:\n"
    "  --base DN             where the users are\n"
    "  --policy-dn DN        the default policy entry\n" PWD_POLICY_DIRECTORY_CONNECTION
    "\n" PWD_POLICY_DIRECTORY_EXIT;

}  // namespace pwd_policy::tool
