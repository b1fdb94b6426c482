// SPDX-License-Identifier: Apache-2.0
#include "settings_fixture.h"

#include "file_bytes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pwd_policy_test {

// Gives each test a private directory: SetUp makes it, points TMPDIR at it and empties the log
// capture, and TearDown drops the log hook, puts TMPDIR back and deletes the tree. The file
// helpers build their paths below tmpdir_, so they need SetUp to have run.
void SettingsTest::SetUp() {
    const char *outer = std::getenv("TMPDIR");
    had_tmpdir_ = outer != nullptr;
    if (had_tmpdir_) saved_tmpdir_ = outer;

    // An empty TMPDIR falls back to /tmp here, yet still counts as set, so TearDown restores it as
    // empty and does not unset it.
    std::string pattern = std::string(had_tmpdir_ && *outer ? outer : "/tmp") + "/pwdp-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmpdir_ = pattern;
    std::filesystem::create_directories(env_dir());
    ::setenv("TMPDIR", tmpdir_.c_str(), 1);
    clear_logs();
}

void SettingsTest::TearDown() {
    set_log_hook(nullptr);
    if (had_tmpdir_) {
        ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    // The error_code overload reports a failed removal here instead of throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(tmpdir_, ignored);
}

void SettingsTest::write_raw(const char *name, const std::string &bytes) const {
    std::ofstream out(env_path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good());
}

std::string SettingsTest::read_raw(const char *name) const {
    return file_bytes(env_path(name));
}

void SettingsTest::remove_setting(const char *name) const {
    std::error_code ignored;
    std::filesystem::remove(env_path(name), ignored);
}

}  // namespace pwd_policy_test
