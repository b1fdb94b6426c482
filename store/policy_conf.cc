// SPDX-License-Identifier: Apache-2.0
// The module's rows of the policy file: the same NAME = VALUE lines that
// 'pwd-policy settings apply' reads, under the same trust rule as the store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r");
    // Blanks and a carriage return alone are a blank line.
    if (first == std::string_view::npos || last == std::string_view::npos) return {};
    return text.substr(first, last - first + 1);
}

std::string errno_text(int err) {
    return pwd_policy::detail::ErrnoText(err).c_str();
}

bool library_setting(std::string_view name) {
    for (const std::string_view setting : kLibrarySettings)
        if (name == setting) return true;
    return false;
}

}  // namespace

PolicyRead read_policy_text(const std::string &path, std::string &text, std::string &error) {
    const std::string dir(pwd_policy::detail::directory_of(path));
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        const int err = errno;
        error = "cannot examine " + dir + ": " + errno_text(err);
        return err == ENOENT ? PolicyRead::kMissing : PolicyRead::kRefused;
    }
    std::string reason = untrusted_reason(dir, info, true);
    if (!reason.empty()) {
        error = "refusing the policy file: " + reason;
        return PolicyRead::kRefused;
    }
    const pwd_policy::detail::UniqueFd file(
        ::open(path.c_str(),
               pwd_policy::detail::kBaseOpenFlags | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        const int err = errno;
        // A link in the file's place: the trust rule's words for it.
        if (err == ELOOP && ::lstat(path.c_str(), &info) == 0) {
            error = "refusing the policy file: " + untrusted_reason(path, info, false);
            return PolicyRead::kRefused;
        }
        error = "cannot open " + path + ": " + errno_text(err);
        return err == ENOENT ? PolicyRead::kMissing : PolicyRead::kRefused;
    }
    if (::fstat(file.get(), &info) != 0) {
        error = "cannot examine " + path + ": " + errno_text(errno);
        return PolicyRead::kRefused;
    }
    reason = untrusted_reason(path, info, false);
    if (!reason.empty()) {
        error = "refusing the policy file: " + reason;
        return PolicyRead::kRefused;
    }
    if (info.st_size > kMaxPolicyFileSize) {
        error =
            path + " holds " + std::to_string(info.st_size) + " bytes: too large for a policy file";
        return PolicyRead::kRefused;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path + ": " + errno_text(errno);
            return PolicyRead::kRefused;
        }
        text.append(chunk, static_cast<size_t>(got));
        if (text.size() > static_cast<size_t>(kMaxPolicyFileSize)) {
            error = path + " is too large for a policy file";
            return PolicyRead::kRefused;
        }
    }
    return PolicyRead::kRead;
}

bool for_each_policy_line(
    const std::string &path, std::string_view text,
    const std::function<bool(std::string_view name, std::string_view value, size_t line,
                             const std::string &where, std::string &error)> &each,
    std::string &error) {
    size_t line_number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        ++line_number;
        const std::string where = path + ":" + std::to_string(line_number) + ": ";
        if (line.empty() || line.front() == '#') continue;
        if (line.find('\0') != std::string_view::npos) {
            error = where + "a NUL byte; a policy file is text";
            return false;
        }
        const size_t equals = line.find('=');
        const std::string_view name = trimmed(line.substr(0, std::min(equals, line.size())));
        if (equals == std::string_view::npos || name.empty()) {
            error = where + "expected NAME = VALUE, not '" + std::string(line) + "'";
            return false;
        }
        if (!each(name, trimmed(line.substr(equals + 1)), line_number, where, error)) return false;
    }
    return true;
}

bool read_policy_options(const std::string &path, bool missing_ok, FrontendOptions &options,
                         std::string &error) {
    std::string text;
    switch (read_policy_text(path, text, error)) {
        case PolicyRead::kRead:
            break;
        case PolicyRead::kMissing:
            if (missing_ok) {
                error.clear();
                return true;
            }
            return false;
        case PolicyRead::kRefused:
            return false;
    }
    FrontendOptions read = options;
    std::vector<std::string> seen;
    const bool all_read = for_each_policy_line(
        path, text,
        [&](std::string_view name, std::string_view value, size_t, const std::string &where,
            std::string &why) {
            for (const std::string &earlier : seen)
                if (earlier == name) {
                    why = where + std::string(name) + " given twice";
                    return false;
                }
            seen.emplace_back(name);
            if (library_setting(name)) return true;
            const OptionRow *row = find_option(name, kPolicyFile);
            if (row == nullptr) {
                why = where + "unknown name '" + std::string(name) + "'";
                return false;
            }
            std::string refusal;
            if (!set_option(*row, kPolicyFile, true, value, read, refusal)) {
                why = where + refusal;
                return false;
            }
            return true;
        },
        error);
    if (!all_read) return false;
    options = read;
    return true;
}

}  // namespace pwd_policy::store
