// SPDX-License-Identifier: Apache-2.0
// The trust rule of front ends: a list only root or the user could write.
#include <sys/stat.h>
#include <unistd.h>

#include "blocklist_fixture.h"
#include "trust_words.h"

namespace pwd_policy_blocklist_test {
namespace {

namespace bl = pwd_policy::blocklist;

using TrustTest = BlocklistTest;

TEST_F(TrustTest, OnlyAListOfRootOrTheUserWritableByItsOwnerIsOpened) {
    // Only root can give a file to another user, which most of the cases need.
    if (::geteuid() != 0) GTEST_SKIP() << "changes file owners: runs as root";
    build({write_lines("in", {"listed"})}, path("list.pwbl"));
    // Longer than the 32-byte header, so that it is the content and not the size that makes it no
    // list.
    write_file(path("not-a-list"), "plain text, long enough to hold a header....");
    ::chmod(path("not-a-list").c_str(), 0644);
    // Passed to open_trusted as the user to judge for. The process itself stays root, so the
    // refusals come from the owner and mode checks and not from the system denying access.
    constexpr uid_t kUser = 4242;
    struct Case {
        const char *name;
        std::string file;
        uid_t owner;
        mode_t mode;
        uid_t user;
        bl::TrustFault fault;
        const char *words;
    } const cases[] = {
        {"root's, 0644", path("list.pwbl"), 0, 0644, kUser, bl::TrustFault::kNone, "usable"},
        {"the user's, 0600", path("list.pwbl"), kUser, 0600, kUser, bl::TrustFault::kNone,
         "usable"},
        {"another user's", path("list.pwbl"), 777, 0644, kUser, bl::TrustFault::kForeignOwner,
         "belongs to another user (uid 777)"},
        {"group-writable", path("list.pwbl"), 0, 0664, kUser, bl::TrustFault::kWritableByOthers,
         "mode 0664"},
        {"world-writable", path("list.pwbl"), kUser, 0646, kUser, bl::TrustFault::kWritableByOthers,
         "writable by group or others"},
        {"a directory", path(""), 0, 0700, kUser, bl::TrustFault::kNotRegularFile,
         "not a regular file"},
        {"missing", path("missing"), 0, 0644, kUser, bl::TrustFault::kCannotOpen,
         "No such file or directory"},
        {"trusted but not a list", path("not-a-list"), 0, 0644, kUser, bl::TrustFault::kNotAList,
         "is not a valid list or is damaged"},
    };
    // Several cases share list.pwbl, so each sets both owner and mode and none depends on the one
    // before.
    for (const Case &c : cases) {
        // The missing file has nothing to set an owner or mode on.
        if (c.fault != bl::TrustFault::kCannotOpen) {
            ASSERT_EQ(::chown(c.file.c_str(), c.owner, 0), 0) << c.name;
            ASSERT_EQ(::chmod(c.file.c_str(), c.mode), 0) << c.name;
        }
        pwd_blocklist *list = nullptr;
        bl::TrustProblem problem;
        const bool opened = bl::open_trusted(c.file.c_str(), c.user, &list, problem);
        EXPECT_EQ(opened, c.fault == bl::TrustFault::kNone) << c.name;
        EXPECT_EQ(problem.fault, c.fault) << c.name;
        // The list is set exactly when the call succeeds; after a refusal it stays null, which the
        // close below accepts.
        EXPECT_EQ(list != nullptr, opened) << c.name;
        if (list != nullptr) {
            EXPECT_EQ(pwd_blocklist_contains(list, "listed", 6), 1) << c.name;
        }
        pwd_blocklist_close(list);
        // Also called for an opened list, where the fault is kNone and the text says "usable".
        const std::string words = bl::describe_trust_problem(c.file, problem);
        EXPECT_NE(words.find(c.words), std::string::npos) << c.name << ": " << words;
        // The text has to name the file whatever the fault, so that a message standing alone tells
        // which list is meant.
        EXPECT_NE(words.find(c.file), std::string::npos) << c.name << ": " << words;
    }
    ::chmod(path("").c_str(), 0700);
}

}  // namespace
}  // namespace pwd_policy_blocklist_test
