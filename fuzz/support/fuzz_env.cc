// SPDX-License-Identifier: Apache-2.0
#include "fuzz_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "pwd_policy.h"

namespace pwd_policy_fuzz {
namespace {

std::string &tmpdir() {
    static std::string dir;
    return dir;
}

size_t debug_lines = 0;
size_t user_access_lines = 0;
std::string last_user_access;

struct Range {
    const char *begin;
    size_t size;
};
// Copies of the secrets (a library-side copy shows up by content) and the
// ranges of the caller's own buffers (a pointer into one shows up by place).
std::vector<std::string> secrets;
std::vector<Range> secret_ranges;
std::vector<std::string> public_texts;

// The shortest secret looked for by content: a shorter one turns up in
// ordinary words.
constexpr size_t kShortestSecret = 4;

bool holds_secret(const char *argument) {
    if (argument == nullptr) return false;
    for (const Range &range : secret_ranges) {
        if (argument >= range.begin && argument < range.begin + range.size) return true;
    }
    const std::string_view text(argument);
    // The mask and the absent-text marker stand in for secrets.
    if (text == "*****" || text == "null") return false;
    for (const std::string &pub : public_texts) {
        if (text == pub) return false;
    }
    for (const std::string &secret : secrets) {
        if (secret.size() >= kShortestSecret && text.find(secret) != std::string_view::npos)
            return true;
    }
    return false;
}

// Walks the conversions of fmt and checks every %s argument. The library's
// formats use %s, %d, %c, %u, %x and %%, with flags, a width and l/z.
void check_arguments(const char *fmt, va_list args) {
    for (const char *at = fmt; *at != '\0'; ++at) {
        if (*at != '%') continue;
        ++at;
        while (*at != '\0' && std::strchr("-+ #0123456789.", *at) != nullptr) ++at;
        int longs = 0;
        bool size = false;
        while (*at == 'l' || *at == 'z' || *at == 'h') {
            if (*at == 'l') ++longs;
            if (*at == 'z') size = true;
            ++at;
        }
        switch (*at) {
            case '%':
                break;
            case 's':
                if (holds_secret(va_arg(args, const char *)))
                    fail("a log line carries a password, salt or stored text");
                break;
            case 'p':
                (void)va_arg(args, void *);
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'c':
                if (size) {
                    (void)va_arg(args, size_t);
                } else if (longs == 1) {
                    (void)va_arg(args, long);
                } else if (longs >= 2) {
                    (void)va_arg(args, long long);
                } else {
                    (void)va_arg(args, int);
                }
                break;
            default:
                fail("log format with an unexpected conversion");
        }
        if (*at == '\0') return;
    }
}

}  // namespace

void fail(const char *what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

namespace {

// The settings directory's parent: a tmpfs where there is one, as every
// getter opens and reads its file on every call (PWD_FUZZ_SETTINGS_PARENT
// names another; TMPDIR or /tmp without either).
std::string settings_parent() {
    const char *chosen = std::getenv("PWD_FUZZ_SETTINGS_PARENT");
    if (chosen != nullptr && *chosen != '\0') return chosen;
    if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    const char *outer = std::getenv("TMPDIR");
    return outer != nullptr && *outer ? outer : "/tmp";
}

// libFuzzer ends a run with _Exit, past every atexit handler: each run's
// directory carries its pid, and a run removes those of runs that have ended.
int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    (void)::remove(path);
    return 0;
}
void remove_ended_runs(const std::string &parent) {
    DIR *dir = ::opendir(parent.c_str());
    if (dir == nullptr) return;
    constexpr std::string_view kPrefix = "pwdp-fuzz-";
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, kPrefix.size()) != kPrefix) continue;
        const long pid = std::strtol(entry->d_name + kPrefix.size(), nullptr, 10);
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            (void)::nftw((parent + "/" + std::string(name)).c_str(), remove_entry, 8,
                         FTW_DEPTH | FTW_PHYS);
    }
    ::closedir(dir);
}

}  // namespace

void init_env() {
    const std::string parent = settings_parent();
    remove_ended_runs(parent);
    std::string pattern = parent + "/pwdp-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create the settings directory");
    tmpdir() = pattern;
    const std::string libpub = pattern + "/libpub";
    if (::mkdir(libpub.c_str(), 0755) != 0 || ::mkdir((libpub + "/pwd_policy").c_str(), 0755) != 0)
        fail("cannot create the settings directory");
    ::setenv("TMPDIR", pattern.c_str(), 1);
    set_diagnostics(true);
}

namespace {
// Every setting written through set_setting or set_diagnostics: the value the
// input gave it and whether its env file holds that value. A name not here
// is read from its file in either mode.
struct NotedSetting {
    std::string name;
    int raw;
    bool in_file;
};
std::vector<NotedSetting> &noted_settings() {
    static std::vector<NotedSetting> settings;
    return settings;
}
bool from_memory = false;

// The names share their directory and most of their file names' start: they
// are compared from the end, where they differ, by a plain loop (strcmp goes
// through the sanitizer's and the fuzzer's hooks, on every getter's read).
bool same_name(const std::string &noted_name, const char *name, size_t size) {
    if (noted_name.size() != size) return false;
    for (size_t i = size; i-- > 0;)
        if (noted_name[i] != name[i]) return false;
    return true;
}

NotedSetting *noted(const char *name) {
    const size_t size = std::strlen(name);
    for (NotedSetting &setting : noted_settings()) {
        if (same_name(setting.name, name, size)) return &setting;
    }
    return nullptr;
}

void write_noted(NotedSetting &setting) {
    pwd_policy_set_env_info(setting.name.c_str(), setting.raw);
    setting.in_file = true;
}
}  // namespace

