// SPDX-License-Identifier: Apache-2.0
// The tool's help, version and settings subcommands.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

using SettingsCliTest = CliTest;

// Checks each command twice: it must be listed in the general help, and its own --help must
// succeed and open with its own usage line. A command added to the tool is covered only once it is
// added to the table.
TEST_F(SettingsCliTest, HelpListsEveryCommandAndEachCommandHasItsOwn) {
    const Outcome overview = run({"--help"});
    EXPECT_EQ(overview.exit_code, 0);
    const char *const commands[] = {"settings init", "settings show", "settings set", "check",
                                    "encode",        "verify",        "decode",       "passwd",
                                    "login",         "users",         "calibrate"};
    for (const std::string command : commands) {
        // The two spaces before and the one after keep a name from matching inside a longer word
        // or in running text.
        EXPECT_NE(overview.out.find("  " + command + " "), std::string::npos) << command;
        std::vector<std::string> args;
        // Splits the command at its spaces into separate arguments. For "settings init", 13
        // characters long, next is 8 and then 13, giving "settings" and "init"; at then becomes 14
        // and the loop ends. A one-word command passes through once.
        for (size_t at = 0, next; at <= command.size(); at = next + 1) {
            next = command.find(' ', at);
            if (next == std::string::npos) next = command.size();
            args.push_back(command.substr(at, next - at));
        }
        args.push_back("--help");
        const Outcome help = run(args);
        EXPECT_EQ(help.exit_code, 0) << command;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test that does not scan the rest of the help text.
        EXPECT_EQ(help.out.rfind("Usage: pwd-policy " + command, 0), 0u) << command << help.out;
    }
    for (const char *flag : {"--version", "-V"}) {
        const Outcome version = run({flag});
        EXPECT_EQ(version.exit_code, 0) << flag;
        EXPECT_EQ(version.out, "pwd-policy " PWD_POLICY_VERSION "\n") << flag;
    }
}

TEST_F(SettingsCliTest, UsageErrorsExitTwo) {
    // The first case is no arguments at all. The others cover unknown, missing, surplus and
    // repeated arguments, a value out of range, and a value given to a flag that takes none.
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate"},
        {"settings"},
        {"settings", "drop"},
        {"settings", "show", "extra"},
        {"check", "--colour", "x"},
        {"check", "--user"},
        {"check", "--user", "a", "--user", "b"},
        {"encode"},
        {"encode", "rot13"},
        {"verify"},
        {"passwd", "alice"},
        {"users"},
        {"calibrate", "--ms", "0"},
        {"calibrate", "extra"},
        {"login", "alice", "--store", "accounts", "--no-upgrade=1"},
    };
    for (const auto &args : cases) {
        std::string shown;
        for (const std::string &arg : args) shown += arg + " ";
        // A password is supplied so that a case which got past the argument checks would not fail
        // merely for want of input.
        const Outcome usage = run(args, "Password1\n");
        EXPECT_EQ(usage.exit_code, 2) << shown;
        // Standard output must stay empty, so that a script capturing it never takes a usage
        // message for a result.
        EXPECT_EQ(usage.out, "") << shown;
        EXPECT_NE(usage.err, "") << shown;
    }
}

