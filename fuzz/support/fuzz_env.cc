#include "fuzz_env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pwd_policy.h"

namespace pwd_policy_fuzz {
namespace {

std::string &tmpdir() {
    static std::string dir;
    return dir;
}

size_t debug_lines = 0;
size_t user_access_lines = 0;

}  // namespace

void fail(const char *what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

void init_env() {
    const char *outer = std::getenv("TMPDIR");
    std::string pattern =
        std::string(outer != nullptr && *outer ? outer : "/tmp") + "/pwdp-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create the settings directory");
    tmpdir() = pattern;
    const std::string libpub = pattern + "/libpub";
    if (::mkdir(libpub.c_str(), 0755) != 0 || ::mkdir((libpub + "/pwd_policy").c_str(), 0755) != 0)
        fail("cannot create the settings directory");
    ::setenv("TMPDIR", pattern.c_str(), 1);
    pwd_policy_set_env_info(PWD_POLICY_ENV_DEBUG_API, 1);
    if (pwd_policy_get_api_debug_flag() != 1) fail("debug switch not readable");
}

std::string env_path(const char *name) {
    return tmpdir() + name;
}

void write_env_file(const char *name, const uint8_t *data, size_t size) {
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

}  // namespace pwd_policy_fuzz

// Formats every line, so that a bad argument (an unterminated text, a wrong
// type) shows up under the sanitizers, and checks the fixed fields of the call.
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
    char line[2048];
    va_list args;
    va_start(args, fmt);
    const int length = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (length <= 0) fail("empty log line");
    if (static_cast<size_t>(length) < sizeof line && line[length - 1] != '\n')
        fail("log line without line end");
    return 0;
}
