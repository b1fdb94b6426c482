// SPDX-License-Identifier: Apache-2.0
#include "blocklist_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "file_bytes.h"

namespace pwd_policy_blocklist_test {

// Gives each test a directory of its own, made in SetUp and deleted with its content in TearDown.
// The helpers write input files there, run the builder on them and read files back, while
// system_words supplies a larger natural word set.
void BlocklistTest::SetUp() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/blocklist-test.XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name only
    // after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void BlocklistTest::TearDown() {
    // With an error_code, remove_all reports a failure here instead of throwing, so a failed
    // cleanup does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string BlocklistTest::read_file(const std::string &file) {
    return pwd_policy_test::file_bytes(file);
}

void BlocklistTest::write_file(const std::string &file, const std::string &bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

void BlocklistTest::build(const std::vector<std::string> &inputs, const std::string &output,
                          const pwd_policy::blocklist::BuildOptions &options) {
    pwd_policy::blocklist::BuildSummary summary;
    std::string error;
    // A failed ASSERT returns from this helper only; the calling test goes on unless it checks for
    // the failure.
    ASSERT_TRUE(pwd_policy::blocklist::build_list(inputs, output, options, summary, error))
        << error;
}

std::string BlocklistTest::write_lines(const std::string &name,
                                       const std::vector<std::string> &lines) const {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    write_file(path(name), text);
    return path(name);
}

std::vector<std::string> system_words() {
    std::vector<std::string> words;
    // If the file cannot be opened, the first getline fails and the result is empty.
    std::ifstream in("/usr/share/dict/words");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) words.push_back(line);
    return words;
}

}  // namespace pwd_policy_blocklist_test
