// SPDX-License-Identifier: Apache-2.0
// The atomic replace at its edges, through the file-call seam: names it
// cannot use, a directory where every temporary name is taken, a write that a
// signal interrupts, calls out of order, and the exact mode failing without a
// file to copy it from. Each leaves the directory as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "atomic_replace.h"
#include "dir_entries.h"
#include "file_bytes.h"
#include "replace_dir_fixture.h"
#include "unique_fd.h"

namespace {

using pwd_policy::detail::AtomicReplace;
using pwd_policy::detail::FileCalls;
using pwd_policy::detail::ReplaceOptions;
using pwd_policy::detail::ReplaceResult;
using pwd_policy::detail::ReplaceStep;
using pwd_policy::detail::TempNames;
using pwd_policy::detail::UniqueFd;
using pwd_policy_test::entries_of;
using pwd_policy_test::file_bytes;

// Drives the atomic replace into its rarer failures and checks the step and errno it reports, then
// what is left in the directory. Where a system call has to misbehave, a test copies the real call
// table, swaps one entry for a stub and installs the copy's address. It sets the table back to
// nullptr right after the replace, before the checks, so the pointer never outlives the local
// copy. Two of the stubs count their calls in globals, which SetUp zeroes for each test.
int g_openat_calls = 0;
int taken_openat(int, const char *, int, mode_t) {
    ++g_openat_calls;
    errno = EEXIST;
    return -1;
}
int g_interrupted = 0;
// Counts its calls, not just the interrupted one: the first fails with EINTR and later ones reach
// the real write.
ssize_t interrupted_once_write(int fd, const void *data, size_t size) {
    if (g_interrupted++ == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, size);
}
int failing_fchmod(int, mode_t) {
    errno = EPERM;
    return -1;
}

class AtomicReplaceEdgeTest : public pwd_policy_test::ReplaceDirTest {
  protected:
    void SetUp() override {
        ReplaceDirTest::SetUp();
        g_openat_calls = 0;
        g_interrupted = 0;
    }
};

TEST_F(AtomicReplaceEdgeTest, ANameItCannotUseIsRefusedBeforeAnythingIsMade) {
    struct Case {
        std::string base;
        int error;
    };
    // NAME_MAX is 255 on Linux, so the second name is 256 bytes long. The third fits by itself,
    // but a suffix of a dot and six characters already makes it 257.
    const Case cases[] = {
        {"", EINVAL},
        {std::string(NAME_MAX + 1, 'n'), ENAMETOOLONG},
        // Short enough as a name, too long for a temporary name beside it.
        {std::string(250, 'n'), ENAMETOOLONG},
    };
    for (const TempNames names : {TempNames::kHidden, TempNames::kSuffixed, TempNames::kWriterId}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.base.size()) + " bytes");
            ReplaceOptions options;
            options.names = names;
            const ReplaceResult result = replace(c.base, "new", options);
            EXPECT_EQ(result.step, ReplaceStep::kCreate);
            EXPECT_EQ(result.error, c.error);
            // Checked within the loop, so a leftover is reported under the name and scheme that
            // made it.
            EXPECT_TRUE(entries_of(dir_path_).empty());
        }
    }
    // A path is no name: nothing is made in a subdirectory either.
    ASSERT_EQ(::mkdir((dir_path_ + "/sub").c_str(), 0700), 0);
    // The subdirectory exists, so the system could well create a file at this path; the refusal
    // has to come from the name itself.
    const ReplaceResult slash = replace("sub/target", "new", {});
    EXPECT_FALSE(slash.ok());
    EXPECT_EQ(slash.step, ReplaceStep::kCreate);
    EXPECT_TRUE(entries_of(dir_path_ + "/sub").empty());
}

TEST_F(AtomicReplaceEdgeTest, EveryTemporaryNameTakenGivesUpAfterSixteenTries) {
    FileCalls calls = pwd_policy::detail::real_file_calls();
    // The other entries stay real, so a file made in spite of the failures would show in the
    // listing below.
    calls.openat = taken_openat;
    for (const TempNames names : {TempNames::kHidden, TempNames::kWriterId}) {
        // Zeroed for each naming scheme; otherwise the second round would count on from 16 to 32.
        g_openat_calls = 0;
        pwd_policy::detail::set_file_calls(&calls);
        ReplaceOptions options;
        options.names = names;
        const ReplaceResult result = replace("target", "new", options);
        pwd_policy::detail::set_file_calls(nullptr);
        EXPECT_EQ(result.step, ReplaceStep::kCreate);
        EXPECT_EQ(result.error, EEXIST);
        // The bound matters as much as the error: with each name reported as taken, a loop without
        // a limit would never return.
        EXPECT_EQ(g_openat_calls, 16);
        EXPECT_TRUE(entries_of(dir_path_).empty());
    }
}

TEST_F(AtomicReplaceEdgeTest, AnInterruptedWriteIsMadeAgain) {
    FileCalls calls = pwd_policy::detail::real_file_calls();
    calls.write = interrupted_once_write;
    pwd_policy::detail::set_file_calls(&calls);
    const ReplaceResult result = replace("target", "whole content", {});
    pwd_policy::detail::set_file_calls(nullptr);
    EXPECT_TRUE(result.ok());
    // One interrupted call and one that writes all 13 bytes. A count of 1 would mean that the
    // write was not retried.
    EXPECT_EQ(g_interrupted, 2);
    EXPECT_EQ(file_bytes(dir_path_ + "/target"), "whole content");
    EXPECT_EQ(entries_of(dir_path_), std::set<std::string>{"target"});
}

TEST_F(AtomicReplaceEdgeTest, WriteAndCommitWithoutABeginAreRefused) {
    // With no begin there is no open temporary file, hence EBADF. Each call still reports its own
    // step, kWrite or kRename, so a caller can tell which one was out of order.
    AtomicReplace replace;
    const ReplaceResult written = replace.write("x", 1);
    EXPECT_EQ(written.step, ReplaceStep::kWrite);
    EXPECT_EQ(written.error, EBADF);
    const ReplaceResult committed = replace.commit();
    EXPECT_EQ(committed.step, ReplaceStep::kRename);
    EXPECT_EQ(committed.error, EBADF);
    EXPECT_TRUE(entries_of(dir_path_).empty());
}

TEST_F(AtomicReplaceEdgeTest, AnExactModeThatCannotBeSetFailsTheReplace) {
    FileCalls calls = pwd_policy::detail::real_file_calls();
    calls.fchmod = failing_fchmod;
    pwd_policy::detail::set_file_calls(&calls);
    ReplaceOptions options;
    // No old file is given, so the mode comes from the options alone, and failing to set it must
    // fail the replace.
    options.set_mode = true;
    options.mode = 0644;
    const ReplaceResult result = replace("target", "new", options);
    pwd_policy::detail::set_file_calls(nullptr);
    EXPECT_EQ(result.step, ReplaceStep::kMode);
    EXPECT_EQ(result.error, EPERM);
    // The temporary file was created by the real openat before fchmod failed, so an empty
    // directory shows that it was removed again.
    EXPECT_TRUE(entries_of(dir_path_).empty());
}

}  // namespace
