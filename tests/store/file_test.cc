// SPDX-License-Identifier: Apache-2.0
// The store's file: the trust rule for the store, its lock and their
// directory; a fifo; ownership and mode over a save; a saver killed midway.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "store_fixture.h"

namespace pwd_policy_store_test {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;
using store::Verdict;

// Runs step in a child process as another user; true when it succeeded.
bool as_other_user(const std::function<bool()> &step) {
    // A failed fork returns -1; the child > 0 test below then gives false and keeps waitpid from
    // being called with -1, which would wait for whatever child the process has.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is switched first, because once setuid has given up root, setgid to a foreign
        // group fails. The && chain means step never runs with root's rights left over. The child
        // ends in _exit, so it runs none of the exit handlers it inherited and never returns into
        // the test.
        const bool done = ::setgid(kOtherGid) == 0 && ::setuid(kOtherUid) == 0 && step();
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    // A child ended by a signal fails WIFEXITED and so counts as a failed step.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Puts text in the file with exactly the given mode, replacing what was there; false when any step
// fails.
bool write_text(const std::string &path, const std::string &text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // A short write counts as a failure, so a test never goes on with half a store.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the chain so that the descriptor is released even when the write
    // failed. The chmod is needed because open's mode is cut by the umask and has no effect on a
    // file that already exists.
    return ::close(fd) == 0 && written && ::chmod(path.c_str(), mode) == 0;
}

std::string read_text(const std::string &path) {
    return pwd_policy_test::file_bytes(path);
}

// A store whose root account has a password of the planter's choice.
std::string planted_store() {
    // The hash is a real one, so a login that trusted this file would succeed. EXPECT is used
    // since ASSERT cannot stand in a function that returns a value.
    char text[PWD_POLICY_SHA256_TEXT_SIZE] = {};
    EXPECT_EQ(login_sha256_encrypt("Planted7Horse", text, "Pl4nt3dSlt"), 0);
    // The store's text format is spelled out by hand here, so a change to that format has to be
    // made here as well.
    return std::string("pwd-policy-store 1\n\nuser root\n  form sha256\n  password ") + text +
           "\n  set 2025-01-01T00:00:00Z\n  history-salt Pl4nt3dSlt\n  history-depth 0\n";
}

// Gives the names, without the directory, of entries in dir that start with the prefix the store
// uses for its temporary copies. A directory that cannot be opened gives an empty list, the same
// as one with no copies.
std::vector<std::string> temporaries(const std::string &dir, const std::string &store_path) {
    std::vector<std::string> found;
    // The prefix comes from the store's own function, so the tests follow if the naming changes.
    const std::string prefix = store::temporary_prefix(store_path);
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) return found;
    while (const dirent *entry = ::readdir(d))
        if (std::string(entry->d_name).rfind(prefix, 0) == 0) found.emplace_back(entry->d_name);
    ::closedir(d);
    return found;
}

// The trust rule's words for a file or directory others may write.
std::string writable_reason(const std::string &path, const char *mode) {
    // The mode is given as the message prints it, four octal digits: "0620" for a store at
    // /d/accounts gives "/d/accounts is writable by group or others (mode 0620); run 'chmod go-w
    // /d/accounts' or choose another path".
    return path + " is writable by group or others (mode " + mode + "); run 'chmod go-w " + path +
           "' or choose another path";
}

// Adds one check to the shared fixture: a store that must not be trusted is turned down alike at
// each way in.
class StoreFileTest : public StoreTest {
  protected:
    // The planted store is refused by both flows and by a reader, each with
    // the same words (reason, when given), and stays as it was.
    void expect_refused(const char *what, const std::string &reason = "") const {
        // Read before the first attempt and compared after the last, so a write by any of the
        // three attempts would show.
        const std::string before = read_text(store_path());
        // This is the planted account's right password, so the refusal cannot be put down to a
        // failed password check.
        const store::AuthResult verdict = login("root", "Planted7Horse");
        EXPECT_EQ(verdict.verdict, Verdict::kStoreUntrusted) << what;
        EXPECT_FALSE(verdict.error.message.empty()) << what;
        // Without a reason the exact words are left to the caller, but the change and the open
        // must still repeat the login's message.
        if (!reason.empty()) {
            EXPECT_EQ(verdict.error.message, reason) << what;
        }
        const store::ChangeResult changed = change("root", "Correct7Horse");
        EXPECT_EQ(changed.outcome, ChangeOutcome::kStoreUntrusted) << what;
        EXPECT_EQ(changed.error.message, verdict.error.message) << what;
        // Opening the store directly, below the two flows, shows that the refusal and its words
        // come from open itself.
        store::StoreError error;
        EXPECT_FALSE(store::AccountStore::open(store_path(), store::AccountStore::Access::kRead,
                                               false, error))
            << what;
        EXPECT_EQ(error.fault, store::StoreFault::kUntrusted) << what;
        EXPECT_EQ(error.message, verdict.error.message) << what;
        EXPECT_EQ(read_text(store_path()), before) << what;
    }
};

TEST_F(StoreFileTest, FilesAnotherUserCouldHaveWrittenAreRefused) {
    // The rules that need no second user: modes, sticky directories, links.
    const std::string dir = tmpdir() + "/own";
    // A directory of its own lets the cases loosen its mode without touching the fixture's
    // directory.
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    set_store_path(dir + "/accounts");
    ASSERT_TRUE(write_text(store_path(), planted_store(), 0600));
    // With owner and modes in order the planted store is accepted, so each refusal below is due to
    // the one thing its case changes.
    ASSERT_EQ(login("root", "Planted7Horse").verdict, Verdict::kAccepted) << "the control case";

    // Nothing in this test makes the lock by hand: the flows that ran before its case must have
    // left it, or the chmod in the loop fails.
    const std::string lock = store_path() + ".lock";
    // Each mode sets a write bit for group (020) or others (002): 0620 has the first, 0602 the
    // second, 0666 both. The sticky bit in 01777 does not excuse a directory, since it stops
    // others from removing files but not from adding them.
    const struct {
        const char *what;
        std::string path;  // given mode, then restored
        mode_t mode;
        mode_t restored;
        std::string reason;
    } kCases[] = {
        {"a group-writable store", store_path(), 0620, 0600, writable_reason(store_path(), "0620")},
        {"a world-writable store", store_path(), 0602, 0600, writable_reason(store_path(), "0602")},
        {"a store anyone may write", store_path(), 0666, 0600,
         writable_reason(store_path(), "0666")},
        {"a group-writable lock", lock, 0660, 0600,
         "the lock file: " + writable_reason(lock, "0660")},
        {"a sticky world-writable directory", dir, 01777, 0700, writable_reason(dir, "1777")},
        {"a group-writable directory", dir, 0770, 0700, writable_reason(dir, "0770")},
    };
    for (const auto &c : kCases) {
        ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0) << c.what;
        expect_refused(c.what, c.reason);
        // Restored before the next case, so that only one mode is wrong at a time.
        ASSERT_EQ(::chmod(c.path.c_str(), c.restored), 0) << c.what;
        // Acceptance must come back with the mode, which shows that a refusal leaves no lasting
        // mark on the store.
        EXPECT_EQ(login("root", "Planted7Horse").verdict, Verdict::kAccepted)
            << c.what << ": trusted again";
    }

