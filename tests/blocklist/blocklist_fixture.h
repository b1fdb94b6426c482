// SPDX-License-Identifier: Apache-2.0
// A temporary directory per test, and list files built into it.
#ifndef PWD_POLICY_TESTS_BLOCKLIST_FIXTURE_H
#define PWD_POLICY_TESTS_BLOCKLIST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder.h"
#include "pwd_policy_blocklist.h"

namespace pwd_policy_blocklist_test {

class BlocklistTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    static std::string read_file(const std::string &file);
    static void write_file(const std::string &file, const std::string &bytes);
    // Builds output from the inputs; fails the test on an error.
    void build(const std::vector<std::string> &inputs, const std::string &output,
               const pwd_policy::blocklist::BuildOptions &options = {});
    // A file of one password per line.
    std::string write_lines(const std::string &name, const std::vector<std::string> &lines) const;

  private:
    std::string dir_;
};

// The open list, closed at the end of the scope.
class OpenList {
  public:
    explicit OpenList(const std::string &file)
        : result_(pwd_blocklist_open(file.c_str(), &list_)) {}
    ~OpenList() { pwd_blocklist_close(list_); }
    OpenList(const OpenList &) = delete;
    OpenList &operator=(const OpenList &) = delete;
    int result() const { return result_; }
    const pwd_blocklist *get() const { return list_; }
    int contains(const std::string &password) const {
        return pwd_blocklist_contains(list_, password.data(), password.size());
    }

  private:
    pwd_blocklist *list_ = nullptr;
    int result_;
};

// The words of the system's word list, or none when it is missing.
std::vector<std::string> system_words();

}  // namespace pwd_policy_blocklist_test

#endif
