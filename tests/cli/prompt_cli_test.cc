// SPDX-License-Identifier: Apache-2.0
// The prompt path: standard input is a terminal, the password is asked for
// with echo off.
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

// The tool on a pseudo-terminal: the test answers each prompt as it appears.
class Terminal {
  public:
    // in_child runs in the new process before the tool starts.
    explicit Terminal(const std::vector<std::string> &args,
                      const std::function<void()> &in_child = {}) {
        std::vector<char *> argv = tool_argv(args);
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (in_child) in_child();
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
        const int status = finish_status();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The same, with the whole wait status.
    int finish_status() {
        while (read_some()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status;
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
        EXPECT_EQ(tty.finish(), 1);  // a refusal, not a usage error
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
        // Echo is not checked before the prompt: the tool may already have
        // turned it off by the time this process looks.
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

TEST_F(PromptCliTest, AStoredTextIsAskedForWithEchoOffToo) {
    const Outcome encoded = run({"encode", "aes"}, "Correct7Horse\n");
    ASSERT_EQ(encoded.exit_code, 0);
    const std::string stored = encoded.out.substr(0, encoded.out.size() - 1);
    for (const char *password : {"Correct7Horse", "Correct7Horsf"}) {
        Terminal tty({"verify"});
        ASSERT_TRUE(tty.wait_for("Stored text: ")) << tty.seen();
        EXPECT_FALSE(tty.echo_on());
        tty.type(stored + "\n");
        ASSERT_TRUE(tty.wait_for("Password: ")) << tty.seen();
        tty.type(std::string(password) + "\n");
        const bool good = std::string(password) == "Correct7Horse";
        EXPECT_EQ(tty.finish(), good ? 0 : 1) << tty.seen();
        EXPECT_NE(tty.seen().find(good ? "\nmatch" : "\nmismatch"), std::string::npos)
            << tty.seen();
        EXPECT_EQ(tty.seen().find(stored), std::string::npos) << "the stored text was echoed";
    }
    Terminal tty({"decode"});
    ASSERT_TRUE(tty.wait_for("Stored text: ")) << tty.seen();
    tty.type(stored + "\n");
    EXPECT_EQ(tty.finish(), 0) << tty.seen();
    EXPECT_NE(tty.seen().find("Correct7Horse"), std::string::npos) << tty.seen();
    EXPECT_EQ(tty.seen().find(stored), std::string::npos) << "the stored text was echoed";
}

// The core file size limit of a running process, soft and hard, as
// /proc/PID/limits shows it.
std::string core_limit_of(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max core file size", 0) != 0) continue;
        std::istringstream fields(line.substr(sizeof "Max core file size" - 1));
        std::string soft, hard;
        fields >> soft >> hard;
        return soft + " " + hard;
    }
    return "";
}

bool has_core_file(const std::string &dir) {
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("core", 0) == 0) return true;
    return false;
}

// A helper program in the given state: started, seen running it, then given
// to check, and ended. The wait status.
int control_process(const std::function<void()> &in_child,
                    const std::function<void(pid_t)> &check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        in_child();
        ::execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // Until it is sleep, not this test's copy.
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "sleep") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    check(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Ctrl-\ at the retype prompt, where the tool holds the first password: it
// ends without a core, whatever core limit it started with.
TEST_F(PromptCliTest, QuittingAtTheRetypePromptLeavesNoCore) {
    const std::string dir = tmpdir() + "/cores";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const auto cores_here = [dir] {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_CORE, &limit) != 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    };
    const int control = control_process(cores_here, [](pid_t pid) { ::kill(pid, SIGQUIT); });
    if (!WIFSIGNALED(control) || !WCOREDUMP(control) || !has_core_file(dir))
        GTEST_SKIP() << "this system writes no core file for a quit process here";
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));

    Terminal tty({"encode", "sha256"}, cores_here);
    ASSERT_TRUE(tty.wait_for("New password: ")) << tty.seen();
    tty.type("Correct7Horse\n");
    ASSERT_TRUE(tty.wait_for("Retype new password: ")) << tty.seen();
    EXPECT_EQ(core_limit_of(tty.pid()), "0 0");
    tty.type("\x1c");  // Ctrl-\: the terminal sends SIGQUIT
    const int status = tty.finish_status();
    ASSERT_TRUE(WIFSIGNALED(status)) << tty.seen();
    EXPECT_EQ(WTERMSIG(status), SIGQUIT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_FALSE(has_core_file(dir));
    EXPECT_TRUE(tty.echo_on());
}

// Not dumpable: the core size limit does not cover a core handed to a
// program, and others cannot read its memory. The kernel shows it as files
// under /proc/PID that belong to root.
TEST_F(PromptCliTest, TheToolIsNotDumpableWhileItHoldsAPassword) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    constexpr uid_t kNobody = 65534;
    const auto as_nobody = [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
    };
    const auto owner = [](pid_t pid) {
        struct stat info {};
        const std::string status = "/proc/" + std::to_string(pid) + "/status";
        return ::stat(status.c_str(), &info) == 0 ? info.st_uid : uid_t(-1);
    };
    // A dumpable process of that user owns its /proc entries.
    uid_t control_owner = 0;
    control_process(as_nobody, [&](pid_t pid) {
        control_owner = owner(pid);
        ::kill(pid, SIGKILL);
    });
    ASSERT_EQ(control_owner, kNobody);

    Terminal tty({"check"}, as_nobody);
    ASSERT_TRUE(tty.wait_for("Password: ")) << tty.seen();
    EXPECT_EQ(owner(tty.pid()), 0u);
    tty.type("Correct7Horse\n");
    EXPECT_EQ(tty.finish(), 0) << tty.seen();
}

}  // namespace
}  // namespace pwd_policy_cli_test
