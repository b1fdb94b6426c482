// SPDX-License-Identifier: Apache-2.0
// What the settings commands share: the settings directory set up as
// 'settings init' does, one setting written and read back, the warning about
// a TMPDIR that the system's programs do not see.
#ifndef PWD_POLICY_TOOL_SETTINGS_SETUP_H
#define PWD_POLICY_TOOL_SETTINGS_SETUP_H

#include <string>

#include "settings_table.h"

namespace pwd_policy::tool {

// Creates or checks $TMPDIR/libpub/pwd_policy (the rule of 'settings init'),
// sets running = 1, and printable = 1 when it is unset; prints what it did.
// Gives the exit code.
int initialise_settings(const char *command);

// The settings directory and its parent libpub under the rule of 'settings
// init': false, with the refusal naming which one and why, when either is
// owned by another user or writable by group or others. A level not there
// yet passes (writing says what is missing).
bool settings_are_trusted(std::string &error);

// Writes value and reads it back; false, with the reason on stderr, when it
// did not take.
bool write_setting(const char *command, const NamedSetting &setting, int value);

// True when the setting's file exists.
bool setting_present(const NamedSetting &setting);

// "NAME = VALUE", with " (unset)" for a missing file.
void print_setting(const NamedSetting &setting);

// A warning on stderr when TMPDIR is set to anything but /tmp.
void warn_if_tmpdir_not_system(const char *command);

}  // namespace pwd_policy::tool

#endif
