// Passwords come from standard input (one line, its line end removed) or, when
// standard input is a terminal, from a prompt with echo off. Never from the
// command line.
#ifndef PWD_POLICY_TOOL_PASSWORD_INPUT_H
#define PWD_POLICY_TOOL_PASSWORD_INPUT_H

#include <string>

#include "pwd_policy_store/secret.h"

namespace pwd_policy_tool {

// The password holders of every front end of the store.
using pwd_policy::store::kMaxPasswordLength;
using pwd_policy::store::PasswordBuffer;
using pwd_policy::store::SecretBuffer;

enum class PasswordKind {
    kCurrent,  // asked once: "Password: "
    kNew,      // asked twice at a terminal: "New password: ", "Retype new password: "
};

// Fills password; false with the reason in error when no password could be
// read (end of input, a NUL byte, a line over kMaxPasswordLength bytes, two
// different answers at the prompt). An empty line is an empty password.
bool read_password(PasswordKind kind, PasswordBuffer &password, std::string &error);

}  // namespace pwd_policy_tool

#endif
