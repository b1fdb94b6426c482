// SPDX-License-Identifier: Apache-2.0
// The tool's conventions: which stream carries what, the exit code of each
// kind of refusal, where a stored text comes from, and how reading ends at
// the first bad byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

using ConventionsCliTest = CliTest;

// Satisfies the configured policy, so where it is refused below the cause is something else, such
// as the password history.
constexpr char kGood[] = "Correct7Horse";

// "" stands for no output at all; anything else for how it starts.
void expect_starts(const std::string &text, const std::string &start, const std::string &row) {
    // Needs its own branch, because a prefix search for an empty string succeeds on any text and
    // would let unexpected output pass.
    if (start.empty()) {
        EXPECT_EQ(text, "") << row;
    } else {
        EXPECT_EQ(text.rfind(start, 0), 0u) << row << ": " << text;
    }
}

// The rows share one store and depend on their order. Alice starts with kGood, so setting it again
// is a repeat of the current password; after the change to 'Second7Horse' it is an earlier one,
// and the refusal differs. The login rows then expect the second password. Moving a passwd row
// changes what later rows should see.
TEST_F(ConventionsCliTest, ResultsGoToStandardOutputEverythingElseToStandardError) {
    configure_policy();
    ASSERT_EQ(run({"passwd", "alice", "--store", store()}, std::string(kGood) + "\n").exit_code, 0);
    const std::string sha256 = run({"encode", "sha256"}, std::string(kGood) + "\n").out;
    // 56 characters and the line end. The size is checked first because substr then cuts off the
    // newline to give the bare operand.
    ASSERT_EQ(sha256.size(), 57u);
    const std::string stored = sha256.substr(0, 56);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exit_code;
        std::string out_starts, err_starts;
    } const cases[] = {
        {{}, "", 2, "", "Usage: pwd-policy COMMAND"},
        {{"settings"}, "", 2, "", "Usage: pwd-policy settings"},
        {{"frobnicate"}, "", 2, "", "pwd-policy: unknown command 'frobnicate'"},
        {{"--help"}, "", 0, "Usage: pwd-policy COMMAND", ""},
        {{"-V"}, "", 0, "pwd-policy " PWD_POLICY_VERSION "\n", ""},
        {{"--version"}, "", 0, "pwd-policy " PWD_POLICY_VERSION "\n", ""},
        {{"check"}, "Short7a\n", 1, "", "Error: The password must contain at least 10"},
        {{"check"}, std::string(kGood) + "\n", 0, "", ""},
        {{"passwd", "alice", "--store", store()},
         std::string(kGood) + "\n",
         1,
         "",
         "Error: The password is the same as the current password."},
        {{"passwd", "alice", "--store", store()}, "Second7Horse\n", 0, "changed alice", ""},
        {{"passwd", "alice", "--store", store()},
         std::string(kGood) + "\n",
         1,
         "",
         "Error: The password has been used before."},
        {{"login", "alice", "--store", store()}, "Wrong7Horse\n", 1, "", "login failed\n"},
        {{"login", "alice", "--store", store()}, "Second7Horse\n", 0, "login ok\n", ""},
        {{"verify", stored}, std::string(kGood) + "\n", 0, "match\n", ""},
        {{"verify", stored}, "Wrong7Horse\n", 1, "mismatch\n", ""},
        {{"decode", stored}, "", 2, "", "pwd-policy decode: a one-way form cannot be decoded"},
        {{"check"}, "", 2, "", "pwd-policy check: no password on standard input"},
    };
    for (const Case &c : cases) {
        const std::string row = "row " + std::to_string(&c - cases);
        const Outcome outcome = run(c.args, c.input);
        EXPECT_EQ(outcome.exit_code, c.exit_code) << row << ": " << outcome.err;
        expect_starts(outcome.out, c.out_starts, row + " stdout");
        expect_starts(outcome.err, c.err_starts, row + " stderr");
    }
}

