// SPDX-License-Identifier: Apache-2.0
// The built list replaces the old one by rename: a process that has the old
// list mapped keeps all of it, and a failed build leaves the old one whole.
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "blocklist_fixture.h"
#include "dir_entries.h"

namespace pwd_policy_blocklist_test {
namespace {

namespace bl = pwd_policy::blocklist;
using BuildOutputTest = BlocklistTest;
using pwd_policy_test::entries_of;

TEST_F(BuildOutputTest, TheOldListStaysWholeForWhoeverHasItMapped) {
    const std::string list = path("known.pwbl");
    build({write_lines("old", {"summer2024!", "winter2023?"})}, list);
    const std::string old_bytes = read_file(list);
    struct stat before {};
    ASSERT_EQ(::stat(list.c_str(), &before), 0);
    const OpenList mapped(list);
    ASSERT_EQ(mapped.result(), 0);
    ASSERT_EQ(mapped.contains("summer2024!"), 1);

    build({write_lines("new", {"autumn2022#"})}, list);
    struct stat after {};
    ASSERT_EQ(::stat(list.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed over the old";
    EXPECT_EQ(after.st_mode & 07777, 0644u);
    EXPECT_EQ(mapped.contains("summer2024!"), 1) << "the mapped list is the old one, whole";
    EXPECT_EQ(mapped.contains("winter2023?"), 1);
    EXPECT_EQ(mapped.contains("autumn2022#"), 0);
    const OpenList fresh(list);
    EXPECT_EQ(fresh.contains("autumn2022#"), 1);
    EXPECT_EQ(fresh.contains("summer2024!"), 0);

    // A build that fails leaves the list as it was and nothing beside it.
    const std::set<std::string> entries = entries_of(path(""));
    bl::BuildSummary summary;
    std::string error;
    bl::BuildOptions options;
    options.format = bl::InputFormat::kSha1;
    write_file(path("bad"), "not a hash\n");
    const std::string now = read_file(list);
    EXPECT_FALSE(bl::build_list({path("bad")}, list, options, summary, error));
    EXPECT_EQ(read_file(list), now);
    std::set<std::string> with_bad = entries;
    with_bad.insert("bad");
    EXPECT_EQ(entries_of(path("")), with_bad);
    EXPECT_NE(now, old_bytes);
}

}  // namespace
}  // namespace pwd_policy_blocklist_test
