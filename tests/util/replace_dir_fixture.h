// SPDX-License-Identifier: Apache-2.0
// The atomic replace tests' fixture: a directory of their own for each test,
// open as dir_ and removed with all it holds afterwards, and the file-call
// seam back to the real calls.
#ifndef PWD_POLICY_TESTS_REPLACE_DIR_FIXTURE_H
#define PWD_POLICY_TESTS_REPLACE_DIR_FIXTURE_H

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "atomic_replace.h"
#include "unique_fd.h"

namespace pwd_policy_test {

class ReplaceDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/replace-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_path_ = pattern;
        dir_.reset(::open(dir_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir_.valid());
    }
    void TearDown() override {
        pwd_policy::detail::set_file_calls(nullptr);
        const std::string command = "rm -rf '" + dir_path_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The file named base in the directory, replaced with text.
    pwd_policy::detail::ReplaceResult replace(
        std::string_view base, const std::string &text,
        const pwd_policy::detail::ReplaceOptions &options) const {
        return pwd_policy::detail::replace_file_at(dir_.get(), base, text.data(), text.size(),
                                                   options);
    }

    std::string dir_path_;
    pwd_policy::detail::UniqueFd dir_;
};

}  // namespace pwd_policy_test

#endif
