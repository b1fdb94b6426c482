// SPDX-License-Identifier: Apache-2.0
// Passwords come from standard input (one line, its line end removed) or, when
// standard input is a terminal, from a prompt with echo off. Never from the
// command line.
#ifndef PWD_POLICY_TOOL_PASSWORD_INPUT_H
#define PWD_POLICY_TOOL_PASSWORD_INPUT_H

#include <string>
#include <string_view>

#include "pwd_policy_store/secret.h"
#include "wiped_buffer.h"

namespace pwd_policy::tool {

// The password holders of every front end of the store.
using pwd_policy::detail::WipedBuffer;
using pwd_policy::store::kMaxPasswordLength;
// A password of up to kMaxPasswordLength bytes and its terminator.
using PasswordBuffer = WipedBuffer<kMaxPasswordLength + 1>;

// The longest stored text the tool reads: the priv text of the longest
// password (two offset digits, two hex digits per byte). Every other form is
// shorter.
constexpr size_t kMaxStoredLength = 2 + 2 * kMaxPasswordLength;
using StoredBuffer = WipedBuffer<kMaxStoredLength + 1>;

enum class PasswordKind {
    kCurrent,  // asked once: "Password: "
    kNew,      // asked twice at a terminal: "New password: ", "Retype new password: "
};

// Turns core dumps off for the rest of the process (not dumpable, core size
// limit 0), so that a crash or a quit signal leaves no copy of a password on
// disk. Called before the tool takes a password or a reversible text; false
// when the system refuses.
bool forbid_core_dumps();

// Fills password; false with the reason in error when no password could be
// read (end of input, a NUL byte, a line over kMaxPasswordLength bytes, two
// different answers at the prompt). An empty line is an empty password.
// Reading stops at the fault: the rest of the input is left unread.
bool read_password(PasswordKind kind, PasswordBuffer &password, std::string &error);

// read_password for command, with core dumps off first. kExitOk when the
// password was read; otherwise the reason is on stderr and the result is the
// exit code: kExitRejected for two different answers at the prompt,
// kExitUsage for anything else.
int read_password_for(std::string_view command, PasswordKind kind, PasswordBuffer &password);

// A stored text for command, with core dumps off first: the first line of
// file when given, else one line of standard input (at a terminal, the
// prompt "Stored text: " with echo off). kExitOk when read; otherwise the
// reason is on stderr and the result is kExitUsage.
int read_stored_text(std::string_view command, const std::string *file, StoredBuffer &stored);

}  // namespace pwd_policy::tool

#endif
