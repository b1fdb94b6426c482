// SPDX-License-Identifier: Apache-2.0
// Each test gets its own TMPDIR holding the settings directory, and a clean
// log capture.
#ifndef PWD_POLICY_TESTS_SETTINGS_FIXTURE_H
#define PWD_POLICY_TESTS_SETTINGS_FIXTURE_H

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "log_capture.h"
#include "pwd_policy.h"

namespace pwd_policy_test {

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The test's TMPDIR and its settings directory.
    const std::string &tmpdir() const { return tmpdir_; }
    std::string env_dir() const { return tmpdir_ + PWD_POLICY_ENV_DIR; }
    std::string env_path(const char *name) const { return tmpdir_ + name; }

    // Writes a setting through the library's own setter.
    void set(const char *name, int value) { pwd_policy_set_env_info(name, value); }
    // Writes an env file with exactly these bytes, as a person might.
    void write_raw(const char *name, const std::string &bytes) const;
    std::string read_raw(const char *name) const;
    void remove_setting(const char *name) const;
    // Writes value, or removes the file for kNoFile: a table row can name
    // either.
    static constexpr int kNoFile = INT_MIN;
    void set_or_remove(const char *name, int value) {
        if (value == kNoFile) {
            remove_setting(name);
        } else {
            set(name, value);
        }
    }

    void debug_on() { set(PWD_POLICY_ENV_DEBUG_API, 1); }
    void debug_off() { set(PWD_POLICY_ENV_DEBUG_API, 0); }

  private:
    std::string tmpdir_;
    std::string saved_tmpdir_;
    bool had_tmpdir_ = false;
};

}  // namespace pwd_policy_test

#endif
