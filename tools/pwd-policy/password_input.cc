#include "password_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace pwd_policy_tool {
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
// stdio buffer keeps a copy of the password.
LineResult read_line(int fd, PasswordBuffer &password) {
    password.clear();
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
        if (outcome != LineResult::kOk) continue;  // drain the rest of a bad line
        if (byte == '\0') {
            outcome = LineResult::kNul;
        } else if (length == kMaxPasswordLength) {
            outcome = LineResult::kTooLong;
        } else {
            password.data()[length++] = byte;
        }
        byte = 0;
    }
    if (outcome == LineResult::kOk && length > 0 && password.data()[length - 1] == '\r') --length;
    password.data()[length] = '\0';
    password.set_length(length);
    if (outcome != LineResult::kOk) password.clear();
    return outcome;
}

bool explain(LineResult result, std::string &error) {
    switch (result) {
        case LineResult::kOk:
            return true;
        case LineResult::kEnd:
            error = "no password on standard input";
            break;
        case LineResult::kNul:
            error = "the password holds a NUL byte";
            break;
        case LineResult::kTooLong:
            error = "the password is longer than 255 bytes";
            break;
        case LineResult::kError:
            error = std::string("cannot read the password: ") + std::strerror(errno);
            break;
    }
    return false;
}

// The prompt goes to the terminal itself, so that it shows even when the
// tool's output is redirected.
class PromptOutput {
  public:
    PromptOutput() : fd_(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC)) {}
    ~PromptOutput() {
        if (fd_ >= 0) ::close(fd_);
    }
    PromptOutput(const PromptOutput &) = delete;
    PromptOutput &operator=(const PromptOutput &) = delete;
    void write(const char *text) const {
        const int fd = fd_ >= 0 ? fd_ : STDERR_FILENO;
        const size_t length = std::strlen(text);
        size_t done = 0;
        while (done < length) {
            const ssize_t wrote = ::write(fd, text + done, length - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return;
            done += static_cast<size_t>(wrote);
        }
    }

  private:
    int fd_;
};

bool prompt_for(const PromptOutput &out, const char *prompt, PasswordBuffer &password,
                std::string &error) {
    out.write(prompt);
    const LineResult result = read_line(STDIN_FILENO, password);
    out.write("\n");  // echo is off, so the user's line end did not show
    return explain(result, error);
}

}  // namespace

bool read_password(PasswordKind kind, PasswordBuffer &password, std::string &error) {
    if (!::isatty(STDIN_FILENO)) return explain(read_line(STDIN_FILENO, password), error);

    const PromptOutput out;
    const EchoOff echo_off;
    if (!echo_off.echo_is_off()) {
        error = std::string("cannot turn echo off on the terminal (") + std::strerror(errno) +
                "); pipe the password on standard input instead";
        return false;
    }
    if (kind == PasswordKind::kCurrent) return prompt_for(out, "Password: ", password, error);

    if (!prompt_for(out, "New password: ", password, error)) return false;
    PasswordBuffer again;
    if (!prompt_for(out, "Retype new password: ", again, error)) {
        password.clear();
        return false;
    }
    if (again.length() != password.length() ||
        CRYPTO_memcmp(again.c_str(), password.c_str(), password.length()) != 0) {
        password.clear();
        error = "the two passwords differ; run the command again";
        return false;
    }
    return true;
}

}  // namespace pwd_policy_tool