    // The file keeps its owner and its 0600 mode through the rename, and link and directory belong
    // to the same user, so the link is the only thing left to object to.
    const std::string real = dir + "/real";
    ASSERT_EQ(::rename(store_path().c_str(), real.c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), store_path().c_str()), 0);
    const store::AuthResult linked = login("root", "Planted7Horse");
    EXPECT_EQ(linked.verdict, Verdict::kStoreUntrusted);
    EXPECT_NE(linked.error.message.find("symbolic link"), std::string::npos)
        << linked.error.message;
    EXPECT_EQ(change("root", "Correct7Horse").outcome, ChangeOutcome::kStoreUntrusted);
}

TEST_F(StoreFileTest, FilesPlantedByAnotherUserAreRefused) {
    // Switching to another uid and giving files away with chown both take root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    // A shared sticky directory where the other user plants files; once the
    // directory is root's own again, what they planted stays theirs.
    const std::string shared = tmpdir() + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    // The other user needs search permission on the parent directory to reach shared at all.
    ASSERT_EQ(::chmod(tmpdir().c_str(), 0755), 0);
    // A separate chmod, because mkdir's mode is cut by the umask and the planting needs write
    // permission for others.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    set_store_path(shared + "/accounts");
    const std::string path = store_path();

    // Written in the child, so the file belongs to the other user; its 0600 mode is beyond
    // reproach, which leaves ownership as the only ground for refusal.
    ASSERT_TRUE(as_other_user([&] { return write_text(path, planted_store(), 0600); }));
    // Closed again before the check, or the writable directory would be refused first and hide the
    // rule under test.
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    expect_refused("a store planted by another user");
    const store::AuthResult verdict = login("root", "Planted7Horse");
    // The number in the message is the uid the child ran as, so this text must agree with
    // kOtherUid.
    EXPECT_NE(verdict.error.message.find("belongs to another user (uid 65534)"), std::string::npos)
        << verdict.error.message;

    // The store is root's, the lock the other user's (who could hold it).
    ASSERT_EQ(::unlink((path + ".lock").c_str()), 0);
    // Changing the owner alone turns the planted file into an acceptable store; its contents and
    // mode stay as they were.
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The old lock was removed above so that this open creates a new file, owned by the other
    // user.
    ASSERT_TRUE(as_other_user([&] { return write_text(path + ".lock", "", 0600); }));
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    expect_refused("a lock planted by another user");
    ASSERT_EQ(::unlink((path + ".lock").c_str()), 0);
    // Removing the foreign lock is enough to be accepted again, so the lock was the only cause.
    ASSERT_EQ(login("root", "Planted7Horse").verdict, Verdict::kAccepted) << "the control case";

    // A directory the other user made, holding a store root made.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string theirs = shared + "/theirs";
    // Mode 0755 gives no write bit to group or others, so only the directory's owner can be the
    // reason. That owner could still rename or replace files in it, whoever owns them.
    ASSERT_TRUE(as_other_user([&] { return ::mkdir(theirs.c_str(), 0755) == 0; }));
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    set_store_path(theirs + "/accounts");
    ASSERT_TRUE(
        as_other_user([&] { return write_text(theirs + "/accounts", planted_store(), 0600); }));
    // Store and mode are now in order, which leaves the directory made by the other user as the
    // one flaw.
    ASSERT_EQ(::chown(store_path().c_str(), 0, 0), 0);
    expect_refused("a directory made by another user");
}