void set_setting(const char *name, int value) {
    NotedSetting *setting = noted(name);
    if (setting == nullptr) {
        noted_settings().push_back({name, value, false});
        setting = &noted_settings().back();
    } else if (setting->raw != value) {
        setting->raw = value;
        setting->in_file = false;
    }
    if (!from_memory && !setting->in_file) write_noted(*setting);
}

void read_settings_from(SettingsFrom source) {
    from_memory = source == SettingsFrom::kMemory;
    if (from_memory) return;
    for (NotedSetting &setting : noted_settings()) {
        if (!setting.in_file) write_noted(setting);
    }
}

void choose_settings_source(const uint8_t *data, size_t size) {
    unsigned byte_sum = 0;
    for (size_t i = 0; i < size; ++i) byte_sum += data[i];
    read_settings_from(byte_sum % 64 == 0 ? SettingsFrom::kFiles : SettingsFrom::kMemory);
}

bool setting_in_memory(const char *name, int &raw) {
    if (!from_memory) return false;
    const NotedSetting *setting = noted(name);
    if (setting == nullptr) return false;
    raw = setting->raw;
    return true;
}

void set_diagnostics(bool on) {
    const NotedSetting *before = noted(PWD_POLICY_ENV_DEBUG_API);
    if (before != nullptr && before->raw == (on ? 1 : 0)) return;
    set_setting(PWD_POLICY_ENV_DEBUG_API, on ? 1 : 0);
    if (pwd_policy_get_api_debug_flag() != (on ? 1 : 0)) fail("debug switch not readable");
}

void forget_diagnostics() {
    // Written some other way: the file is the truth again.
    auto &settings = noted_settings();
    if (const NotedSetting *debug = noted(PWD_POLICY_ENV_DEBUG_API))
        settings.erase(settings.begin() + (debug - settings.data()));
}

void noted_diagnostics(int raw) {
    if (NotedSetting *debug = noted(PWD_POLICY_ENV_DEBUG_API)) {
        debug->raw = raw;
        debug->in_file = true;
    } else {
        noted_settings().push_back({PWD_POLICY_ENV_DEBUG_API, raw, true});
    }
}

std::string env_path(const char *name) {
    return tmpdir() + name;
}

void write_env_file(const char *name, const uint8_t *data, size_t size) {
    if (from_memory) fail("an env file written by hand while the settings come from memory");
    const int fd = ::open(env_path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write an env file");
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) fail("short write");
    ::close(fd);
}

size_t debug_line_count() {
    return debug_lines;
}
size_t user_access_line_count() {
    return user_access_lines;
}
const std::string &last_user_access_line() {
    return last_user_access;
}

SecretScope::~SecretScope() {
    secrets.clear();
    secret_ranges.clear();
    public_texts.clear();
}
void SecretScope::secret(const std::string &text) {
    secret(text.c_str(), text.size() + 1);
}
void SecretScope::secret(const char *text, size_t size) {
    if (text == nullptr) return;
    secret_ranges.push_back({text, size});
    secrets.emplace_back(text, strnlen(text, size));
}
void SecretScope::public_text(const std::string &text) {
    public_texts.push_back(text);
}

}  // namespace pwd_policy_fuzz

// Formats every line, so that a bad argument (an unterminated text, a wrong
// type) shows up under the sanitizers, checks the fixed fields of the call and
// looks for the input's secrets in every text argument.
extern "C" int printk_syslog_ext(int level, const char *module, const char *category, int kind,
                                 const char *fmt, ...) {
    using pwd_policy_fuzz::fail;
    if (module == nullptr || category == nullptr || fmt == nullptr) fail("log call with NULL");
    if (level == 7) {
        if (std::strcmp(module, "UNKNOW_MODULE") != 0 || std::strcmp(category, "DEBUG") != 0 ||
            kind != 2)
            fail("diagnostic with wrong fields");
        ++pwd_policy_fuzz::debug_lines;
    } else if (level == 3) {
        if (std::strcmp(module, "PWD_POLICY") != 0 || std::strcmp(category, "USER_ACCESS") != 0 ||
            kind != 1)
            fail("user-access line with wrong fields");
        ++pwd_policy_fuzz::user_access_lines;
    } else {
        fail("log call with an unknown level");
    }
    va_list args;
    va_start(args, fmt);
    va_list scan;
    va_copy(scan, args);
    pwd_policy_fuzz::check_arguments(fmt, scan);
    va_end(scan);
    char line[2048];
    const int length = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (length <= 0) fail("empty log line");
    if (static_cast<size_t>(length) < sizeof line && line[length - 1] != '\n')
        fail("log line without line end");
    if (level == 3) pwd_policy_fuzz::last_user_access.assign(line);
    return 0;
}
