// SPDX-License-Identifier: Apache-2.0
// The policy file's reader (read_policy_file) against a model of the file's
// rules: lines of NAME = VALUE with blanks around both, '#' comment lines and
// blank lines skipped, a carriage return at a line's end ignored; the twelve
// settings take a signed 32-bit decimal number (a '+' allowed), a flag 1 or 0
// and a count 0 or more or -1; blocklist takes an absolute path, iterations a
// count from 1000 to 10000000, and the module's lines (store, mode, retry and
// its flags, yes or no here) their values (the front ends' option table). The
// first mistake refuses the whole file with FILE:LINE and one sentence. The
// file is the input itself, in a private directory on a tmpfs. The trust
// rule too: a file that starts with the comment "#%w" is made writable by
// others, "#%d" makes its directory so, "#%l" puts a link in its place; each
// is refused, naming what is wrong; a file over 64 KiB is refused by its size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_env.h"
#include "option_model.h"
#include "policy_file.h"
#include "settings_setup.h"

using namespace pwd_policy_fuzz;

// The policy text writer (not fuzzed here) asks whether a setting is set.
bool pwd_policy::tool::setting_present(const NamedSetting &) {
    return false;
}

namespace {

std::string g_path;
std::string g_dir;   // the policy file's directory
std::string g_link;  // a link beside it, for the trust rule
int g_file = -1;     // the policy file, kept open to be rewritten

struct ModelSetting {
    const char *name;
    bool count;
};
constexpr ModelSetting kModelSettings[] = {
    {"min-size", true},   {"strong", false},    {"printable", false}, {"life-cycle", true},
    {"prompt", true},     {"no-repeat", true},  {"running", false},   {"crypt", false},
    {"debug-api", false}, {"debug-msg", false}, {"debug-cli", false}, {"debug-main", false},
};
constexpr const char kNames[] =
    "min-size strong printable life-cycle prompt no-repeat running crypt debug-api debug-msg "
    "debug-cli debug-main blocklist iterations store mode retry require_policy blocklist_at_login "
    "enforce_for_root";

std::string_view model_trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A signed 32-bit decimal number; "+8" is 8.
bool model_int32(std::string_view text, int64_t &out) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    return model_decimal(text, INT32_MIN, INT32_MAX, out);
}

struct Expected {
    bool ok = true;
    std::string error;
    std::vector<std::pair<std::string, int>> settings;
    std::string blocklist;
    bool iterations_given = false;
    int iterations = 0;
    std::vector<std::string> module_lines;  // the module's lines, as NAME = VALUE
};

Expected model_read(std::string_view text) {
    Expected expected;
    std::vector<std::string> seen;
    std::vector<size_t> seen_line;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        const std::string_view line = model_trim(raw);
        const std::string where = g_path + ":" + std::to_string(number) + ": ";
        auto refuse = [&](const std::string &why) {
            expected.ok = false;
            expected.error = where + why;
            return expected;
        };
        if (line.empty() || line[0] == '#') continue;
        if (line.find('\0') != std::string_view::npos)
            return refuse("a NUL byte; a policy file is text");
        const size_t equals = line.find('=');
        const std::string_view name =
            model_trim(equals == std::string_view::npos ? line : line.substr(0, equals));
        if (equals == std::string_view::npos || name.empty())
            return refuse("expected NAME = VALUE, not '" + std::string(line) + "'");
        const ModelSetting *setting = nullptr;
        for (const ModelSetting &s : kModelSettings)
            if (name == s.name) setting = &s;
        const ModelOption *option =
            setting == nullptr ? model_find(name, ModelPlace::kPolicyFile) : nullptr;
        if (setting == nullptr && option == nullptr)
            return refuse("unknown name '" + std::string(name) + "'; names: " + kNames);
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i] == name)
                return refuse(std::string(name) + " given twice (first on line " +
                              std::to_string(seen_line[i]) + ")");
        seen.emplace_back(name);
        seen_line.push_back(number);
        const std::string_view value = model_trim(line.substr(equals + 1));
        if (setting != nullptr) {
            int64_t v = 0;
            if (!model_int32(value, v))
                return refuse(std::string(name) + " must be a signed 32-bit decimal number, not '" +
                              std::string(value) + "'");
            const bool taken = setting->count ? v >= -1 : (v == 0 || v == 1);
            if (!taken)
                return refuse(std::string(name) +
                              (setting->count ? " takes 0 or more, or -1 for unset"
                                              : " takes 1 (on) or 0 (off)") +
                              ", not '" + std::string(value) + "'");
            expected.settings.emplace_back(std::string(name), static_cast<int>(v));
            continue;
        }
        ModelValues values;
        std::string error;
        if (!model_set(*option, ModelPlace::kPolicyFile, true, value, values, error))
            return refuse(error);
        if (!values.blocklist.empty()) expected.blocklist = values.blocklist;
        if (values.iterations_given) {
            expected.iterations_given = true;
            expected.iterations = values.iterations;
        }
        if (name != "blocklist" && name != "iterations")
            expected.module_lines.push_back(std::string(name) + " = " + std::string(value));
    }
    return expected;
}

