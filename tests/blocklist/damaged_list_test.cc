// SPDX-License-Identifier: Apache-2.0
// Damaged list files: refused by open, or by verify where only a full pass
// sees the damage; lookups on them always end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "blocklist_fixture.h"
#include "list_format.h"

namespace pwd_policy_blocklist_test {
namespace {

namespace bl = pwd_policy::blocklist;
namespace detail = pwd_policy::blocklist::detail;

class DamagedListTest : public BlocklistTest {
  protected:
    void SetUp() override {
        BlocklistTest::SetUp();
        std::vector<std::string> words;
        for (int i = 0; i < 100; ++i) words.push_back("word" + std::to_string(i));
        build({write_lines("in", words)}, path("good.pwbl"));
        good_ = read_file(path("good.pwbl"));
        ASSERT_EQ(good_.size(), 32u + 100u * 8u);
    }
    // good_ with its header rewritten, the checksum made to match.
    std::string with_header(std::uint32_t version, std::uint32_t kind, std::uint64_t count,
                            std::uint32_t reserved = 0) const {
        detail::Header header;
        header.version = version;
        header.key_kind = kind;
        header.count = count;
        auto bytes = detail::encode_header(header);
        detail::store_be32(reserved, bytes.data() + 24);
        // The checksum over the changed bytes, as a writer of another
        // version might have made it.
        return with_checksum(std::string(reinterpret_cast<const char *>(bytes.data()), 28)) +
               good_.substr(32);
    }
    static std::string with_checksum(const std::string &first28);
    std::string good_;
};

// The first 32 bits of the SHA-1 of the 28 bytes, as encode_header computes it.
std::string DamagedListTest::with_checksum(const std::string &first28) {
    const auto digest = detail::password_key(
        reinterpret_cast<const unsigned char *>(first28.data()), first28.size(), false);
    unsigned char sum[4];
    detail::store_be32(static_cast<std::uint32_t>(digest >> 32), sum);
    return first28 + std::string(reinterpret_cast<const char *>(sum), 4);
}

TEST_F(DamagedListTest, OpenRefusesADamagedHeaderOrSize) {
    std::string bad_magic = good_;
    bad_magic[0] = 'X';
    std::string bad_checksum = good_;
    bad_checksum[31] = static_cast<char>(bad_checksum[31] ^ 1);
    std::string flipped_count = good_;
    flipped_count[23] = static_cast<char>(flipped_count[23] ^ 1);  // checksum not fixed
    struct Case {
        const char *name;
        std::string bytes;
    } const cases[] = {
        {"empty file", ""},
        {"cut inside the header", good_.substr(0, 20)},
        {"truncated body", good_.substr(0, good_.size() - 8)},
        {"cut inside a key", good_.substr(0, good_.size() - 3)},
        {"extended body", good_ + std::string(8, '\0')},
        {"bad magic", bad_magic},
        {"bad checksum", bad_checksum},
        {"count changed, checksum kept", flipped_count},
        {"wrong count", with_header(1, 1, 101)},
        {"count too small", with_header(1, 1, 99)},
        {"huge count", with_header(1, 1, UINT64_C(1) << 62)},
        {"count wrapping the size", with_header(1, 1, (UINT64_C(1) << 61) + 100)},
        {"unknown version", with_header(2, 1, 100)},
        {"unknown key kind", with_header(1, 2, 100)},
        {"reserved field set", with_header(1, 1, 100, 7)},
    };
    for (const Case &c : cases) {
        write_file(path("bad.pwbl"), c.bytes);
        pwd_blocklist *list = nullptr;
        EXPECT_EQ(pwd_blocklist_open(path("bad.pwbl").c_str(), &list), EINVAL) << c.name;
        EXPECT_EQ(list, nullptr) << c.name;
        pwd_blocklist_close(list);
        bl::ListInfo info;
        std::string error;
        EXPECT_FALSE(bl::verify_list(path("bad.pwbl"), info, error)) << c.name;
        EXPECT_FALSE(bl::read_list_info(path("bad.pwbl"), info, error)) << c.name;
    }
    // The rewritten header itself is sound: the same fields give the good file.
    EXPECT_EQ(with_header(1, 1, 100), good_);
}

TEST_F(DamagedListTest, OpenGivesTheSystemErrorForAMissingFileOrADirectory) {
    pwd_blocklist *list = nullptr;
    EXPECT_EQ(pwd_blocklist_open(path("missing.pwbl").c_str(), &list), ENOENT);
    EXPECT_EQ(pwd_blocklist_open(path("").c_str(), &list), EISDIR);
    EXPECT_EQ(list, nullptr);
}

// A fifo with no writer would hold a blocking open forever: it is refused at
// once, as is every other file that is not a regular one. The alarm ends the
// test with a signal should the open wait.
TEST_F(DamagedListTest, OpenRefusesAFifoAndOtherNonRegularFilesAtOnce) {
    ASSERT_EQ(::mkfifo(path("fifo.pwbl").c_str(), 0600), 0);
    const char *const cases[] = {"fifo.pwbl", "/dev/null", "/dev/zero"};
    for (const char *name : cases) {
        const std::string file = name[0] == '/' ? std::string(name) : path(name);
        pwd_blocklist *list = reinterpret_cast<pwd_blocklist *>(&list);
        ::alarm(5);
        EXPECT_EQ(pwd_blocklist_open(file.c_str(), &list), EINVAL) << file;
        ::alarm(0);
        EXPECT_EQ(list, nullptr) << file;
    }
}

TEST_F(DamagedListTest, VerifyFindsWhatOpenCannotSeeAndLookupsStillEnd) {
    std::string swapped = good_;  // two keys exchanged: unsorted
    std::memcpy(&swapped[32 + 8 * 10], good_.data() + 32 + 8 * 60, 8);
    std::memcpy(&swapped[32 + 8 * 60], good_.data() + 32 + 8 * 10, 8);
    std::string repeated = good_;
    std::memcpy(&repeated[32 + 8 * 41], good_.data() + 32 + 8 * 40, 8);
    std::string reversed = good_;
    for (size_t i = 0; i < 100; ++i)
        std::memcpy(&reversed[32 + 8 * i], good_.data() + 32 + 8 * (99 - i), 8);
    std::string constant = good_;  // every key the same
    for (size_t i = 0; i < 100; ++i) std::memcpy(&constant[32 + 8 * i], good_.data() + 32, 8);
    struct Case {
        const char *name;
        std::string bytes;
        const char *fault;
    } const cases[] = {
        {"two keys swapped", swapped, "not sorted"},
        {"a key repeated", repeated, "repeats the entry before it"},
        {"reversed", reversed, "not sorted"},
        {"one key throughout", constant, "repeats the entry before it"},
    };
    for (const Case &c : cases) {
        write_file(path("bad.pwbl"), c.bytes);
        bl::ListInfo info;
        std::string error;
        EXPECT_FALSE(bl::verify_list(path("bad.pwbl"), info, error)) << c.name;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.name << ": " << error;
        const OpenList list(path("bad.pwbl"));
        ASSERT_EQ(list.result(), 0) << c.name;
        // Any answer, but an answer, for listed and unlisted passwords.
        for (int i = 0; i < 200; ++i) {
            const int answer = list.contains("word" + std::to_string(i));
            EXPECT_TRUE(answer == 0 || answer == 1) << c.name;
        }
    }
    bl::ListInfo info;
    std::string error;
    EXPECT_TRUE(bl::verify_list(path("good.pwbl"), info, error)) << error;
    EXPECT_EQ(info.count, 100u);
}

}  // namespace
}  // namespace pwd_policy_blocklist_test
