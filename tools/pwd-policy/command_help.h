// SPDX-License-Identifier: Apache-2.0
// The tool's help prose: the overview and each command's --help text. The
// dispatch table (main.cc) points at these; the prose lives apart from it.
#ifndef PWD_POLICY_TOOL_COMMAND_HELP_H
#define PWD_POLICY_TOOL_COMMAND_HELP_H

#include <cstdio>

namespace pwd_policy::tool {

// Usage, description, options and exit codes of each command. The marks
// {password}, {stored} and {policy_file} stand for the shared paragraphs and
// the default policy file; print_command_help fills them in.
extern const char kSettingsInitHelp[];
extern const char kSettingsShowHelp[];
extern const char kSettingsSetHelp[];
extern const char kSettingsApplyHelp[];
extern const char kSettingsSaveHelp[];
extern const char kCheckHelp[];
extern const char kGenerateHelp[];
extern const char kEncodeHelp[];
extern const char kVerifyHelp[];
extern const char kDecodeHelp[];
extern const char kPasswdHelp[];
extern const char kLoginHelp[];
extern const char kUsersHelp[];
extern const char kExpireHelp[];
extern const char kLockHelp[];
extern const char kUnlockHelp[];
extern const char kDeleteHelp[];
extern const char kBlocklistBuildHelp[];
extern const char kBlocklistInfoHelp[];
extern const char kBlocklistVerifyHelp[];
extern const char kBlocklistCheckHelp[];
extern const char kCalibrateHelp[];

// A command's help text on standard output, its marks filled in.
void print_command_help(const char *help);

// The lines of the overview above and below the list of commands.
void print_overview_head(std::FILE *to);
void print_overview_tail(std::FILE *to);

}  // namespace pwd_policy::tool

#endif
