// SPDX-License-Identifier: Apache-2.0
// The persistent policy file (/etc/pwd-policy/policy.conf): one NAME = VALUE
// line per setting, under the names that 'settings show' prints; '#' starts a
// comment line, blank lines are skipped. 'settings apply' reads it into the
// settings directory at boot, 'settings save' writes the current settings.
// Two lines are no library settings but the defaults of passwd and login:
// blocklist = FILE and iterations = N (policy_defaults.h).
#ifndef PWD_POLICY_TOOL_POLICY_FILE_H
#define PWD_POLICY_TOOL_POLICY_FILE_H

#include <optional>
#include <string>
#include <vector>

#include "settings_table.h"

namespace pwd_policy::tool {

// The file the systemd unit applies and 'settings apply|save' use by default.
extern const char *const kDefaultPolicyFile;

// What a policy file holds, in the order of its lines. A new kind of line
// adds its field here and a row to the table in policy_file.cc.
struct PolicyFile {
    struct Value {
        const Setting *setting;
        int value;
    };
    std::vector<Value> settings;
    std::string blocklist;          // blocklist = FILE: an absolute path; empty: none
    std::optional<int> iterations;  // iterations = N: 1000..10000000
    // The PAM module's lines (store, mode, retry, ...), as NAME = VALUE.
    std::vector<std::string> module_lines;
};

// Reads and checks the whole file: a refusal names FILE:LINE and what is
// wrong (an unknown name, a name given twice, a bad value, a line that is
// not NAME = VALUE). The file must be a regular file that only root or the
// effective user can write, in a directory of the same kind.
bool read_policy_file(const std::string &path, PolicyFile &policy, std::string &error);

// The text of a policy file holding the current settings: every setting that
// is set as NAME = VALUE, every unset one as a comment; then the blocklist and
// iterations lines of kept (the file being replaced), or their comments.
std::string current_policy_text(const PolicyFile &kept = {});

// Replaces path atomically with text: a temporary file in the same
// directory, synced, renamed over it. An existing file keeps its mode, owner
// and group; a new one is 0644.
bool write_file_atomically(const std::string &path, const std::string &text, std::string &error);

}  // namespace pwd_policy::tool

#endif
