// SPDX-License-Identifier: Apache-2.0
// The module's rows of the policy file: the same NAME = VALUE lines that
// 'pwd-policy settings apply' reads, under the same trust rule as the store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "errno_text.h"
#include "path_parts.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/frontend.h"
#include "unique_fd.h"

namespace pwd_policy::store {

// The system's file, wherever the module was installed from: the module
// lives in the system's PAM directory.
const char *const kDefaultPolicyFile = "/etc/pwd-policy/policy.conf";

namespace {

// A policy file is a few hundred bytes; anything far larger is not one.
constexpr off_t kMaxPolicyFileSize = 64 * 1024;

// The library's settings: 'settings apply' writes them, the module passes
// them over (the library reads them from the settings directory).
constexpr std::string_view kLibrarySettings[] = {
    "min-size", "strong", "printable", "life-cycle", "prompt",    "no-repeat",
    "running",  "crypt",  "debug-api", "debug-msg",  "debug-cli", "debug-main",
};

// Strips spaces and tabs from both ends and a carriage return from the tail, so a CRLF line "retry
// = 3\r" yields "retry = 3". The result is a view into text and lives no longer than it.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The text is copied into the returned string before the temporary ErrnoText is destroyed.
std::string errno_text(int err) {
    return pwd_policy::detail::ErrnoText(err).c_str();
}

// kMissing is kept apart from kRefused because it is the one failure that missing_ok may forgive;
// every other fault refuses the file.
enum class Read { kRead, kMissing, kRefused };

// Checks the directory, then the opened file, then reads it whole into text. error is set on
// kMissing too, and text may hold a partial read after kRefused, so it is usable only after kRead.
Read read_trusted(const std::string &path, std::string &text, std::string &error) {
    const std::string dir(pwd_policy::detail::directory_of(path));
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        // Saved at once: building the message may change errno, and the return still needs it. An
        // absent directory counts as an absent file.
        const int err = errno;
        error = "cannot examine " + dir + ": " + errno_text(err);
        return err == ENOENT ? Read::kMissing : Read::kRefused;
    }
    std::string reason = untrusted_reason(dir, info, true);
    if (!reason.empty()) {
        error = "refusing the policy file: " + reason;
        return Read::kRefused;
    }
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP, and O_NONBLOCK keeps the
    // open from hanging on a FIFO that has no writer.
    const pwd_policy::detail::UniqueFd file(
        ::open(path.c_str(),
               pwd_policy::detail::kBaseOpenFlags | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        const int err = errno;
        error = err == ELOOP ? "refusing the policy file: " + path + " is a symbolic link"
                             : "cannot open " + path + ": " + errno_text(err);
        return err == ENOENT ? Read::kMissing : Read::kRefused;
    }
    // Examines the open descriptor, not the path, so the file checked is the file read even if the
    // name is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) {
        error = "cannot examine " + path + ": " + errno_text(errno);
        return Read::kRefused;
    }
    reason = untrusted_reason(path, info, false);
    if (!reason.empty()) {
        error = "refusing the policy file: " + reason;
        return Read::kRefused;
    }
    if (info.st_size > kMaxPolicyFileSize) {
        error = path + " is too large for a policy file";
        return Read::kRefused;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path + ": " + errno_text(errno);
            return Read::kRefused;
        }
        text.append(chunk, static_cast<size_t>(got));
        // The size is checked again because the file can grow after fstat; text exceeds the limit
        // by at most one chunk before the refusal.
        if (text.size() > static_cast<size_t>(kMaxPolicyFileSize)) {
            error = path + " is too large for a policy file";
            return Read::kRefused;
        }
    }
    return Read::kRead;
}

bool library_setting(std::string_view name) {
    for (const std::string_view setting : kLibrarySettings)
        if (name == setting) return true;
    return false;
}

}  // namespace

bool read_policy_options(const std::string &path, bool missing_ok, FrontendOptions &options,
                         std::string &error) {
    std::string text;
    switch (read_trusted(path, text, error)) {
        case Read::kRead:
            break;
        case Read::kMissing:
            if (missing_ok) {
                error.clear();
                return true;
            }
            return false;
        case Read::kRefused:
            return false;
    }
    // Lines are applied to a copy, so a fault on a later line leaves the caller's options
    // untouched.
    FrontendOptions read = options;
    std::vector<std::string> seen;
    size_t line_number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline ends at the text's end; at then passes the size and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string_view line = trimmed(std::string_view(text).substr(at, end - at));
        at = end + 1;
        ++line_number;
        const std::string where = path + ":" + std::to_string(line_number) + ": ";
        // '#' starts a comment only at the front of a line: in "retry = 3 # x" the value is "3 #
        // x".
        if (line.empty() || line.front() == '#') continue;
        // The first '=' splits the line, so "store = /a=b" gives the value "/a=b".
        const size_t equals = line.find('=');
        const std::string_view name =
            trimmed(line.substr(0, equals == std::string_view::npos ? line.size() : equals));
        if (equals == std::string_view::npos || name.empty() ||
            line.find('\0') != std::string_view::npos) {
            error = where + "expected NAME = VALUE";
            return false;
        }
        for (const std::string &earlier : seen)
            if (earlier == name) {
                error = where + std::string(name) + " given twice";
                return false;
            }
        // Recorded before the library settings are passed over, so a repeated library setting is
        // refused as well.
        seen.emplace_back(name);
        // Must precede find_option's null check, which would report such a name as unknown. The
        // setting's value is not examined here.
        if (library_setting(name)) continue;
        const OptionRow *row = find_option(name, kPolicyFile);
        if (row == nullptr) {
            error = where + "unknown name '" + std::string(name) + "'";
            return false;
        }
        std::string why;
        if (!set_option(*row, kPolicyFile, true, trimmed(line.substr(equals + 1)), read, why)) {
            error = where + why;
            return false;
        }
    }
    options = read;
    return true;
}

}  // namespace pwd_policy::store
