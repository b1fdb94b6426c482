// The prompt path: standard input is a terminal, the password is asked for
// with echo off.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

// The tool on a pseudo-terminal: the test answers each prompt as it appears.
class Terminal {
  public:
    explicit Terminal(const std::vector<std::string> &args) {
        std::vector<char *> argv = tool_argv(args);
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0) ::close(master_);
        if (pid_ > 0 && exit_code_ == -2) ::waitpid(pid_, nullptr, 0);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool started() const { return pid_ > 0; }

    // Reads until text has appeared (true) or the tool is done (false).
    bool wait_for(const std::string &text) {
        while (seen_.find(text, searched_) == std::string::npos) {
            if (!read_some()) return false;
        }
        searched_ = seen_.find(text, searched_) + text.size();
        return true;
    }
    void type(const std::string &line) {
        if (::write(master_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ADD_FAILURE() << "typing into the terminal";
    }
    // Everything until the tool ends, and its exit code.
    int finish() {
        while (read_some()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_code_;
    }
    const std::string &seen() const { return seen_; }
    pid_t pid() const { return pid_; }
    // The terminal's echo flag, read through the master side.
    bool echo_on() const {
        struct termios settings {};
        return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

  private:
    bool read_some() {
        pollfd fd = {master_, POLLIN, 0};
        if (::poll(&fd, 1, 20000) <= 0) return false;
        char buffer[512];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;  // EIO once the tool has closed its side
        seen_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    int exit_code_ = -2;
    std::string seen_;
    size_t searched_ = 0;
};

using PromptCliTest = CliTest;

TEST_F(PromptCliTest, NewPasswordsAreAskedTwiceWithEchoOff) {
    configure_policy();
    {
        Terminal tty({"passwd", "alice", "--store", store(), "--iterations", "2000"});
        ASSERT_TRUE(tty.started());
        ASSERT_TRUE(tty.wait_for("New password: ")) << tty.seen();
        tty.type("Correct7Horse\n");
        ASSERT_TRUE(tty.wait_for("Retype new password: ")) << tty.seen();
        tty.type("Correct7Horse\n");
        EXPECT_EQ(tty.finish(), 0) << tty.seen();
        EXPECT_NE(tty.seen().find("created user alice"), std::string::npos) << tty.seen();
        EXPECT_EQ(tty.seen().find("Correct7Horse"), std::string::npos) << "the password was echoed";
    }
    {
        Terminal tty({"passwd", "alice", "--store", store(), "--iterations", "2000"});
        ASSERT_TRUE(tty.wait_for("New password: "));
        tty.type("Second7Horse\n");
        ASSERT_TRUE(tty.wait_for("Retype new password: "));
        tty.type("Second7Horsf\n");
        EXPECT_EQ(tty.finish(), 2);
        EXPECT_NE(tty.seen().find("the two passwords differ"), std::string::npos) << tty.seen();
    }
    {
        Terminal tty({"login", "alice", "--store", store(), "--iterations", "2000"});
        ASSERT_TRUE(tty.wait_for("Password: "));
        tty.type("Correct7Horse\n");
        EXPECT_EQ(tty.finish(), 0);
        EXPECT_NE(tty.seen().find("login ok"), std::string::npos) << tty.seen();
        EXPECT_EQ(tty.seen().find("Correct7Horse"), std::string::npos) << "the password was echoed";
    }
}

TEST_F(PromptCliTest, EchoIsOffOnlyWhileThePromptWaits) {
    for (const bool interrupt : {false, true}) {
        Terminal tty({"check"});
        ASSERT_TRUE(tty.started());
        ASSERT_TRUE(tty.echo_on());
        ASSERT_TRUE(tty.wait_for("Password: "));
        EXPECT_FALSE(tty.echo_on()) << "echo during the prompt";
        if (interrupt) {
            ::kill(tty.pid(), SIGTERM);
        } else {
            tty.type("Correct7Horse\n");
        }
        EXPECT_EQ(tty.finish(), interrupt ? -1 : 0) << tty.seen();
        EXPECT_TRUE(tty.echo_on()) << (interrupt ? "after a signal" : "after the answer");
    }
}

}  // namespace
}  // namespace pwd_policy_cli_test