TEST_F(StoreFileTest, ADirectoryLinkOfAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    // Root's store in root's directory, and a way to it through a link in a
    // shared sticky directory: the other user's link is refused, root's own
    // is followed.
    ASSERT_EQ(change("alice", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    // Kept before the path is switched, so the store can be read without going through the link.
    const std::string real_store = store_path();
    const std::string shared = tmpdir() + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tmpdir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string link = shared + "/dir";
    const std::string before = read_text(real_store);
    // The link leads back to the fixture's directory, so shared/dir/accounts and real_store are
    // one file.
    ASSERT_TRUE(as_other_user([&] { return ::symlink(tmpdir().c_str(), link.c_str()) == 0; }));
    set_store_path(link + "/accounts");
    // The password is right and the store behind the link is root's, so the link's owner alone
    // decides.
    const store::AuthResult refused = login("alice", "Correct7Horse");
    EXPECT_EQ(refused.verdict, Verdict::kStoreUntrusted);
    EXPECT_NE(refused.error.message.find("symbolic link that another user owns"), std::string::npos)
        << refused.error.message;
    EXPECT_EQ(change("alice", "Second7Horse").outcome, ChangeOutcome::kStoreUntrusted);
    EXPECT_EQ(read_text(real_store), before);

    ASSERT_EQ(::unlink(link.c_str()), 0);
    // Same place and same target, with shared still sticky and open to others; only the link's
    // owner differs. A directory like shared may therefore hold root's link on the way, though it
    // may not hold the store itself.
    ASSERT_EQ(::symlink(tmpdir().c_str(), link.c_str()), 0);
    EXPECT_EQ(login("alice", "Correct7Horse").verdict, Verdict::kAccepted);
}

TEST_F(StoreFileTest, AFifoAtTheStorePathOrLockFailsAtOnce) {
    // Nobody writes to a fifo: an open that waited would wait forever.
    ::alarm(20);
    // The alarm's default action ends the test process after 20 seconds, so an open that hangs
    // fails the run instead of blocking it; the time check at the end is stricter.
    const auto started = std::chrono::steady_clock::now();
    const std::string lock = store_path() + ".lock";
    const struct {
        std::string fifo;
        std::string reason;
    } kCases[] = {
        {store_path(), store_path() + " is not a regular file; remove it or choose another path"},
        {lock,
         "the lock file: " + lock + " is not a regular file; remove it or choose another path"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.fifo);
        ::unlink(store_path().c_str());
        ::unlink(lock.c_str());
        // Both paths are cleared each round, and either may be absent, so the unlink results are
        // not checked. In the lock round there is no store at all, yet the answer must be the
        // refusal and not an unknown user.
        ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0);
        const store::AuthResult verdict = login("alice", "Correct7Horse");
        EXPECT_EQ(verdict.verdict, Verdict::kStoreUntrusted);
        EXPECT_EQ(verdict.error.message, c.reason);
        const store::ChangeResult changed = change("alice", "Correct7Horse");
        EXPECT_EQ(changed.outcome, ChangeOutcome::kStoreUntrusted);
        EXPECT_EQ(changed.error.message, c.reason);
    }
    ::alarm(0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(StoreFileTest, ASaveKeepsOwnerGroupAndMode) {
    // Under umask 0 a file keeps each bit it is created with, so the 0600 found below must be the
    // store's own choice.
    const mode_t saved_umask = ::umask(0);
    ASSERT_EQ(change("alice", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    ::umask(saved_umask);
    struct stat info {};
    ASSERT_EQ(::stat(store_path().c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "a new store, even under umask 0";
    EXPECT_EQ(info.st_uid, ::geteuid());

    // root:other 0640 when root runs the tests, else the user's own group.
    const gid_t group = ::geteuid() == 0 ? kOtherGid : ::getegid();
    ASSERT_EQ(::chown(store_path().c_str(), ::geteuid(), group), 0);
    // Reading by the group is no breach of the trust rule, which looks at write bits, so the
    // change below goes through.
    ASSERT_EQ(::chmod(store_path().c_str(), 0640), 0);
    ASSERT_EQ(change("alice", "Second7Horse").outcome, ChangeOutcome::kChanged);
    // Looked up by path again, because a save that puts a new file in place has to carry owner,
    // group and mode over to it.
    ASSERT_EQ(::stat(store_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_gid, group);
    // Not even the owner may write this file, yet the change must succeed and leave it at 0400.
    ASSERT_EQ(::chmod(store_path().c_str(), 0400), 0);
    ASSERT_EQ(change("alice", "Third7Horse").outcome, ChangeOutcome::kChanged);
    ASSERT_EQ(::stat(store_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0400u);
    EXPECT_EQ(login("alice", "Third7Horse").verdict, Verdict::kAccepted);
}

TEST_F(StoreFileTest, NoTemporaryCopyOutlivesASaverKilledMidway) {
    // A store large enough that a save takes a while.
    {
        // The block ends the life of accounts before a saver process opens the same store for
        // update.
        store::StoreError error;
        auto accounts = store::AccountStore::open(
            store_path(), store::AccountStore::Access::kUpdate, true, error);
        ASSERT_TRUE(accounts) << error.message;
        // Hashed once and used for all 20000 texts (5000 accounts with one password and three
        // history entries each), which keeps the setup quick.
        char text[PWD_POLICY_SHA256_TEXT_SIZE] = {};
        ASSERT_EQ(login_sha256_encrypt("Correct7Horse", text, "Qw3rTy9UiO"), 0);
        for (int i = 0; i < 5000; ++i) {
            store::Account &account = accounts->add("user" + std::to_string(i));
            account.password = text;
            account.history_salt = "Qw3rTy9UiO";
            account.history.assign(3, text);
        }
        ASSERT_TRUE(accounts->save(error)) << error.message;
    }
    const std::string good = read_text(store_path());

    // A kill can also land after the copy is gone again, so the attempt is repeated, up to 50
    // times, until one is left behind.
    bool left_one = false;
    for (int attempt = 0; attempt < 50 && !left_one; ++attempt) {
        const pid_t saver = ::fork();
        if (saver == 0) {
            // The saver writes back what it read, so the bytes of the store are the same however
            // many saves finish before the kill.
            for (;;) {
                store::StoreError error;
                auto accounts = store::AccountStore::open(
                    store_path(), store::AccountStore::Access::kUpdate, false, error);
                if (!accounts || !accounts->save(error)) ::_exit(1);
            }
        }
        // Must come before the kill: a failed fork gives -1, and kill with -1 signals every
        // process this user may signal.
        ASSERT_GT(saver, 0);
        // Killed the moment a temporary copy shows.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (temporaries(tmpdir(), store_path()).empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::kill(saver, SIGKILL);
        int status = 0;
        // Only after the saver is reaped is it certain that it can no longer remove or rename its
        // copy, so the listing comes later.
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        // A saver whose open or save failed leaves by _exit(1), which is no signal and fails here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself";
        left_one = !temporaries(tmpdir(), store_path()).empty();
    }
    ASSERT_TRUE(left_one) << "no kill landed inside a save";
    EXPECT_EQ(read_text(store_path()), good) << "the store itself is whole";

    // The next change sweeps it under the lock.
    ASSERT_EQ(change("alice", "Correct7Horse").outcome, ChangeOutcome::kCreated);
    // The killed saver's lock did not block this change either. alice is not among user0 to
    // user4999, which is why the change created an account.
    EXPECT_TRUE(temporaries(tmpdir(), store_path()).empty());
    // A reader leaves them to the next writer: it holds only a shared lock.
    ASSERT_TRUE(write_text(tmpdir() + "/" + store::temporary_prefix(store_path()) + "Ab12Cd",
                           "partial", 0600));
    EXPECT_EQ(login("alice", "Correct7Horse").verdict, Verdict::kAccepted);
    // The one copy is the file made by hand above, since the change before it had cleared the
    // rest.
    EXPECT_EQ(temporaries(tmpdir(), store_path()).size(), 1u);
    ASSERT_EQ(change("alice", "Second7Horse").outcome, ChangeOutcome::kChanged);
    EXPECT_TRUE(temporaries(tmpdir(), store_path()).empty());
}

}  // namespace
}  // namespace pwd_policy_store_test