TEST_F(SettingsCliTest, InitCreatesTheDirectoryAndMarksRunningAgainAndAgain) {
    // The second round meets the directory made by the first, so init has to accept its own work
    // and leave the mode at 0755.
    for (int round = 0; round < 2; ++round) {
        const Outcome init = run({"settings", "init"});
        EXPECT_EQ(init.exit_code, 0) << init.err;
        struct stat info {};
        ASSERT_EQ(::stat(env_dir().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0755u);
    }
    EXPECT_NE(run({"settings", "show"}).out.find("\nrunning = 1\n"), std::string::npos);
}

TEST_F(SettingsCliTest, InitRefusesPathsOthersCouldChange) {
    // Each case puts something unacceptable where init wants its directory. The lambdas capture
    // nothing, which is what lets them be stored as plain function pointers; the path is therefore
    // passed in.
    struct Case {
        const char *what;
        void (*prepare)(const std::string &libpub);
        const char *message;
    } const cases[] = {
        {"a file", [](const std::string &p) { write_file(p, "x"); }, "is not a directory"},
        {"a symbolic link",
         [](const std::string &p) { ASSERT_EQ(::symlink("/tmp", p.c_str()), 0); },
         "is not a directory"},
        {"group-writable",
         [](const std::string &p) {
             ASSERT_EQ(::mkdir(p.c_str(), 0755), 0);
             // mkdir's mode is reduced by the umask: with 022, asking for 0775 would give 0755 and
             // lose the group write bit. chmod sets it whatever the umask is.
             ASSERT_EQ(::chmod(p.c_str(), 0775), 0);
         },
         "writable by group or others"},
        {"another user's",
         [](const std::string &p) {
             ASSERT_EQ(::mkdir(p.c_str(), 0755), 0);
             ASSERT_EQ(::chown(p.c_str(), 4242, 4242), 0);
         },
         "belongs to another user"},
    };
    for (const Case &c : cases) {
        // Giving a directory to another user takes root, so that case is passed over for ordinary
        // users.
        if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue;
        const std::string libpub = tmpdir() + "/libpub";
        // Clears what the previous case left. For the symbolic link, remove_all deletes the link
        // itself and does not follow it into /tmp.
        std::filesystem::remove_all(libpub);
        c.prepare(libpub);
        const Outcome init = run({"settings", "init"});
        EXPECT_EQ(init.exit_code, 2) << c.what;
        EXPECT_NE(init.err.find(c.message), std::string::npos) << c.what << ": " << init.err;
    }
}

TEST_F(SettingsCliTest, InitRefusesAPrefixTooLongForTheLibrary) {
    // The last component alone, at 80 characters, is over the limit of 74, so the test holds
    // however short tmpdir() is.
    const std::string deep = tmpdir() + "/" + std::string(80, 'd');
    // The directory really exists, which leaves its length as the reason for the refusal.
    ASSERT_TRUE(std::filesystem::create_directory(deep));
    ::setenv("TMPDIR", deep.c_str(), 1);
    const Outcome init = run({"settings", "init"});
    EXPECT_EQ(init.exit_code, 2);
    EXPECT_NE(init.err.find("at most 74"), std::string::npos) << init.err;
}

TEST_F(SettingsCliTest, ShowPrintsEverySettingInTableOrder) {
    // init sets printable, which it finds unset.
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    // The whole output is compared, so the order, the value shown for each unset name and the
    // "(unset)" mark are all fixed here. A new setting has to be added to both expected texts.
    EXPECT_EQ(run({"settings", "show"}).out,
              "min-size = -1 (unset)\nstrong = 0 (unset)\nprintable = 1\n"
              "life-cycle = -1 (unset)\nprompt = -1 (unset)\nno-repeat = -1 (unset)\n"
              "running = 1\ncrypt = 0 (unset)\ndebug-api = 0 (unset)\ndebug-msg = 0 (unset)\n"
              "debug-cli = 0 (unset)\ndebug-main = 0 (unset)\npolicy-configured = no\n");
    configure_policy();
    // Written, with a warning that the library reads them as 0.
    ASSERT_EQ(run({"settings", "set", "strong", "2"}).exit_code, 1);
    ASSERT_EQ(run({"settings", "set", "printable", "-7"}).exit_code, 1);
    // Strong and printable show 0 without "(unset)": the 2 and the -7 were stored, although they
    // read back as 0. That is why set gave exit 1 for them and not 2.
    EXPECT_EQ(run({"settings", "show"}).out,
              "min-size = 10\nstrong = 0\nprintable = 0\nlife-cycle = 90\nprompt = 7\n"
              "no-repeat = 3\nrunning = 1\ncrypt = 0 (unset)\ndebug-api = 0 (unset)\n"
              "debug-msg = 0 (unset)\ndebug-cli = 0 (unset)\ndebug-main = 0 (unset)\n"
              "policy-configured = yes\n");
}

TEST_F(SettingsCliTest, SetTakesSigned32BitDecimalsOnly) {
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    // The three exit codes tell the outcomes apart: 0 when the value reads back as given, 1 when
    // it was written but reads back as another, 2 when it is refused before writing. In the last
    // case standard output is empty.
    struct Case {
        const char *name;
        const char *value;
        int exit_code;
        const char *out;  // the setting's show line on success
    } const cases[] = {
        {"min-size", "12", 0, "min-size = 12\n"},
        {"min-size", "+8", 0, "min-size = 8\n"},
        {"life-cycle", "-2147483648", 1, "life-cycle = -1\n"},
        {"no-repeat", "2147483647", 0, "no-repeat = 2147483647\n"},
        {"debug-main", "1", 0, "debug-main = 1\n"},
        {"min-size", "2147483648", 2, ""},
        {"min-size", "-2147483649", 2, ""},
        {"min-size", "12x", 2, ""},
        {"min-size", " 12", 2, ""},
        {"min-size", "0x10", 2, ""},
        {"min-size", "", 2, ""},
        {"min-size", "-", 2, ""},
        {"minsize", "12", 2, ""},
        {"MIN-SIZE", "12", 2, ""},
    };
    for (const Case &c : cases) {
        const Outcome set = run({"settings", "set", c.name, c.value});
        EXPECT_EQ(set.exit_code, c.exit_code) << c.name << " " << c.value << ": " << set.err;
        EXPECT_EQ(set.out, c.out) << c.name << " " << c.value;
    }
    // The lowest value is stored as such, though the getter reads it as unset
    // (and the tool warns).
    EXPECT_EQ(read_file(env_dir() + "/pwd_policy_life_cycle_env"),
              std::string("-2147483648") + std::string(10, '\0'));
}

TEST_F(SettingsCliTest, SetSaysWhichFileDidNotTakeAndWhy) {
    // No init has run, so the settings directory does not exist. The arguments are fine, which
    // makes this exit 1 and not a usage error.
    const Outcome missing = run({"settings", "set", "min-size", "10"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find(env_dir() + " is missing"), std::string::npos) << missing.err;

    // A file too long for the library to read is replaced whole by a write,
    // so the value takes; -1 reads back like a failure and is checked against
    // the file itself.
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    const std::string file = env_dir() + "/pwd_policy_no_repeat_ts_env";
    // Thirty characters is more than the 21 bytes a write leaves in the file, so a write that only
    // replaced the beginning would leave old digits behind.
    write_file(file, std::string(30, '1'));
    const Outcome minus_one = run({"settings", "set", "no-repeat", "-1"});
    EXPECT_EQ(minus_one.exit_code, 0) << minus_one.err;
    // A stored value is padded with zero bytes to 21: "-1" takes 2 and the padding 19. Comparing
    // the whole file shows that none of the thirty digits survived.
    EXPECT_EQ(read_file(file), std::string("-1") + std::string(19, '\0'));
    const Outcome repaired = run({"settings", "set", "no-repeat", "1"});
    EXPECT_EQ(repaired.exit_code, 0) << repaired.err;

    // A directory where the file should be cannot be replaced.
    const std::string blocked = env_dir() + "/pwd_policy_crypt_env";
    // Unlike the overlong file above, a directory cannot be swapped for a new file, so set has to
    // fail and name the path in the way.
    ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
    const Outcome directory = run({"settings", "set", "crypt", "1"});
    EXPECT_EQ(directory.exit_code, 1);
    EXPECT_NE(directory.err.find(blocked + " is not a regular file"), std::string::npos)
        << directory.err;

    // Root is not held back by directory permissions, so the refusal can only be provoked as an
    // ordinary user. Mode 0555 takes away the right to create files in the directory.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(env_dir().c_str(), 0555), 0);
        const Outcome denied = run({"settings", "set", "prompt", "3"});
        EXPECT_EQ(denied.exit_code, 1);
        EXPECT_NE(denied.err.find("Permission denied"), std::string::npos) << denied.err;
    }
}

}  // namespace
}  // namespace pwd_policy_cli_test
