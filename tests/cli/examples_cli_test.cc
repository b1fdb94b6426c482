// SPDX-License-Identifier: Apache-2.0
// The examples of the manual page and of the README, run as they are
// written: each "$ COMMAND" line through /bin/sh, in a fresh directory that
// is also TMPDIR, and its output (standard output after standard error, as a
// shell shows it when both go to one file) compared with the lines below it.
// "[exit N]" closes an example that ends with status N. The temporary
// directory shows as /tmp, as it does for a user without TMPDIR (and the
// settings commands' warning about a TMPDIR other than /tmp is left out).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "tool_launcher.h"
#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

struct Example {
    std::string command;
    std::string output;
    int exit_code = 0;
};

// A block of transcript lines: "$ " starts an example, "[exit N]" ends one,
// anything else is output. Blank lines separate examples.
void add_transcript(const std::vector<std::string> &lines, std::vector<Example> &examples) {
    Example *open = nullptr;
    for (const std::string &line : lines) {
        if (line.rfind("$ ", 0) == 0) {
            examples.push_back({line.substr(2), "", 0});
            open = &examples.back();
        } else if (line.empty()) {
            open = nullptr;
        } else if (open != nullptr && line.rfind("[exit ", 0) == 0) {
            open->exit_code = std::stoi(line.substr(6));
            open = nullptr;
        } else if (open != nullptr) {
            open->output += line + "\n";
        }
    }
}

std::string unescape_roff(std::string line) {
    const std::pair<std::string, std::string> escapes[] = {
        {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\&", ""}};
    for (const auto &[from, to] : escapes)
        for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at))
            line.replace(at, from.size(), to), at += to.size();
    return line;
}

std::vector<std::string> lines_of(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The .nf blocks of the EXAMPLES section.
std::vector<Example> manual_examples() {
    std::vector<Example> examples;
    bool in_section = false, in_block = false;
    std::vector<std::string> block;
    for (const std::string &line :
         lines_of(PWD_POLICY_SOURCE_DIR "/tools/pwd-policy/pwd-policy.1")) {
        if (line.rfind(".SH", 0) == 0) in_section = line == ".SH EXAMPLES";
        if (!in_section) continue;
        if (line == ".nf") {
            in_block = true;
            block.clear();
        } else if (line == ".fi") {
            in_block = false;
            add_transcript(block, examples);
        } else if (in_block) {
            block.push_back(unescape_roff(line));
        }
    }
    return examples;
}

// The README's indented blocks that begin with "$ pwd-policy".
std::vector<Example> readme_examples() {
    std::vector<Example> examples;
    std::vector<std::string> block;
    bool in_block = false;
    for (const std::string &line : lines_of(PWD_POLICY_SOURCE_DIR "/README.md")) {
        const bool indented = line.rfind("    ", 0) == 0;
        if (!in_block && indented && line.rfind("    $ pwd-policy", 0) == 0) {
            in_block = true;
            block.clear();
        }
        if (in_block && (indented || line.empty())) {
            block.push_back(indented ? line.substr(4) : "");
        } else if (in_block) {
            in_block = false;
            add_transcript(block, examples);
        }
    }
    if (in_block) add_transcript(block, examples);
    return examples;
}

// The settings commands warn that TMPDIR is not /tmp; a user without
// TMPDIR, whom the examples show, sees no such line.
std::string without_tmpdir_warnings(const std::string &output) {
    std::string kept;
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(at, end - at);
        if (line.find(": warning: TMPDIR is set to '") == std::string::npos) kept += line;
        at = end;
    }
    return kept;
}

class ExamplesCliTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // "pwd-policy" on PATH: the built tool, behind the emulator in a
        // cross build.
        const std::string bin = tmpdir() + "/.bin";
        ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
        std::string script = "#!/bin/sh\nexec";
        for (const char *const *item = kToolLauncher; *item != nullptr; ++item)
            script += std::string(" '") + *item + "'";
        script += " '" PWD_POLICY_TOOL_PATH "' \"$@\"\n";
        write_file(bin + "/pwd-policy", script);
        ASSERT_EQ(::chmod((bin + "/pwd-policy").c_str(), 0700), 0);
        path_ = bin + ":/usr/bin:/bin";
    }

    // The command's status and output; -1 after 30 seconds (killed).
    int shell(const std::string &command, std::string &output) const {
        const std::string out_file = tmpdir() + "/.out";
        const std::string line = "umask 022; " + command;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (::chdir(tmpdir().c_str()) != 0) ::_exit(126);
            ::setenv("PATH", path_.c_str(), 1);
            ::signal(SIGPIPE, SIG_DFL);  // as in a user's shell
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        for (int waited = 0; waited < 3000; ++waited) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                output = without_tmpdir_warnings(read_file(out_file));
                for (size_t at = output.find(tmpdir()); at != std::string::npos;
                     at = output.find(tmpdir(), at))
                    output.replace(at, tmpdir().size(), "/tmp");
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }

    void run_all(const std::vector<Example> &examples) const {
        for (const Example &example : examples) {
            std::string output;
            const int exit_code = shell(example.command, output);
            EXPECT_EQ(exit_code, example.exit_code) << example.command << "\n" << output;
            EXPECT_EQ(output, example.output) << example.command;
        }
    }

  private:
    std::string path_;
};

TEST_F(ExamplesCliTest, TheManualPageExamplesGiveWhatTheyShow) {
    const std::vector<Example> examples = manual_examples();
    ASSERT_GE(examples.size(), 10u) << "the EXAMPLES section was not found";
    run_all(examples);
}

TEST_F(ExamplesCliTest, TheReadmeExamplesGiveWhatTheyShow) {
    const std::vector<Example> examples = readme_examples();
    ASSERT_GE(examples.size(), 5u) << "the README's examples were not found";
    run_all(examples);
}

}  // namespace
}  // namespace pwd_policy_cli_test
