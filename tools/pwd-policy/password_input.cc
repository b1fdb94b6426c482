// SPDX-License-Identifier: Apache-2.0
#include "password_input.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "ct_equal.h"
#include "tool.h"
#include "unique_fd.h"

namespace pwd_policy::tool {
namespace {

// The terminal's settings while echo is off, so that a signal that ends the
// process first gives the terminal its echo back.
struct termios g_saved_terminal;
volatile sig_atomic_t g_echo_off = 0;
constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_and_reraise(int signal_number) {
    if (g_echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Echo off for as long as it lives; the previous settings and signal
// dispositions come back on every path.
class EchoOff {
  public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kRestoringSignals); ++i)
            sigaction(kRestoringSignals[i], &action, &previous_[i]);
        struct termios quiet = g_saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        quiet.c_lflag |= ICANON;
        // TCSAFLUSH drops what was typed before the prompt appeared.
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) g_echo_off = 1;
        active_ = true;
    }
    // False when the terminal would not turn echo off: no password is read
    // then, since it would show as it is typed.
    bool echo_is_off() const { return g_echo_off != 0; }

    ~EchoOff() {
        if (!active_) return;
        if (g_echo_off) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
        g_echo_off = 0;
        for (size_t i = 0; i < std::size(kRestoringSignals); ++i)
            sigaction(kRestoringSignals[i], &previous_[i], nullptr);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

  private:
    bool active_ = false;
    struct sigaction previous_[std::size(kRestoringSignals)] = {};
};

enum class LineResult { kOk, kEnd, kNul, kTooLong, kError };

// One byte at a time, so that nothing past the line end is consumed and no
// stdio buffer keeps a copy of the line. A NUL byte or a byte past max_length
// ends the reading at once: the rest of the stream is never read (a terminal
// drops its unread input when echo comes back on).
template <size_t N>
LineResult read_line(int fd, WipedBuffer<N> &line, size_t max_length) {
    static_assert(N > 0);
    if (max_length > N - 1) max_length = N - 1;
    line.clear();
    size_t length = 0;
    bool any = false;
    LineResult outcome = LineResult::kOk;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            outcome = LineResult::kError;
            break;
        }
        if (got == 0) {
            if (!any) outcome = LineResult::kEnd;
            break;
        }
        any = true;
        if (byte == '\n') break;
        if (byte == '\0') {
            outcome = LineResult::kNul;
        } else if (length == max_length) {
            outcome = LineResult::kTooLong;
        } else {
            line.data()[length++] = byte;
        }
        byte = 0;
        if (outcome != LineResult::kOk) break;
    }
    if (outcome == LineResult::kOk && length > 0 && line.data()[length - 1] == '\r') --length;
    line.data()[length] = '\0';
    if (outcome != LineResult::kOk) line.clear();
    return outcome;
}

// what: "password" or "stored text"; source: where it was read from.
bool explain(LineResult result, const char *what, const std::string &source, size_t max_length,
             std::string &error) {
    switch (result) {
        case LineResult::kOk:
            return true;
        case LineResult::kEnd:
            error = std::string("no ") + what + " on " + source;
            break;
        case LineResult::kNul:
            error = std::string("the ") + what + " holds a NUL byte; nothing after it was read";
            break;
        case LineResult::kTooLong:
            error = std::string("the ") + what + " is longer than " + std::to_string(max_length) +
                    " bytes; nothing after that was read";
            break;
        case LineResult::kError:
            error = std::string("cannot read the ") + what + " from " + source + ": " +
                    std::strerror(errno);
            break;
    }
    return false;
}

bool explain_password(LineResult result, std::string &error) {
    return explain(result, "password", "standard input", kMaxPasswordLength, error);
}

// The prompt goes to the terminal itself, so that it shows even when the
// tool's output is redirected.
class PromptOutput {
  public:
    PromptOutput() : fd_(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC)) {}
    PromptOutput(const PromptOutput &) = delete;
    PromptOutput &operator=(const PromptOutput &) = delete;
    void write(const char *text) const {
        const int fd = fd_.valid() ? fd_.get() : STDERR_FILENO;
        (void)pwd_policy::detail::write_all(fd, text, std::strlen(text));
    }

  private:
    pwd_policy::detail::UniqueFd fd_;
};