// Each row writes a value and then looks at what the library makes of it. Standard output shows
// the value read back, not the one given: 'strong' set to 2 prints 0 and exits with 1, and
// 'min-size' set to -5 prints -1. A value that reads back unchanged exits with 0.
TEST_F(ConventionsCliTest, SetWarnsWhenTheLibraryReadsAnotherValueBack) {
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    struct Case {
        const char *name;
        const char *value;
        int exit_code;
        const char *out;
        const char *warning;  // "" for none
    } const cases[] = {
        {"strong", "2", 1, "strong = 0\n",
         "warning: strong was written as 2, but the library reads it as 0; strong takes 1 (on) "
         "or 0 (off)\n"},
        {"printable", "-1", 1, "printable = 0\n",
         "printable was written as -1, but the library "
         "reads it as 0"},
        {"debug-api", "7", 1, "debug-api = 0\n", "reads it as 0"},
        {"min-size", "-5", 1, "min-size = -1\n",
         "warning: min-size was written as -5, but the library reads it as -1; min-size takes 0 "
         "or more, or -1 for unset\n"},
        {"no-repeat", "-2147483648", 1, "no-repeat = -1\n", "reads it as -1"},
        {"strong", "1", 0, "strong = 1\n", ""},
        {"printable", "0", 0, "printable = 0\n", ""},
        {"min-size", "-1", 0, "min-size = -1\n", ""},
        {"min-size", "0", 0, "min-size = 0\n", ""},
        {"life-cycle", "2147483647", 0, "life-cycle = 2147483647\n", ""},
    };
    for (const Case &c : cases) {
        const std::string row = std::string(c.name) + " " + c.value;
        const Outcome set = run({"settings", "set", c.name, c.value});
        EXPECT_EQ(set.exit_code, c.exit_code) << row << ": " << set.err;
        EXPECT_EQ(set.out, c.out) << row;
        if (*c.warning == '\0') {
            // Only the warning that the fixture's TMPDIR is not /tmp.
            EXPECT_EQ(set.err.find("was written as"), std::string::npos) << row << ": " << set.err;
        } else {
            // A search, not an equality, since the warning about TMPDIR may stand in the same
            // output.
            EXPECT_NE(set.err.find(c.warning), std::string::npos) << row << ": " << set.err;
        }
    }
    // The value is written as given; only its reading differs.
    ASSERT_EQ(run({"settings", "set", "strong", "2"}).exit_code, 1);
    // The length is given explicitly; without it the string would end before the NUL and the
    // comparison would miss the terminator that follows the digit in the file.
    EXPECT_EQ(read_file(env_dir() + "/pwd_policy_strong_env").substr(0, 2), std::string("2\0", 2));
}

// For each form the same text arrives as an operand, from a file and on standard input, and the
// outcome must not depend on the way. Without an operand or file, verify takes two lines from one
// stream: first the stored text, then the password.
TEST_F(ConventionsCliTest, AStoredTextComesFromTheOperandAFileOrStandardInput) {
    const std::string file = tmpdir() + "/stored";
    const std::string good = std::string(kGood) + "\n";
    for (const char *form : {"sha256", "secret", "aes", "priv"}) {
        const Outcome encoded = run({"encode", form}, good);
        ASSERT_EQ(encoded.exit_code, 0) << form;
        const std::string stored = encoded.out.substr(0, encoded.out.size() - 1);
        // Written with its newline, so '--stored-file' has to accept a line end after the text.
        write_file(file, encoded.out);
        // The other two forms are one-way: verify works on them, while decode ends with 2 and
        // prints nothing.
        const bool reversible = std::string(form) == "aes" || std::string(form) == "priv";
        // The row with '\r\n' expects a mismatch, not the error for a malformed text: the carriage
        // return is dropped with the line end and does not become part of the stored text.
        struct Case {
            std::vector<std::string> args;
            std::string input;
            int exit_code;
            std::string out;
        } const cases[] = {
            {{"verify", stored}, good, 0, "match\n"},
            {{"verify", "--stored-file", file}, good, 0, "match\n"},
            {{"verify", "--stored-file=" + file}, "Wrong7Horse\n", 1, "mismatch\n"},
            {{"verify"}, stored + "\n" + good, 0, "match\n"},
            {{"verify"}, stored + "\r\nWrong7Horse\n", 1, "mismatch\n"},
            {{"decode", stored}, "", reversible ? 0 : 2, reversible ? good : ""},
            {{"decode", "--stored-file", file}, "", reversible ? 0 : 2, reversible ? good : ""},
            {{"decode"}, stored + "\n", reversible ? 0 : 2, reversible ? good : ""},
        };
        for (const Case &c : cases) {
            const std::string row = std::string(form) + " row " + std::to_string(&c - cases);
            const Outcome outcome = run(c.args, c.input);
            EXPECT_EQ(outcome.exit_code, c.exit_code) << row << ": " << outcome.err;
            EXPECT_EQ(outcome.out, c.out) << row;
        }
    }
    // The file still holds the text of the last form in the loop, newline included. Fed to verify
    // as the whole input, it supplies the stored text and then leaves no line for the password.
    const std::string stored = read_file(file);
    const struct {
        std::vector<std::string> args;
        // The row with the NUL gives its length, 6, since the text would otherwise stop at the
        // NUL. Its literal is split after '\0' because '\041' would be read as one octal escape.
        std::string input;
        std::string error;
    } refusals[] = {
        {{"verify", "x", "--stored-file", file}, good, "takes one STORED text"},
        {{"decode", "a", "b"}, "", "takes one STORED text"},
        {{"decode", "--stored-file", ""}, "", "--stored-file needs a FILE"},
        {{"decode", "--stored-file", tmpdir() + "/none"}, "", "cannot open " + tmpdir() + "/none"},
        {{"decode", "--stored-file", tmpdir()}, "", "cannot read the stored text from"},
        {{"decode"}, "", "no stored text on standard input"},
        {{"decode"}, std::string(513, '0') + "\n", "stored text is longer than 512 bytes"},
        {{"decode"},
         std::string("07\0"
                     "41\n",
                     6),
         "stored text holds a NUL byte"},
        {{"verify"}, stored, "no password on standard input"},
        {{"verify", std::string(513, '0')}, good, "not a well-formed stored text"},
    };
    // 513 zeros are one byte over the limit of 512. On standard input the length is reported, as
    // an operand the text is called malformed; both end with 2.
    for (const auto &r : refusals) {
        const Outcome outcome = run(r.args, r.input);
        EXPECT_EQ(outcome.exit_code, 2) << r.error;
        EXPECT_EQ(outcome.out, "") << r.error;
        EXPECT_NE(outcome.err.find(r.error), std::string::npos) << r.error << ": " << outcome.err;
    }
}

