// SPDX-License-Identifier: Apache-2.0
#include "tool_runner.h"

#include "file_bytes.h"

#include "tool_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pwd_policy_cli_test {

// Starts the tool as a child process and gives back its exit code and output. SetUp points TMPDIR
// at a fresh directory, and since children inherit the environment, all runs of one test share the
// settings there until TearDown removes them. run feeds the input, collects both outputs and
// waits; start leaves the child running, and its pid must be handed to finish. The argument vector
// holds pointers into the caller's strings, so those must outlive its use.
std::vector<char *> tool_argv(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    // The launcher is a list ended by a null pointer. Its words come before the tool's path, so
    // with a non-empty list argv[0] is the launcher; with an empty one it is the tool.
    for (const char *const *item = kToolLauncher; *item != nullptr; ++item)
        argv.push_back(const_cast<char *>(*item));
    argv.push_back(const_cast<char *>(PWD_POLICY_TOOL_PATH));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void CliTest::SetUp() {
    ::signal(SIGPIPE, SIG_IGN);
    const char *outer = std::getenv("TMPDIR");
    // An unset TMPDIR and an empty one are different states, and the flag lets TearDown restore
    // either. The value is copied because the setenv below may make the pointer from getenv
    // invalid.
    had_tmpdir_ = outer != nullptr;
    if (had_tmpdir_) saved_tmpdir_ = outer;
    // mkdtemp replaces the X characters in place, so the string must be writable; afterwards it
    // holds the real path.
    std::string pattern = "/tmp/pwdp-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmpdir_ = pattern;
    ::setenv("TMPDIR", tmpdir_.c_str(), 1);
}

void CliTest::TearDown() {
    if (had_tmpdir_) {
        ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    // A test may have taken permissions away from the directory; remove_all needs them back to
    // list and empty it. Errors are ignored, so cleaning up does not fail a test.
    std::filesystem::permissions(tmpdir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(tmpdir_, ignored);
}

namespace {

// Holds the parent's ends of the three pipes. -1 stands for no process or for a descriptor that is
// not open.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

// discard_output sends the tool's output to the null device.
Child spawn(const std::vector<std::string> &args, bool discard_output = false) {
    // With O_CLOEXEC a tool does not inherit the parent's ends. Otherwise one started later could
    // hold another's input open and keep it from seeing the end of its input.
    int in[2], out[2], err[2];
    Child child;
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return child;
    // Built before the fork, so that the child does not allocate memory between fork and exec.
    std::vector<char *> argv = tool_argv(args);
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(in[0], 0);
        const int null_fd = discard_output ? ::open("/dev/null", O_WRONLY) : -1;
        ::dup2(discard_output ? null_fd : out[1], 1);
        ::dup2(discard_output ? null_fd : err[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    child.in = in[1];
    child.out = out[0];
    child.err = err[0];
    return child;
}

int wait_for(pid_t pid) {
    int status = 0;
    // waitpid can be interrupted by a signal before the child ends; it is then called again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Outcome CliTest::run(const std::vector<std::string> &args, const std::string &input) const {
    Outcome outcome;
    Child child = spawn(args);
    if (child.pid < 0) return outcome;
    size_t written = 0;
    // Closing at once gives a tool without input an immediate end of file.
    if (input.empty()) {
        ::close(child.in);
        child.in = -1;
    }
    // Both outputs are read in one loop, so a tool that fills one pipe while the other stays empty
    // is not held up. The loop goes on until both have reached their end.
    while (child.out >= 0 || child.err >= 0) {
        // poll skips negative descriptors and sets their revents to 0, so closed pipes can keep
        // their places in the array.
        pollfd fds[3] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}, {child.in, POLLOUT, 0}};
        if (::poll(fds, 3, 30000) <= 0) break;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: after a hang-up, read returns 0 and the
            // descriptor is closed.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(fds[i].fd);
                (i == 0 ? child.out : child.err) = -1;
            } else {
                (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(got));
            }
        }
        if (child.in >= 0 && fds[2].revents != 0) {
            const ssize_t wrote = ::write(child.in, input.data() + written, input.size() - written);
            if (wrote > 0) written += static_cast<size_t>(wrote);
            // Closing after the last byte lets the tool see the end of its input. A failed write
            // ends the input too, for example when the tool has stopped reading; SIGPIPE is
            // ignored, so that is an error code and not the end of the test.
            if (wrote <= 0 || written == input.size()) {
                ::close(child.in);
                child.in = -1;
            }
        }
    }
    // The tool may close both outputs before it has taken all its input.
    if (child.in >= 0) ::close(child.in);
    outcome.exit_code = wait_for(child.pid);
    return outcome;
}

pid_t CliTest::start(const std::vector<std::string> &args, const std::string &input) const {
    Child child = spawn(args, true);
    if (child.pid < 0) return child.pid;
    // The input is one short line: it fits the pipe at once.
    if (::write(child.in, input.data(), input.size()) < 0) ADD_FAILURE() << "write to the tool";
    ::close(child.in);
    ::close(child.out);
    ::close(child.err);
    return child.pid;
}

int CliTest::finish(pid_t pid) {
    return wait_for(pid);
}

// An assertion that fails here returns from this function only, and the name in the message tells
// which setting was refused.
void CliTest::configure(const std::vector<std::pair<std::string, std::string>> &settings) const {
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    for (const auto &[name, value] : settings)
        ASSERT_EQ(run({"settings", "set", name, value}).exit_code, 0) << name;
}

void CliTest::configure_policy() const {
    configure({{"min-size", "10"},
               {"strong", "1"},
               {"no-repeat", "3"},
               {"life-cycle", "90"},
               {"prompt", "7"}});
}

std::string CliTest::read_file(const std::string &path) {
    return pwd_policy_test::file_bytes(path);
}

void CliTest::write_file(const std::string &path, const std::string &bytes) {
    // Truncating lets a test write a new version of a policy file over the old one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

}  // namespace pwd_policy_cli_test
