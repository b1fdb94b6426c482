// SPDX-License-Identifier: Apache-2.0
// Temporary names at the edges: a base too long for each kind of name, the
// tails that the sweep takes for a dead writer's and those it leaves, and the
// descriptor holder's and write_all's own failure paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "atomic_replace.h"
#include "temp_names.h"
#include "unique_fd.h"

namespace {

using pwd_policy::detail::is_stale_temp;
using pwd_policy::detail::make_temp_name;
using pwd_policy::detail::temp_name_prefix;
using pwd_policy::detail::TempNames;
using pwd_policy::detail::UniqueFd;
using pwd_policy::detail::write_all;

TEST(TempNamesTest, APrefixThatDoesNotFitIsRefused) {
    char out[16];
    EXPECT_EQ(temp_name_prefix("base", TempNames::kHidden, out, sizeof out), 10);
    EXPECT_STREQ(out, ".base.tmp-");
    EXPECT_EQ(temp_name_prefix("base", TempNames::kSuffixed, out, sizeof out), 5);
    EXPECT_STREQ(out, "base.");
    // ".base.tmp-" needs 11 bytes with its terminator.
    EXPECT_EQ(temp_name_prefix("base", TempNames::kHidden, out, 10), -1);
    EXPECT_EQ(temp_name_prefix("base", TempNames::kHidden, out, 11), 10);
    EXPECT_EQ(temp_name_prefix("base", TempNames::kWriterId, out, 5), -1);
}

// NAME_MAX bytes of name: each kind fails once its unique part has no room.
TEST(TempNamesTest, ABaseTooLongForTheUniquePartGivesNoName) {
    char temp[NAME_MAX + 1];
    // ".BASE.tmp-" of a 250-byte base is 256 bytes: past NAME_MAX.
    EXPECT_FALSE(make_temp_name(std::string(250, 'b'), TempNames::kHidden, temp));
    // A 244-byte base would give a 256-byte name; 243 bytes give exactly NAME_MAX.
    EXPECT_FALSE(make_temp_name(std::string(244, 'b'), TempNames::kHidden, temp));
    ASSERT_TRUE(make_temp_name(std::string(243, 'b'), TempNames::kHidden, temp));
    EXPECT_EQ(std::strlen(temp), 255u);
    // "BASE." then "PID.COUNT": a base of 252 bytes leaves 2 bytes and the
    // terminator, too few for any process id, a dot and a count.
    EXPECT_FALSE(make_temp_name(std::string(252, 'w'), TempNames::kWriterId, temp));
    ASSERT_TRUE(make_temp_name("w", TempNames::kWriterId, temp));
    EXPECT_EQ(std::string(temp).rfind("w." + std::to_string(::getpid()) + ".", 0), 0u);
    EXPECT_FALSE(make_temp_name(std::string(250, 's'), TempNames::kSuffixed, temp));
}

TEST(TempNamesTest, OnlySixLettersOrDigitsAreARandomTail) {
    for (const TempNames names : {TempNames::kHidden, TempNames::kSuffixed}) {
        EXPECT_TRUE(is_stale_temp("aZ09xY", names));
        EXPECT_FALSE(is_stale_temp("aZ09x", names));    // five
        EXPECT_FALSE(is_stale_temp("aZ09xYz", names));  // seven
        EXPECT_FALSE(is_stale_temp("aZ0-xY", names));   // a dash
        EXPECT_FALSE(is_stale_temp("aZ0 xY", names));
        EXPECT_FALSE(is_stale_temp("aZ0\x80xY", names));
        EXPECT_FALSE(is_stale_temp("[Z09xY", names));  // just past 'Z'
        EXPECT_FALSE(is_stale_temp("`Z09xY", names));  // just before 'a'
        EXPECT_FALSE(is_stale_temp("{Z09xY", names));  // just past 'z'
        EXPECT_FALSE(is_stale_temp("@Z09xY", names));  // just before 'A'
        EXPECT_FALSE(is_stale_temp(":Z09xY", names));  // just past '9'
        EXPECT_FALSE(is_stale_temp("/Z09xY", names));  // just before '0'
    }
}

TEST(TempNamesTest, AWriterIdTailIsStaleOnlyWhenItsWriterIsGone) {
    const std::string self = std::to_string(::getpid());
    char temp[NAME_MAX + 1];
    ASSERT_TRUE(make_temp_name("f", TempNames::kWriterId, temp));
    // What this process drew is its own: not stale. A count it has not drawn
    // yet is a name of an earlier process with the same id.
    const std::string drawn = std::string(temp).substr(2 + self.size() + 1);
    EXPECT_FALSE(is_stale_temp(self + "." + drawn, TempNames::kWriterId));
    EXPECT_TRUE(is_stale_temp(self + ".4000000000", TempNames::kWriterId));
    // A process that exists (the parent) is no dead writer; one that cannot
    // exist is.
    EXPECT_FALSE(is_stale_temp(std::to_string(::getppid()) + ".0", TempNames::kWriterId));
    EXPECT_TRUE(is_stale_temp(std::to_string(INT_MAX) + ".0", TempNames::kWriterId));
    // Anything but PID.COUNT is left alone.
    EXPECT_FALSE(is_stale_temp("12345", TempNames::kWriterId));
    EXPECT_FALSE(is_stale_temp("x." + drawn, TempNames::kWriterId));
    EXPECT_FALSE(is_stale_temp("0.1", TempNames::kWriterId));
    EXPECT_FALSE(is_stale_temp(self + ".", TempNames::kWriterId));
    EXPECT_FALSE(is_stale_temp(self + ".-1", TempNames::kWriterId));
}

TEST(UniqueFdEdgeTest, SelfMoveKeepsTheDescriptorAndCloseReportsItsError) {
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    const int number = fd.get();
    UniqueFd &same = fd;
    fd = std::move(same);
    EXPECT_EQ(fd.get(), number);
    EXPECT_NE(::fcntl(number, F_GETFD), -1) << "the descriptor was closed by a self move";
    EXPECT_EQ(fd.close(), 0);
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(::fcntl(number, F_GETFD), -1);
    // Nothing held: nothing to close, nothing reported.
    EXPECT_EQ(fd.close(), 0);
    fd.reset();
    EXPECT_FALSE(fd.valid());
    // A number that is no open descriptor: close's own error comes back.
    UniqueFd stale(number);
    EXPECT_EQ(stale.close(), EBADF);
    EXPECT_FALSE(stale.valid());
}

TEST(UniqueFdEdgeTest, WriteAllGivesTheWritesErrorNumber) {
    EXPECT_EQ(write_all(-1, "x", 1), EBADF);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd reader(ends[0]), writer(ends[1]);
    reader.reset();
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    EXPECT_EQ(write_all(writer.get(), "data", 4), EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(write_all(writer.get(), "", 0), 0);
}

}  // namespace