// The tool with its standard input on fd and its standard error in a file;
// -1 when it is still running after 30 seconds (it is killed then).
int run_with_input(const std::vector<std::string> &args, int fd, const std::string &err_file) {
    // Built before the fork. The feeder thread may be running by then, and a child forked from a
    // process with several threads should not allocate memory before it calls exec.
    std::vector<char *> argv = tool_argv(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The tool's results are discarded; callers look at the exit code and the error file. dup2
        // gives descriptors that stay open across exec, while the pipe ends, opened with
        // O_CLOEXEC, close there.
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // 3000 waits of 10 ms make up the 30 seconds. WNOHANG returns 0 while the child runs, so a
    // tool that reads without end fails the test instead of hanging it.
    for (int waited = 0; waited < 3000; ++waited) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A child ended by a signal also gives -1, so a crash cannot pass for an exit code.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST_F(ConventionsCliTest, ReadingEndsAtTheFirstBadByteAndLeavesTheRestUnread) {
    configure_policy();
    const std::string err_file = tmpdir() + "/err";
    const std::string sha256 = run({"encode", "sha256"}, std::string(kGood) + "\n").out;
    ASSERT_EQ(sha256.size(), 57u);
    struct Case {
        std::vector<std::string> args;
        char byte;  // the stream: this byte, without end
        const char *error;
    } const cases[] = {
        {{"check"}, 'a', "the password is longer than 255 bytes"},
        {{"check"}, '\0', "the password holds a NUL byte"},
        {{"passwd", "alice", "--store", store()}, 'a', "longer than 255 bytes"},
        {{"login", "alice", "--store", store()}, '\0', "holds a NUL byte"},
        {{"verify", sha256.substr(0, 56)}, 'x', "longer than 255 bytes"},
        {{"decode"}, '0', "the stored text is longer than 512 bytes"},
        {{"verify"}, '\0', "the stored text holds a NUL byte"},
    };
    // 64 << 20 is 67108864 bytes. A tool that read to the end would take all of it and miss the
    // bound of 1048576 checked below.
    constexpr size_t kStream = 64u << 20;  // stands for "without end"
    for (const Case &c : cases) {
        const std::string row =
            c.args[0] + " fed '" + (c.byte ? std::string(1, c.byte) : "\\0") + "'";
        int pipe_fds[2];
        // With O_CLOEXEC the tool does not inherit spare copies of the pipe. A copy of the write
        // end in the tool would keep its own input from ever reaching the end.
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
        std::atomic<size_t> accepted{0};
        // Needs a thread of its own: once the pipe is full, write blocks until the tool reads or
        // the last read end closes, and the main thread has to be free to wait for the tool.
        std::thread feeder([&] {
            const std::string chunk(65536, c.byte);
            while (accepted < kStream) {
                const ssize_t wrote = ::write(pipe_fds[1], chunk.data(), chunk.size());
                // Getting EPIPE as a return value requires SIGPIPE to be ignored in this process;
                // its default action would end the test program.
                if (wrote <= 0) break;  // EPIPE once the tool has gone
                accepted += static_cast<size_t>(wrote);
            }
            ::close(pipe_fds[1]);
        });
        const int exit_code = run_with_input(c.args, pipe_fds[0], err_file);
        ::close(pipe_fds[0]);
        // Joined after the parent's read end is closed. While that end is open a blocked write
        // gets no EPIPE, so joining first could wait forever.
        feeder.join();
        EXPECT_EQ(exit_code, 2) << row;
        EXPECT_NE(read_file(err_file).find(c.error), std::string::npos)
            << row << ": " << read_file(err_file);
        // What the pipe buffered, not the stream.
        EXPECT_LT(accepted.load(), size_t{1} << 20) << row;
    }
    // A source that truly has no end, and not a pipe. Its first byte is already a NUL, so the tool
    // must stop at once; reading on would run into the time limit and give -1.
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    EXPECT_EQ(run_with_input({"check"}, zero, err_file), 2);
    ::close(zero);
    EXPECT_NE(read_file(err_file).find("holds a NUL byte"), std::string::npos);
}

}  // namespace
}  // namespace pwd_policy_cli_test
