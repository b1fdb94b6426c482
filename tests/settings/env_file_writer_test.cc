// SPDX-License-Identifier: Apache-2.0
// The writer in every situation a setting's path can be in, and the readers
// against files that could make them wait.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dir_entries.h"
#include "file_bytes.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

constexpr const char *kName = PWD_POLICY_ENV_STRONG;
// Last part of kName, as a directory listing shows it. The names of the temporary files are built
// from it as well.
constexpr const char *kBase = "pwd_policy_strong_env";
constexpr int kNewValue = 12;

// The exact 21 bytes the writer stores: 12 becomes "12" and 19 NULs.
std::string content_of(int value) {
    std::string text = std::to_string(value);
    text.resize(21, '\0');
    return text;
}

// The run's lines are compared whole, so the text must match the writer's to the byte, the line
// ending included.
std::string open_warning(const std::string &path, int error) {
    return "% Warning: failed to open env file (" + path + "), errno(" + std::to_string(error) +
           ").\r\n";
}
std::string write_warning(int error) {
    return "% Warning: failed to write env str to file, errno(" + std::to_string(error) + ").\r\n";
}

// Runs the writer in a child (so that its umask, file size limit and user stay
// there) under alarm(): a writer that blocks is killed. The child's debug
// lines come back through a pipe, each ended by a NUL.
struct WriterRun {
    // True only for exit status 0. A child killed by the alarm, one that could not set its limit
    // (3) or user (4), and one that could not send its report (1) all leave it false.
    bool finished = false;
    std::vector<std::string> lines;
};

// The defaults for the limit and the user mean "leave as it is". Table rows fill this by position,
// so {022, 10} is a umask and a limit of 10 bytes; a change in the order of the fields would
// change the rows' meaning.
struct WriterEnvironment {
    mode_t umask = 022;
    rlim_t file_size_limit = RLIM_INFINITY;
    const struct passwd *as_user = nullptr;
};

// Writes kNewValue to the named setting under the given environment. A failed pipe or fork returns
// a default result, which callers see as not finished.
WriterRun run_writer(const char *name, const WriterEnvironment &environment) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(5);
        ::umask(environment.umask);
        // Going past the limit raises SIGXFSZ, which kills by default. Ignored, it lets write()
        // fail with EFBIG, the error the writer has to report.
        if (environment.file_size_limit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {environment.file_size_limit, environment.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        }
        // The order matters: groups first, then the group id, then the user id. Once setuid has
        // given up root, the process may no longer change its groups.
        if (environment.as_user != nullptr &&
            (::setgroups(0, nullptr) != 0 || ::setgid(environment.as_user->pw_gid) != 0 ||
             ::setuid(environment.as_user->pw_uid) != 0))
            ::_exit(4);
        // Lines captured by the parent came along with the fork and would otherwise be reported as
        // this writer's.
        clear_logs();
        pwd_policy_set_env_info(name, kNewValue);
        std::string report;
        for (const std::string &line : debug_lines()) report += line + '\0';
        // The file size limit applies to files and not to pipes, so the report gets through even
        // with a limit of 0.
        const bool sent =
            ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string report;
    char chunk[512];
    // Reads to the end of the stream before waiting for the child. In the other order a report
    // larger than the pipe holds would leave both sides waiting. The end comes only because the
    // parent has closed its own write end.
    for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<size_t>(got));
    ::close(fds[0]);
    int status = 0;
    WriterRun run;
    run.finished =
        ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Cuts the report at each NUL: "a", NUL, "b", NUL gives two lines. Text after the last NUL
    // would be dropped, but the child ends each line with one.
    for (size_t start = 0, end; (end = report.find('\0', start)) != std::string::npos;
         start = end + 1)
        run.lines.push_back(report.substr(start, end - start));
    return run;
}

