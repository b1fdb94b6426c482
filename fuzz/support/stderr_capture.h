// SPDX-License-Identifier: Apache-2.0
// What a call writes to standard error, for targets whose code under test
// reports there: stderr goes to a memory file while a Capture lives.
#ifndef PWD_POLICY_FUZZ_STDERR_CAPTURE_H
#define PWD_POLICY_FUZZ_STDERR_CAPTURE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_env.h"

namespace pwd_policy_fuzz {

class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        file_ = ::memfd_create("fuzz-stderr", MFD_CLOEXEC);
        if (saved_ < 0 || file_ < 0 || ::dup2(file_, STDERR_FILENO) < 0)
            fail("cannot capture standard error");
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    ~StderrCapture() { restore(); }

    // Everything written so far; standard error is back where it was.
    std::string text() {
        restore();
        std::string out;
        char chunk[4096];
        ssize_t got = 0;
        ::lseek(file_, 0, SEEK_SET);
        while ((got = ::read(file_, chunk, sizeof chunk)) > 0)
            out.append(chunk, static_cast<size_t>(got));
        return out;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    int file_ = -1;

  public:
    // The memory file is closed with the object.
    struct Closer {
        int &fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer_{file_};
};

}  // namespace pwd_policy_fuzz

#endif
