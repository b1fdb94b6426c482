// SPDX-License-Identifier: Apache-2.0
// What a call writes to standard error, for targets whose code under test
// reports there: stderr goes to a memory file while a Capture lives. The
// memory file and the saved standard error are made once per process and
// kept: each capture only moves standard error there and back (a new memory
// file for each input cost a file's creation and removal in the kernel).
#ifndef PWD_POLICY_FUZZ_STDERR_CAPTURE_H
#define PWD_POLICY_FUZZ_STDERR_CAPTURE_H

#include <fcntl.h>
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
        // What earlier captures wrote stays in the file past its start; text()
        // reads only up to where this capture's writing ended.
        if (::lseek(files().memory, 0, SEEK_SET) != 0 || ::dup2(files().memory, STDERR_FILENO) < 0)
            fail("cannot capture standard error");
        capturing_ = true;
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    ~StderrCapture() { restore(); }

    // Everything written so far; standard error is back where it was.
    std::string text() {
        restore();
        const off_t end = ::lseek(files().memory, 0, SEEK_CUR);
        if (end < 0) fail("cannot read the captured standard error");
        std::string out(static_cast<size_t>(end), '\0');
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n =
                ::pread(files().memory, &out[got], out.size() - got, static_cast<off_t>(got));
            if (n <= 0) fail("cannot read the captured standard error");
            got += static_cast<size_t>(n);
        }
        return out;
    }

  private:
    struct Files {
        int memory;  // the memory file standard error goes to
        int saved;   // standard error as it was
    };
    static const Files &files() {
        static const Files made = [] {
            const Files f{::memfd_create("fuzz-stderr", MFD_CLOEXEC),
                          ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)};
            if (f.memory < 0 || f.saved < 0) fail("cannot capture standard error");
            return f;
        }();
        return made;
    }
    void restore() {
        if (!capturing_) return;
        std::fflush(stderr);
        ::dup2(files().saved, STDERR_FILENO);
        capturing_ = false;
    }
    bool capturing_ = false;
};

}  // namespace pwd_policy_fuzz

#endif