// The policy file holds exactly these bytes: written through the descriptor
// kept open, as the same file at the same path, mode 0644.
void write_file(const uint8_t *data, size_t size) {
    if (::ftruncate(g_file, 0) != 0) fail("cannot empty the policy file");
    if (size > 0 && ::pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size))
        fail("short write");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    // A directory of its own beside the settings, mode 0755 and ours.
    g_dir = pwd_policy_fuzz::env_path("") + "/policy";
    ::mkdir(g_dir.c_str(), 0755);
    ::chmod(g_dir.c_str(), 0755);
    g_path = g_dir + "/policy.conf";
    g_link = g_dir + "/link.conf";
    g_file = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (g_file < 0 || ::fchmod(g_file, 0644) != 0) fail("cannot create the policy file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 70000) return -1;
    write_file(data, size);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string &dir = g_dir;
    const std::string &link = g_link;
    const std::string *path = &g_path;
    char damage = text.size() >= 3 && text.substr(0, 2) == "#%" ? text[2] : '\0';
    if (damage == 'w') {
        if (::fchmod(g_file, 0666) != 0) fail("cannot open the policy file to others");
    } else if (damage == 'd') {
        ::chmod(dir.c_str(), 0777);
    } else if (damage == 'l') {
        ::unlink(link.c_str());
        if (::symlink(g_path.c_str(), link.c_str()) != 0) fail("cannot make the link");
        path = &link;
    } else {
        damage = '\0';
    }
    pwd_policy::tool::PolicyFile policy;
    std::string error;
    const bool read = pwd_policy::tool::read_policy_file(*path, policy, error);
    if (damage == 'd') ::chmod(dir.c_str(), 0755);
    if (damage == 'w' && ::fchmod(g_file, 0644) != 0)
        fail("cannot close the policy file to others");
    if (damage != '\0') {
        const std::string &named = damage == 'd' ? dir : *path;
        if (read || error.rfind("refusing the policy file: ", 0) != 0 ||
            error.find(named) == std::string::npos)
            fail("an untrusted policy file was not refused, or not by its name");
        return 0;
    }
    if (size > 64 * 1024) {
        if (read || error != g_path + " holds " + std::to_string(size) +
                                 " bytes: too large for a policy file")
            fail("a policy file over 64 KiB was not refused by its size");
        return 0;
    }
    const Expected expected = model_read(text);
    if (read != expected.ok) {
        if (read) fail("a bad policy file was read");
        std::fprintf(stderr, "refused: %s\n", error.c_str());
        fail("a good policy file was refused");
    }
    if (!read) {
        if (error != expected.error) {
            std::fprintf(stderr, "got:      %s\nexpected: %s\n", error.c_str(),
                         expected.error.c_str());
            fail("the refusal's words");
        }
        return 0;
    }
    if (policy.settings.size() != expected.settings.size()) fail("the number of settings");
    for (size_t i = 0; i < policy.settings.size(); ++i) {
        if (policy.settings[i].setting == nullptr ||
            expected.settings[i].first != policy.settings[i].setting->name ||
            expected.settings[i].second != policy.settings[i].value)
            fail("a setting's name or value");
    }
    if (policy.blocklist != expected.blocklist) fail("blocklist");
    if (policy.module_lines != expected.module_lines) fail("the module's lines");
    if (policy.iterations.has_value() != expected.iterations_given ||
        (expected.iterations_given && *policy.iterations != expected.iterations))
        fail("iterations");
    return 0;
}
