// SPDX-License-Identifier: Apache-2.0
// A process that may not write a file past a few bytes: a save of the
// account store fails with EFBIG (SIGXFSZ is ignored meanwhile) while
// reading, locking and pipes work on. Restored at the end of the scope.
#ifndef PWD_POLICY_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
#define PWD_POLICY_TESTS_SUPPORT_FILE_SIZE_LIMIT_H

#include <signal.h>
#include <sys/resource.h>

namespace pwd_policy_test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        saved_signal_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        applied_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, saved_signal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool applied() const { return applied_; }

  private:
    struct rlimit saved_ {};
    void (*saved_signal_)(int) = SIG_DFL;
    bool applied_ = false;
};

}  // namespace pwd_policy_test

#endif
