// SPDX-License-Identifier: Apache-2.0
// Several processes write the same env files in a loop while others read them
// through the getters: every value read must be one that some writer wrote.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using EnvFileMultiProcessTest = SettingsTest;

// Values of different lengths: a read that mixed two of them (the head of one
// and the tail of another) would give a number outside this set.
constexpr int kValues[] = {8, 2147483647, 15, 1000000000, 123, 99999999, 0, 64, 7654321};

// Membership is exact, so -1, which the getters give for a file they cannot use, counts as a bad
// value too.
bool is_written_value(int value) {
    return std::find(std::begin(kValues), std::end(kValues), value) != std::end(kValues);
}

struct SharedSetting {
    const char *name;
    int (*getter)();
};
const SharedSetting kShared[] = {
    {PWD_POLICY_ENV_PWD_MIN_SIZE, pwd_policy_get_pwd_min_size},
    {PWD_POLICY_ENV_LIFE_CYCLE, pwd_policy_get_life_cycle_days},
    {PWD_POLICY_ENV_NO_REPEAT_TS, pwd_policy_get_no_repeat_ts},
};

// Crosses the pipe as raw bytes from child to parent, so it must stay free of pointers and owning
// members. first_bad means something only when bad is above 0.
struct ReaderReport {
    int64_t reads;
    int64_t bad;
    int first_bad;
};

using Clock = std::chrono::steady_clock;
constexpr auto kRunTime = std::chrono::milliseconds(1500);

// Never returns: the child must not run on into the parent's test body or the fixture's teardown.
[[noreturn]] void run_writer(int index, Clock::time_point until) {
    ::alarm(20);  // a hung child ends the test rather than the CI job
    for (unsigned i = static_cast<unsigned>(index); Clock::now() < until; ++i) {
        const SharedSetting &setting = kShared[i % std::size(kShared)];
        // For one setting i moves by 3, so the value index moves by 21, or 3 modulo 9, and a
        // single writer gives it three values: writer 0 puts indexes 0, 3 and 6 (8, 1000000000, 0)
        // in the first setting. The start offset shifts writers 1 and 2 by one and two, so
        // together they cover all nine values.
        pwd_policy_set_env_info(
            setting.name, kValues[(i * 7 + static_cast<unsigned>(index)) % std::size(kValues)]);
    }
    ::_exit(0);
}

[[noreturn]] void run_reader(int out_fd, Clock::time_point until) {
    ::alarm(20);
    ReaderReport report{};
    for (unsigned i = 0; Clock::now() < until; ++i) {
        const SharedSetting &setting = kShared[i % std::size(kShared)];
        // A writer may get in between the two reads, so they may differ from each other; each is
        // checked on its own.
        const int values[] = {setting.getter(), pwd_policy_get_env_info(setting.name)};
        for (int value : values) {
            ++report.reads;
            if (!is_written_value(value) && report.bad++ == 0) report.first_bad = value;
        }
    }
    const bool sent = ::write(out_fd, &report, sizeof report) == sizeof report;
    ::_exit(sent ? 0 : 1);
}

TEST_F(EnvFileMultiProcessTest, ReadersOnlyEverSeeWrittenValues) {
    // Every file exists before the first fork, otherwise an early reader would get -1 and count it
    // as bad.
    for (const SharedSetting &setting : kShared) set(setting.name, kValues[0]);

    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    // One deadline set before any fork, so that writers and readers overlap and stop together.
    const Clock::time_point until = Clock::now() + kRunTime;
    std::vector<pid_t> writers;
    std::vector<std::pair<pid_t, int>> readers;
    for (int i = 0; i < kWriters; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) run_writer(i, until);
        writers.push_back(pid);
    }
    for (int i = 0; i < kReaders; ++i) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            run_reader(fds[1], until);
        }
        ::close(fds[1]);
        readers.emplace_back(pid, fds[0]);
    }

    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    int64_t total_reads = 0;
    for (const auto &[pid, fd] : readers) {
        ReaderReport report{};
        // Waits for the child's report. The parent has closed its write end, so a child that dies
        // early gives 0 bytes here, not an endless wait.
        const ssize_t got = ::read(fd, &report, sizeof report);
        ::close(fd);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
        EXPECT_EQ(report.bad, 0) << report.bad << " of " << report.reads
                                 << " reads gave a value no writer wrote, first "
                                 << report.first_bad;
        // Without a single read the check for bad values would pass while proving nothing.
        EXPECT_GT(report.reads, 0);
        total_reads += report.reads;
    }
    // The files still hold written values afterwards.
    for (const SharedSetting &setting : kShared) EXPECT_TRUE(is_written_value(setting.getter()));
    RecordProperty("reads", static_cast<int>(std::min<int64_t>(total_reads, INT32_MAX)));
}

}  // namespace
}  // namespace pwd_policy_test
