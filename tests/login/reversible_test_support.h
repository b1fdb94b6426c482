// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the reversible form tests: a fixture that turns the debug
// switch on and asserts, after each test, that none of these functions sent a
// log line; hex helpers; a sentinel-filled buffer that tells untouched bytes.
#ifndef PWD_POLICY_TESTS_LOGIN_REVERSIBLE_TEST_SUPPORT_H
#define PWD_POLICY_TESTS_LOGIN_REVERSIBLE_TEST_SUPPORT_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {

// None of the reversible form functions writes a diagnostic, even with the
// API debug switch on.
class ReversibleTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        debug_on();
        clear_logs();
    }
    void TearDown() override {
        EXPECT_TRUE(logs().empty()) << logs().size() << " log line(s) written";
        SettingsTest::TearDown();
    }
};

inline std::string hex_decode(const std::string &hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// A buffer with guard bytes after `size` usable bytes, all set to a sentinel,
// so a test sees which bytes a call wrote.
class GuardedBuffer {
  public:
    static constexpr char kSentinel = '\x5a';
    static constexpr size_t kGuard = 16;

    explicit GuardedBuffer(size_t size) : size_(size), bytes_(size + kGuard, kSentinel) {}
    char *data() { return bytes_.data(); }
    int size() const { return static_cast<int>(size_); }
    std::string text() const {
        return std::string(bytes_.data(), strnlen(bytes_.data(), bytes_.size()));
    }
    bool untouched() const {
        for (char c : bytes_) {
            if (c != kSentinel) return false;
        }
        return true;
    }
    bool guard_intact() const {
        for (size_t i = size_; i < bytes_.size(); ++i) {
            if (bytes_[i] != kSentinel) return false;
        }
        return true;
    }
    bool all_zero() const {
        for (size_t i = 0; i < size_; ++i) {
            if (bytes_[i] != '\0') return false;
        }
        return guard_intact();
    }

  private:
    size_t size_;
    std::vector<char> bytes_;
};

}  // namespace pwd_policy_test

#endif