// A process id that belonged to a writer that has exited.
pid_t dead_pid() {
    // The wait matters: until it is collected, an exited child is a zombie whose process id still
    // exists.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Opens the debug gate for every test and makes the directories reachable for a second user, so
// that children running as "nobody" can read the gate and log their warnings. Files for each case
// are laid out by make_old and the table's prepare functions.
class EnvFileWriterTest : public SettingsTest {
  public:
    // The table's rows prepare and check through these.
    using SettingsTest::env_dir;
    using SettingsTest::tmpdir;

    void SetUp() override {
        SettingsTest::SetUp();
        // Null where the system has no such user; can_switch_users() has to be asked before it is
        // used.
        nobody_ = ::getpwnam("nobody");
        // The other user must reach the settings and the debug switch.
        for (const std::string &dir : {tmpdir(), tmpdir() + "/libpub", env_dir()})
            ::chmod(dir.c_str(), 0755);
        // The gate is itself a file, opened here once for all children. The mode set next lets a
        // writer running as "nobody" read it whatever umask the tests started with.
        debug_on();
        ::chmod(env_path(PWD_POLICY_ENV_DEBUG_API).c_str(), 0644);
    }
    bool can_switch_users() const { return nobody_ != nullptr && ::geteuid() == 0; }
    std::string setting() const { return env_path(kName); }
    // Lies beside "libpub", outside the settings directory, so link targets kept here do not show
    // up in setting_dir_entries(). Tests that need it create it themselves.
    std::string store() const { return tmpdir() + "/store"; }
    // The setting's old file: value 8 with this mode (and nobody's owners when
    // the tests can give them).
    void make_old(const std::string &path, mode_t mode) {
        // O_EXCL demands that nothing is at the path yet, so callers clear it first. The mode
        // given here is subject to the umask; the chmod below sets the exact one.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        const std::string old = content_of(8);
        ASSERT_EQ(::write(fd, old.data(), old.size()), 21);
        ::close(fd);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (can_switch_users()) {
            ASSERT_EQ(::chown(path.c_str(), nobody_->pw_uid, nobody_->pw_gid), 0);
        }
    }
    // Leaves out the debug switch, which SetUp always puts there, so a clean result is just the
    // setting's own name.
    std::set<std::string> setting_dir_entries() const {
        std::set<std::string> names = entries_of(env_dir());
        names.erase("pwd_policy_debug_api_env");
        return names;
    }

    const struct passwd *nobody_ = nullptr;
};

TEST_F(EnvFileWriterTest, ExistingFileKeepsItsModeAndOwnersUnderAnyUmask) {
    for (const mode_t mode : {0644u, 0600u, 0640u, 0666u}) {
        // A newly created file loses the bits in the umask, so a writer that replaces the file has
        // to restore the mode: 0666 under 077 would otherwise come out as 0600.
        for (const mode_t umask : {000u, 022u, 077u}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " umask " + std::to_string(umask));
            std::filesystem::remove(setting());
            make_old(setting(), mode);
            const WriterRun run = run_writer(kName, {umask});
            ASSERT_TRUE(run.finished);
            EXPECT_TRUE(run.lines.empty());
            EXPECT_EQ(file_bytes(setting()), content_of(kNewValue));
            struct stat info {};
            // lstat looks at the path itself, so a link left in the file's place would not pass as
            // a regular file.
            ASSERT_EQ(::lstat(setting().c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, mode);
            // Without root the old file already belongs to the user who runs the tests, and
            // unchanged owners would prove nothing.
            if (can_switch_users()) {
                EXPECT_EQ(info.st_uid, nobody_->pw_uid);
                EXPECT_EQ(info.st_gid, nobody_->pw_gid);
            }
            EXPECT_EQ(setting_dir_entries(), std::set<std::string>{kBase});
        }
    }
}

// One row per situation: what is at the setting's path before, and what the
// writer must leave and say.
struct Situation {
    const char *what;
    // Runs before the writer, on a directory that holds only the debug switch and with no store.
    std::function<void(EnvFileWriterTest &)> prepare;
    // as_user stays null in the rows; the loop sets it for kNobody, since the user is known only
    // once SetUp has run.
    WriterEnvironment environment;
    // kAny: whoever runs the tests; kRoot: root, with "nobody" owning files;
    // kNobody: the writer runs as "nobody".
    enum class Writer { kAny, kRoot, kNobody } writer;
    const char *name;  // the setting's name
    // After the write:
    std::function<std::string(EnvFileWriterTest &)> warning;  // "" for none
    std::function<void(EnvFileWriterTest &)> check;
};

// Each row goes through the same steps: clear the directory, prepare, run the writer in a child,
// compare its warnings, then check what is on disk. Rows share nothing but the debug switch, so
// their order does not matter.
TEST_F(EnvFileWriterTest, EverySituationGivesItsBytesModeLinkAndWarning) {
    const std::string new_bytes = content_of(kNewValue);
    const std::string old_bytes = content_of(8);
    // Gives file type and permissions together, without following a link. A missing path gives 0,
    // which equals none of the expected modes.
    auto mode_of = [](const std::string &path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : mode_t{0};
    };
    auto no_warning = [](EnvFileWriterTest &) { return std::string(); };
    // A file size limit the new bytes do not fit: the old file stays whole,
    // with nothing beside it.
    auto old_file = [](EnvFileWriterTest &t) { t.make_old(t.setting(), 0644); };
    auto too_big = [](EnvFileWriterTest &) { return write_warning(EFBIG); };
    // With a limit of 10, part of the 21 new bytes can be written before the failure. The old
    // value must still be whole, so those bytes may not have gone into the setting's file.
    auto old_kept = [&](EnvFileWriterTest &t) {
        EXPECT_EQ(file_bytes(t.setting()), old_bytes);
        EXPECT_EQ(t.setting_dir_entries(), std::set<std::string>{kBase});
    };
    const pid_t gone = dead_pid();
    // Follows the pattern name, pid, count. With pid 4242 it is "pwd_policy_strong_env.4242.3".
    const std::string dead_temp = std::string(kBase) + "." + std::to_string(gone) + ".3";
    const std::string live_temp = std::string(kBase) + ".1.0";  // init never dies

    const Situation situations[] = {
        {"missing file, umask 022: 0644",
         [](EnvFileWriterTest &) {},
         {022},
         Situation::Writer::kAny,
         kName,
         no_warning,
         [&](EnvFileWriterTest &t) {
             EXPECT_EQ(file_bytes(t.setting()), new_bytes);
             EXPECT_EQ(mode_of(t.setting()), S_IFREG | 0644);
             EXPECT_EQ(t.setting_dir_entries(), std::set<std::string>{kBase});
         }},
        {"missing file, umask 077: 0600",
         [](EnvFileWriterTest &) {},
         {077},
         Situation::Writer::kAny,
         kName,
         no_warning,
         [&](EnvFileWriterTest &t) {
             EXPECT_EQ(file_bytes(t.setting()), new_bytes);
             // The umask removes the group and other bits: 0644 & ~077 is 0600.
             EXPECT_EQ(mode_of(t.setting()), S_IFREG | 0600);
         }},
        {"missing directory",
         [](EnvFileWriterTest &) {},
         {},
         Situation::Writer::kAny,
         PWD_POLICY_ENV_DIR "/gone/pwd_policy_strong_env",
         [](EnvFileWriterTest &t) {
             return open_warning(t.tmpdir() + PWD_POLICY_ENV_DIR "/gone/" + kBase, ENOENT);
         },
         [&](EnvFileWriterTest &t) {
             EXPECT_FALSE(std::filesystem::exists(t.env_dir() + "/gone"));
         }},
        {"link owned by the writer is followed",
         [](EnvFileWriterTest &t) {
             std::filesystem::create_directories(t.store());
             t.make_old(t.store() + "/kept", 0640);
             // A relative target counts from the link's own directory: two levels up from the
             // settings directory is tmpdir(). Resolving it against the working directory would
             // miss the file.
             ASSERT_EQ(::symlink("../../store/kept", t.setting().c_str()), 0);
         },
         {},
         Situation::Writer::kAny,
         kName,
         no_warning,
         [&](EnvFileWriterTest &t) {
             EXPECT_TRUE(std::filesystem::is_symlink(t.setting()));
             EXPECT_EQ(file_bytes(t.store() + "/kept"), new_bytes);
             EXPECT_EQ(mode_of(t.store() + "/kept"), S_IFREG | 0640);
             // The new content went to the link's target, and no temporary file is left in the
             // target's directory or, checked next, in the link's.
             EXPECT_EQ(entries_of(t.store()), std::set<std::string>{"kept"});
             EXPECT_EQ(t.setting_dir_entries(), std::set<std::string>{kBase});
         }},
        {"link owned by another user is replaced, its target untouched",
         [](EnvFileWriterTest &t) {
             std::filesystem::create_directories(t.store());
             t.make_old(t.store() + "/victim", 0600);
             ASSERT_EQ(::symlink((t.store() + "/victim").c_str(), t.setting().c_str()), 0);
             // lchown changes the link itself; chown would follow it and change the victim file
             // instead.
             ASSERT_EQ(::lchown(t.setting().c_str(), t.nobody_->pw_uid, t.nobody_->pw_gid), 0);
         },
         {},
         Situation::Writer::kRoot,
         kName,
         no_warning,
         [&](EnvFileWriterTest &t) {
             // The link is gone and a new regular file stands in its place, with the mode a
             // missing file gets under umask 022.
             EXPECT_EQ(mode_of(t.setting()), S_IFREG | 0644);
             EXPECT_EQ(file_bytes(t.setting()), new_bytes);
             EXPECT_EQ(file_bytes(t.store() + "/victim"), old_bytes);
             EXPECT_EQ(entries_of(t.store()), std::set<std::string>{"victim"});
         }},
        {"another user's own link is followed when that user writes",
         [](EnvFileWriterTest &t) {
             std::filesystem::create_directories(t.store());
             // Gives the store to "nobody", so that the writer running as that user may create and
             // rename files beside the link's target.
             ASSERT_EQ(::chown(t.store().c_str(), t.nobody_->pw_uid, t.nobody_->pw_gid), 0);
             t.make_old(t.store() + "/own", 0644);
             ASSERT_EQ(::symlink((t.store() + "/own").c_str(), t.setting().c_str()), 0);
             ASSERT_EQ(::lchown(t.setting().c_str(), t.nobody_->pw_uid, t.nobody_->pw_gid), 0);
         },
         {},
         Situation::Writer::kNobody,
         kName,
         no_warning,
         [&](EnvFileWriterTest &t) {
             EXPECT_TRUE(std::filesystem::is_symlink(t.setting()));
             EXPECT_EQ(file_bytes(t.store() + "/own"), new_bytes);
             EXPECT_EQ(mode_of(t.store() + "/own"), S_IFREG | 0644);
             EXPECT_EQ(entries_of(t.store()), std::set<std::string>{"own"});
         }},
        {"directory at the path",
         [](EnvFileWriterTest &t) { std::filesystem::create_directory(t.setting()); },
         {},
         Situation::Writer::kAny,
         kName,
         [](EnvFileWriterTest &t) { return open_warning(t.setting(), EISDIR); },
         [&](EnvFileWriterTest &t) {
             EXPECT_TRUE(std::filesystem::is_directory(t.setting()));
             EXPECT_TRUE(std::filesystem::is_empty(t.setting()));
             EXPECT_EQ(t.setting_dir_entries(), std::set<std::string>{kBase});
         }},
        {"fifo without a reader",
         [](EnvFileWriterTest &t) { ASSERT_EQ(::mkfifo(t.setting().c_str(), 0644), 0); },
         {},
         Situation::Writer::kAny,
         kName,
         [](EnvFileWriterTest &t) { return open_warning(t.setting(), ENXIO); },
         [&](EnvFileWriterTest &t) {
             // Opening a fifo for writing without blocking fails with ENXIO when no reader is
             // there. An open that blocks would be ended by the child's alarm and show as a run
             // that did not finish.
             EXPECT_EQ(mode_of(t.setting()), S_IFIFO | 0644);
             EXPECT_EQ(t.setting_dir_entries(), std::set<std::string>{kBase});
         }},
        {"link to /dev/full is written in place",
         [](EnvFileWriterTest &t) { ASSERT_EQ(::symlink("/dev/full", t.setting().c_str()), 0); },
         {},
         Situation::Writer::kAny,
         kName,
         [](EnvFileWriterTest &) { return write_warning(ENOSPC); },
         [&](EnvFileWriterTest &t) {
             // /dev/full can be opened but fails each write with ENOSPC. That warning shows the
             // write went through the link, and the link must survive it.
             EXPECT_TRUE(std::filesystem::is_symlink(t.setting()));
             EXPECT_EQ(t.setting_dir_entries(), std::set<std::string>{kBase});
         }},
        {"file writable, directory not: written in place",
         [](EnvFileWriterTest &t) {
             t.make_old(t.setting(), 0666);
             // make_old gave the file to "nobody"; root takes it back. Together with the
             // directory's mode 0755 this leaves the writer able to write the file but not to
             // create or rename anything beside it.
             ASSERT_EQ(::chown(t.setting().c_str(), 0, 0), 0);
         },
         {},
         Situation::Writer::kNobody,
         kName,
         no_warning,
         [&](EnvFileWriterTest &t) {
             EXPECT_EQ(file_bytes(t.setting()), new_bytes);
             struct stat info {};
             ASSERT_EQ(::stat(t.setting().c_str(), &info), 0);
             EXPECT_EQ(info.st_mode, S_IFREG | 0666);
             // Still owned by root: a file newly made by the writer would belong to "nobody".
             EXPECT_EQ(info.st_uid, 0u);
             EXPECT_EQ(t.setting_dir_entries(), std::set<std::string>{kBase});
         }},
        {"no room at all: the write fails",
         old_file,
         {022, 0},
         Situation::Writer::kAny,
         kName,
         too_big,
         old_kept},
        {"room for 10 bytes: a short write, then the failure",
         old_file,
         {022, 10},
         Situation::Writer::kAny,
         kName,
         too_big,
         old_kept},
        {"a dead writer's temporary file is swept, a live one's kept",
         [&](EnvFileWriterTest &t) {
             t.make_old(t.setting(), 0644);
             t.make_old(t.env_dir() + "/" + dead_temp, 0644);
             t.make_old(t.env_dir() + "/" + live_temp, 0644);
         },
         {},
         Situation::Writer::kAny,
         kName,
         no_warning,
         [&](EnvFileWriterTest &t) {
             EXPECT_EQ(file_bytes(t.setting()), new_bytes);
             // Both leftovers look alike except for the pid in their names, and that alone decides
             // which one goes.
             EXPECT_EQ(t.setting_dir_entries(), (std::set<std::string>{kBase, live_temp}));
         }},
    };

    for (const Situation &situation : situations) {
        SCOPED_TRACE(situation.what);
        // A missing precondition counts as a failure and not as a skip, so these rows cannot drop
        // out unnoticed. The remaining rows still run.
        if (situation.writer != Situation::Writer::kAny && !can_switch_users()) {
            ADD_FAILURE() << "needs root and the user 'nobody'";
            continue;
        }
        for (const auto &entry : std::filesystem::directory_iterator(env_dir())) {
            // The debug switch has to survive the clearing, or the gate would close and the
            // expected warnings would not appear.
            if (entry.path().filename() != "pwd_policy_debug_api_env")
                std::filesystem::remove_all(entry.path());
        }
        std::filesystem::remove_all(store());
        situation.prepare(*this);
        WriterEnvironment environment = situation.environment;
        if (situation.writer == Situation::Writer::kNobody) environment.as_user = nobody_;
        const WriterRun run = run_writer(situation.name, environment);
        ASSERT_TRUE(run.finished) << "the writer did not finish";
        const std::string expected = situation.warning(*this);
        if (expected.empty()) {
            // The streamed part is evaluated only when the check fails, so front() is never called
            // on an empty list.
            EXPECT_TRUE(run.lines.empty()) << run.lines.front();
        } else {
            EXPECT_EQ(run.lines, std::vector<std::string>{expected});
        }
        situation.check(*this);
    }
}

// Every getter in a child under alarm(): one that blocks is killed.
struct ReaderAnswer {
    bool finished = false;
    // -2 stands for "no answer came back", as -1 and 0 are results a reader can really give.
    int raw = -2;
    int flag = -2;
};

// Returns the raw value of the named setting and the strong flag. The flag is always read from its
// own setting, whatever name was passed.
ReaderAnswer read_in_child(const char *name) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(3);
        const int answer[2] = {pwd_policy_get_env_info(name), pwd_policy_get_strong_enable_flag()};
        // The diagnostic gate reads the same way.
        (void)pwd_policy_chk_pwd_safety("abc", 3);
        ::_exit(::write(fds[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
    }
    ::close(fds[1]);
    int answer[2] = {-2, -2};
    // If the alarm kills the child, its write end closes and this returns 0 instead of waiting.
    // The size is then wrong, so finished stays false.
    const ssize_t got = ::read(fds[0], answer, sizeof answer);
    ::close(fds[0]);
    int status = 0;
    ReaderAnswer result;
    result.finished = ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0 && got == sizeof answer;
    result.raw = answer[0];
    result.flag = answer[1];
    return result;
}

TEST_F(EnvFileWriterTest, ReadersAnswerAtOnceFromFilesThatAreNotRegular) {
    // A fifo, empty and then holding a value that a writer sent; a terminal
    // with input waiting; /dev/zero. Each reads as its size 0 gives it, and
    // nothing is taken from the stream.
    const std::string fifo = tmpdir() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    // The other end of the terminal cannot be opened until it has been unlocked.
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);

    struct Target {
        const char *what;
        std::string path;
    } const targets[] = {{"fifo", fifo}, {"terminal", terminal}, {"/dev/zero", "/dev/zero"}};
    // The second round puts the same targets behind the debug switch, which the password check in
    // the child reads, so the gate is tested for blocking as well.
    for (const char *setting : {PWD_POLICY_ENV_STRONG, PWD_POLICY_ENV_DEBUG_API}) {
        for (const Target &target : targets) {
            SCOPED_TRACE(std::string(target.what) + " at " + setting);
            std::filesystem::remove(env_path(setting));
            ASSERT_EQ(::symlink(target.path.c_str(), env_path(setting).c_str()), 0);
            const ReaderAnswer answer = read_in_child(setting);
            ASSERT_TRUE(answer.finished) << "a reader blocked";
            EXPECT_EQ(answer.raw, 0);
            EXPECT_EQ(answer.flag, 0);
        }
        // The fifo and the terminal hold a value: it is neither read nor taken.
        const int fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A plain open for writing waits until someone has the fifo open for reading. fifo_reader,
        // opened just before without blocking, is that reader, so this returns at once.
        const int fifo_writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fifo_writer, 0);
        ASSERT_EQ(::write(fifo_writer, "1", 1), 1);
        // The newline matters: by default a terminal hands over its input only in whole lines.
        ASSERT_EQ(::write(master, "1\n", 2), 2);
        for (const Target &target : targets) {
            std::filesystem::remove(env_path(setting));
            ASSERT_EQ(::symlink(target.path.c_str(), env_path(setting).c_str()), 0);
            const ReaderAnswer answer = read_in_child(setting);
            ASSERT_TRUE(answer.finished) << target.what << ": a reader blocked";
            EXPECT_EQ(answer.flag, 0) << target.what;
        }
        char left = 0;
        // The byte is still in the fifo after every child has read the setting, so none of them
        // consumed it. This also empties the fifo for the next round.
        EXPECT_EQ(::read(fifo_reader, &left, 1), 1);
        EXPECT_EQ(left, '1');
        ::close(fifo_writer);
        ::close(fifo_reader);
        // Removes the last link, so the strong setting is missing in the second round and its flag
        // must be 0 there as well.
        std::filesystem::remove(env_path(setting));
    }
    ::close(master);
    set(PWD_POLICY_ENV_DEBUG_API, 1);
}

}  // namespace
}  // namespace pwd_policy_test
