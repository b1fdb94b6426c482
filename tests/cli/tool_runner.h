// SPDX-License-Identifier: Apache-2.0
// Runs the built pwd-policy as a separate process, in a fresh TMPDIR per test.
#ifndef PWD_POLICY_TESTS_CLI_TOOL_RUNNER_H
#define PWD_POLICY_TESTS_CLI_TOOL_RUNNER_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace pwd_policy_cli_test {

struct Outcome {
    int exit_code = -1;  // -1: killed by a signal
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The tool with these arguments, input on its standard input (a pipe).
    Outcome run(const std::vector<std::string> &args, const std::string &input = "") const;
    // Starts the tool without waiting; finish() collects it.
    pid_t start(const std::vector<std::string> &args, const std::string &input) const;
    static int finish(pid_t pid);

    const std::string &tmpdir() const { return tmpdir_; }
    std::string env_dir() const { return tmpdir_ + "/libpub/pwd_policy"; }
    std::string store() const { return tmpdir_ + "/accounts"; }

    // settings init, then each "NAME VALUE" pair.
    void configure(const std::vector<std::pair<std::string, std::string>> &settings) const;
    // The policy of the main job: size 10, strong, no-repeat 3, 90 days, 7 days' warning.
    void configure_policy() const;

    static std::string read_file(const std::string &path);
    static void write_file(const std::string &path, const std::string &bytes);

  private:
    std::string tmpdir_;
    std::string saved_tmpdir_;
    bool had_tmpdir_ = false;
};

// execv's argument vector for the tool.
std::vector<char *> tool_argv(const std::vector<std::string> &args);

}  // namespace pwd_policy_cli_test

#endif
