// SPDX-License-Identifier: Apache-2.0
// The tool's password reader (read_password, and read_stored_text from a
// file) against a model of its rules: one line, its '\n' and a '\r' before it
// removed; an empty line is an empty password; end of input before any byte,
// a NUL byte and a line over the limit (255 bytes for a password, 512 for a
// stored text) are refused with their sentences; and reading stops at the
// line's end or at the fault, so that exactly the bytes up to it are consumed
// (the offset of standard input says how many). The input is what standard
// input holds; its first byte chooses the call.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_env.h"
#include "password_input.h"
#include "stderr_capture.h"
#include "tool.h"

using namespace pwd_policy_fuzz;
namespace tool = pwd_policy::tool;

namespace {

struct Expected {
    bool ok = false;
    std::string line;
    std::string fault;  // "end", "nul", "long"
    size_t consumed = 0;
};

Expected model_line(std::string_view input, size_t limit) {
    Expected e;
    if (input.empty()) {
        e.fault = "end";
        return e;
    }
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '\n') {
            e.consumed = i + 1;
            e.ok = true;
            break;
        }
        if (c == '\0') {
            e.consumed = i + 1;
            e.fault = "nul";
            return e;
        }
        if (e.line.size() == limit) {
            e.consumed = i + 1;
            e.fault = "long";
            return e;
        }
        e.line += c;
    }
    if (!e.ok) {  // the input ended within the line
        e.ok = true;
        e.consumed = input.size();
    }
    if (!e.line.empty() && e.line.back() == '\r') e.line.pop_back();
    return e;
}

std::string model_error(const Expected &e, const char *what, const std::string &source,
                        size_t limit) {
    if (e.fault == "end") return std::string("no ") + what + " on " + source;
    if (e.fault == "nul")
        return std::string("the ") + what + " holds a NUL byte; nothing after it was read";
    return std::string("the ") + what + " is longer than " + std::to_string(limit) +
           " bytes; nothing after that was read";
}

// Standard input of every input: one memory file, made once, that holds
// exactly the input's bytes and is read from its start (a memory file of its
// own for each input cost a file's creation and removal in the kernel).
int g_input_file = -1;
int g_saved_stdin = -1;

void fill_input_file(const uint8_t *data, size_t size) {
    if ((size > 0 && ::pwrite(g_input_file, data, size, 0) != static_cast<ssize_t>(size)) ||
        ::ftruncate(g_input_file, static_cast<off_t>(size)) != 0 ||
        ::lseek(g_input_file, 0, SEEK_SET) != 0)
        fail("cannot fill the input file");
}

std::string g_stored_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    g_stored_path = pwd_policy_fuzz::env_path("") + "/stored-text";
    g_input_file = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    g_saved_stdin = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (g_input_file < 0 || g_saved_stdin < 0) fail("cannot make the input file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 2048) return -1;
    const uint8_t selector = data[0];
    ++data;
    --size;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    SecretScope secrets;
    secrets.secret(std::string(input));

    // read_stored_text turns core dumps off for the process: only where that
    // leaves /proc/self readable (root) does this target take that path.
    if ((selector & 1) != 0 && ::geteuid() == 0) {
        const int fd =
            ::open(g_stored_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)))
            fail("cannot write the stored text file");
        ::close(fd);
        tool::StoredBuffer stored;
        std::string written;
        int code = 0;
        {
            StderrCapture capture;
            code = tool::read_stored_text("cmd", &g_stored_path, stored);
            written = capture.text();
        }
        const Expected e = model_line(input, tool::kMaxStoredLength);
        if ((code == tool::kExitOk) != e.ok) fail("stored text read or refused wrongly");
        if (e.ok) {
            if (std::string_view(stored.c_str()) != e.line || !written.empty())
                fail("the stored text");
        } else {
            if (code != tool::kExitUsage ||
                written !=
                    "pwd-policy cmd: " +
                        model_error(e, "stored text", g_stored_path, tool::kMaxStoredLength) + "\n")
                fail("the stored text's refusal");
            if (stored.c_str()[0] != '\0') fail("a refused stored text was kept");
        }
        return 0;
    }

    fill_input_file(data, size);
    if (::dup2(g_input_file, STDIN_FILENO) < 0) fail("cannot replace standard input");
    tool::PasswordBuffer password;
    std::string error;
    const bool read = tool::read_password(
        (selector & 2) != 0 ? tool::PasswordKind::kNew : tool::PasswordKind::kCurrent, password,
        error);
    const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (::dup2(g_saved_stdin, STDIN_FILENO) < 0) fail("cannot restore standard input");

    const Expected e = model_line(input, tool::kMaxPasswordLength);
    if (read != e.ok) fail(read ? "a bad password line was read" : "a good line was refused");
    if (offset < 0 || static_cast<size_t>(offset) != e.consumed)
        fail("bytes past the line or the fault were consumed");
    if (read) {
        if (std::string_view(password.c_str()) != e.line) fail("the password read");
    } else {
        if (error != model_error(e, "password", "standard input", tool::kMaxPasswordLength))
            fail("the refusal's words");
        if (password.c_str()[0] != '\0') fail("a refused password was kept");
    }
    return 0;
}
