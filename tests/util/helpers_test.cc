// SPDX-License-Identifier: Apache-2.0
// The helpers that the library and the front ends share.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "ct_equal.h"
#include "unique_fd.h"
#include "wiped_buffer.h"

namespace {

using pwd_policy::detail::ct_equal;
using pwd_policy::detail::UniqueFd;
using pwd_policy::detail::WipedBuffer;
using pwd_policy::detail::write_all;

// The front ends keep a password's length as the text up to its terminator:
// what a line reader wrote, never the buffer's size.
TEST(WipedBufferTest, HoldsATextUpToItsFirstNulAndClearsEveryByte) {
    WipedBuffer<8> buffer;
    EXPECT_EQ(buffer.length(), 0u);
    std::memcpy(buffer.data(), "abc\0def", 8);
    EXPECT_EQ(buffer.length(), 3u);
    EXPECT_STREQ(buffer.c_str(), "abc");
    std::memset(buffer.data(), 'x', buffer.size());
    EXPECT_EQ(buffer.length(), 8u);  // no terminator: never read past the end
    buffer.clear();
    for (size_t i = 0; i < buffer.size(); ++i) EXPECT_EQ(buffer.data()[i], '\0') << i;
}

TEST(CtEqualTest, EqualOnlyForTheSameBytesAndLength) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"secret", "secret", true},
        {"secret", "secreT", false},
        {"secret", "secre", false},
        {"", "x", false},
        {std::string_view("a\0b", 3), "a", false},
    };
    for (const Case &c : cases) EXPECT_EQ(ct_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// More than a pipe holds, while a reader drains it; then a pipe nobody reads.
TEST(WriteAllTest, WritesEveryByteAndReportsABrokenPipe) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    const std::string sent(1 << 20, 'p');
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(read_end.get(), chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<size_t>(got));
    });
    EXPECT_EQ(write_all(write_end.get(), sent.data(), sent.size()), 0);
    EXPECT_EQ(write_end.close(), 0);
    reader.join();
    EXPECT_EQ(received, sent);

    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd(ends[0]).reset();
    const UniqueFd broken(ends[1]);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    EXPECT_EQ(write_all(broken.get(), "x", 1), EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