template <size_t N>
LineResult prompt_for(const PromptOutput &out, const char *prompt, WipedBuffer<N> &line,
                      size_t max_length) {
    out.write(prompt);
    const LineResult result = read_line(STDIN_FILENO, line, max_length);
    out.write("\n");  // echo is off, so the user's line end did not show
    return result;
}

bool prompt_for_password(const PromptOutput &out, const char *prompt, PasswordBuffer &password,
                         std::string &error) {
    return explain_password(prompt_for(out, prompt, password, kMaxPasswordLength), error);
}

constexpr const char kNoEcho[] = "cannot turn echo off on the terminal (";

enum class ReadFault { kNone, kUnreadable, kMismatch };

ReadFault read_password_fault(PasswordKind kind, PasswordBuffer &password, std::string &error) {
    if (!::isatty(STDIN_FILENO))
        return explain_password(read_line(STDIN_FILENO, password, kMaxPasswordLength), error)
                   ? ReadFault::kNone
                   : ReadFault::kUnreadable;

    const PromptOutput out;
    const EchoOff echo_off;
    if (!echo_off.echo_is_off()) {
        error = std::string(kNoEcho) + std::strerror(errno) +
                "); pipe the password on standard input instead";
        return ReadFault::kUnreadable;
    }
    if (kind == PasswordKind::kCurrent)
        return prompt_for_password(out, "Password: ", password, error) ? ReadFault::kNone
                                                                       : ReadFault::kUnreadable;

    if (!prompt_for_password(out, "New password: ", password, error)) return ReadFault::kUnreadable;
    PasswordBuffer again;
    if (!prompt_for_password(out, "Retype new password: ", again, error)) {
        password.clear();
        return ReadFault::kUnreadable;
    }
    if (!pwd_policy::detail::ct_equal(again.c_str(), password.c_str())) {
        password.clear();
        error = "the two passwords differ; run the command again";
        return ReadFault::kMismatch;
    }
    return ReadFault::kNone;
}

using FileFd = pwd_policy::detail::UniqueFd;

}  // namespace

bool forbid_core_dumps() {
    // Not dumpable also stops a core handed to a program through
    // core_pattern, which the size limit does not cover.
    const struct rlimit none = {0, 0};
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ::setrlimit(RLIMIT_CORE, &none) == 0;
}

bool read_password(PasswordKind kind, PasswordBuffer &password, std::string &error) {
    return read_password_fault(kind, password, error) == ReadFault::kNone;
}

int read_password_for(std::string_view command, PasswordKind kind, PasswordBuffer &password) {
    if (!forbid_core_dumps())
        return fail(command, std::string("cannot turn core dumps off: ") + std::strerror(errno),
                    kExitUsage);
    std::string error;
    switch (read_password_fault(kind, password, error)) {
        case ReadFault::kNone:
            return kExitOk;
        case ReadFault::kMismatch:
            return fail(command, error, kExitRejected);
        case ReadFault::kUnreadable:
            break;
    }
    return fail(command, error, kExitUsage);
}

int read_stored_text(std::string_view command, const std::string *file, StoredBuffer &stored) {
    if (!forbid_core_dumps())
        return fail(command, std::string("cannot turn core dumps off: ") + std::strerror(errno),
                    kExitUsage);
    std::string error;
    if (file != nullptr) {
        const FileFd fd(::open(file->c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0)
            return fail(command, "cannot open " + *file + ": " + std::strerror(errno), kExitUsage);
        if (!explain(read_line(fd.get(), stored, kMaxStoredLength), "stored text", *file,
                     kMaxStoredLength, error))
            return fail(command, error, kExitUsage);
        return kExitOk;
    }
    LineResult result = LineResult::kOk;
    if (::isatty(STDIN_FILENO)) {
        // A reversible text decodes to the password: it does not show either.
        const PromptOutput out;
        const EchoOff echo_off;
        if (!echo_off.echo_is_off())
            return fail(command,
                        std::string(kNoEcho) + std::strerror(errno) +
                            "); give the stored text with --stored-file FILE instead",
                        kExitUsage);
        result = prompt_for(out, "Stored text: ", stored, kMaxStoredLength);
    } else {
        result = read_line(STDIN_FILENO, stored, kMaxStoredLength);
    }
    if (!explain(result, "stored text", "standard input", kMaxStoredLength, error))
        return fail(command, error, kExitUsage);
    return kExitOk;
}

}  // namespace pwd_policy::tool
