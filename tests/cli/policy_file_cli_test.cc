// SPDX-License-Identifier: Apache-2.0
// The persistent policy file (settings apply and save), the defaults of
// settings init, the TMPDIR warning, and the aging commands (expire, users
// USER).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

// Drives the tool through its policy file and through account aging, then judges it by exit code,
// printed text and what is left on disk. The usual path is to write a policy file, apply it, and
// read the effect back with settings show or through passwd, login and users. State carries from
// one run to the next within a test through the settings directory, the policy file and the
// account store, so the order of runs matters. The tests keep exit 1 (a refusal or failed write),
// 2 (bad usage or unusable file) and 3 (a login that needs a password change) apart.
class PolicyFileCliTest : public CliTest {
  protected:
    // This only builds the path. A test must write the file, or have settings save create it,
    // before apply can read it.
    std::string policy() const { return tmpdir() + "/policy.conf"; }

    // The lines of text that are not comments or blank.
    static std::vector<std::string> setting_lines(const std::string &text) {
        std::vector<std::string> lines;
        // The index steps over each newline, so a trailing newline adds no empty line, and a last
        // line without one runs to the end of the text. "a\n\n#b\nc" gives "a" and "c".
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            // Only a '#' in the first column marks a comment here; an indented one would be kept
            // as a setting line.
            if (!line.empty() && line[0] != '#') lines.push_back(line);
            at = end + 1;
        }
        return lines;
    }
};

TEST_F(PolicyFileCliTest, ApplyTakesTheEdgesOfEachRange) {
    // The lowest number the file may give min-size is -1, the largest signed 32-bit value is
    // 2147483647, and strong and crypt take the two ends of a switch.
    write_file(policy(), "min-size = -1\nstrong = 0\nno-repeat = 2147483647\ncrypt = 1\n");
    const Outcome applied = run({"settings", "apply", policy()});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    // The newline put in front lets every line, the first included, be searched with a newline on
    // both sides. That makes the match exact: "min-size = -1 (unset)" would not satisfy "min-size
    // = -1", so a -1 that was written differs from a value never set.
    const std::string shown = "\n" + run({"settings", "show"}).out;
    for (const char *line : {"min-size = -1", "strong = 0", "no-repeat = 2147483647", "crypt = 1"})
        EXPECT_NE(shown.find(std::string("\n") + line + "\n"), std::string::npos) << shown;
}

TEST_F(PolicyFileCliTest, AWriteThatFailsPartWaySaysWhatWasWritten) {
    // The settings directory has to exist first, because the mkdir below creates a directory
    // inside it.
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    // A directory where the strong file belongs: that write cannot take.
    ASSERT_EQ(::mkdir((env_dir() + "/pwd_policy_strong_env").c_str(), 0755), 0);
    // Two names stand before the blocked strong and one after it. In the order of settings show,
    // no-repeat would come after strong, so finding it among the written names also proves that
    // apply writes in the order of the file.
    write_file(policy(), "min-size = 10\nno-repeat = 3\nstrong = 1\nlife-cycle = 30\n");
    const Outcome applied = run({"settings", "apply", policy()});
    EXPECT_EQ(applied.exit_code, 1);
    EXPECT_NE(applied.err.find("strong not set"), std::string::npos) << applied.err;
    EXPECT_NE(applied.err.find("written before the failure: min-size no-repeat; the rest of " +
                               policy() + " was not written"),
              std::string::npos)
        << applied.err;
    // What was written before the failure stays: there is no rollback, so min-size keeps its new
    // value while life-cycle, which was never reached, is still unset.
    const std::string shown = "\n" + run({"settings", "show"}).out;
    EXPECT_NE(shown.find("\nmin-size = 10\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nlife-cycle = -1 (unset)\n"), std::string::npos) << shown;
}

TEST_F(PolicyFileCliTest, ApplyWritesEverySettingOfTheFileIntoAnEmptyDirectory) {
    // The lines mix the forms the parser must accept: a comment, a blank line, spaces around the
    // whole line, no spaces around the equals sign, and a carriage return before the newline. No
    // init has run, so apply must also create the settings directory.
    write_file(policy(),
               "# a comment\n\nmin-size = 12\n  strong=1  \nprintable = 0\r\nno-repeat = 4\n"
               "life-cycle = 60\nprompt = 5\ndebug-api = 0\n");
    const Outcome applied = run({"settings", "apply", policy()});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_NE(applied.out.find("applied " + policy() + ": 7 settings"), std::string::npos);
    const Outcome show = run({"settings", "show"});
    const std::string shown = "\n" + show.out;
    // The last two lines are not in the policy file: applying it also marks the policy as running
    // and as configured.
    for (const char *line :
         {"min-size = 12", "strong = 1", "printable = 0", "no-repeat = 4", "life-cycle = 60",
          "prompt = 5", "debug-api = 0", "running = 1", "policy-configured = yes"})
        EXPECT_NE(shown.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n"
                                                                                  << show.out;

    // save writes what apply reads back to the same settings.
    const std::string saved = tmpdir() + "/saved.conf";
    ASSERT_EQ(run({"settings", "save", saved}).exit_code, 0);
    struct stat info {};
    ASSERT_EQ(::stat(saved.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission and special bits. The mode matters
    // because apply refuses a policy file that group or others can write.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_NE(read_file(saved).find("\n# crypt = (unset)\n"), std::string::npos);
    const std::vector<std::string> lines = setting_lines(read_file(saved));
    // Settings that are unset are saved as '#' lines, which setting_lines drops. That leaves one
    // line more than the seven that were applied.
    EXPECT_EQ(lines.size(), 8u);
    // With the settings directory gone, the second apply starts from nothing, so equal output
    // below can only come from the saved file and not from values still in place.
    std::filesystem::remove_all(tmpdir() + "/libpub");
    ASSERT_EQ(run({"settings", "apply", saved}).exit_code, 0);
    EXPECT_EQ(run({"settings", "show"}).out, show.out);
}

TEST_F(PolicyFileCliTest, ABadFileIsRefusedWithItsLineAndNothingIsWritten) {
    // Each text is applied on its own, and message is a part of the expected error. The number
    // after the file name counts blank and comment lines too: in the second case the blank line is
    // 2, so the repeated strong is on 3.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"min-size = 10\nminsize = 3\n", "policy.conf:2: unknown name 'minsize'"},
        {"strong = 1\n\nstrong = 0\n", "policy.conf:3: strong given twice (first on line 1)"},
        {"prompt = 7 days\n", "policy.conf:1: prompt must be a signed 32-bit decimal number"},
        {"min-size = 99999999999\n", "policy.conf:1: min-size must be a signed 32-bit"},
        {"# fine\nmin-size 10\n", "policy.conf:2: expected NAME = VALUE"},
        {"= 10\n", "policy.conf:1: expected NAME = VALUE"},
        {"blocklist = known.pwbl\n",
         "policy.conf:1: blocklist needs an absolute path, not 'known.pwbl'"},
        {"blocklist =\n", "policy.conf:1: blocklist needs an absolute path, not ''"},
        {"iterations = 999\n",
         "policy.conf:1: iterations takes a count from 1000 to 10000000, not '999'; "
         "'pwd-policy calibrate' measures one"},
        {"iterations = 10000001\n", "policy.conf:1: iterations takes a count from 1000"},
        {"iterations = 5e4\n", "policy.conf:1: iterations takes a count from 1000"},
        // Values the library would read back as others, after good lines:
        // nothing of the file is written.
        {"min-size = 10\nstrong = 2\n", "policy.conf:2: strong takes 1 (on) or 0 (off), not '2'"},
        {"strong = 1\nno-repeat = 3\nmin-size = -5\n",
         "policy.conf:3: min-size takes 0 or more, or -1 for unset, not '-5'"},
        {"debug-api = -1\n", "policy.conf:1: debug-api takes 1 (on) or 0 (off), not '-1'"},
        {"life-cycle = -2\n", "policy.conf:1: life-cycle takes 0 or more, or -1 for unset"},
    };
    for (const auto &c : cases) {
        write_file(policy(), c.text);
        const Outcome refused = run({"settings", "apply", policy()});
        EXPECT_EQ(refused.exit_code, 2) << c.text;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        struct stat info {};
        // stat has to fail. No init ran in this test, so even an empty settings directory would
        // show that apply began writing before it had checked the whole file.
        EXPECT_NE(::stat(env_dir().c_str(), &info), 0) << "written despite: " << c.text;
    }
    // The content is valid now, which leaves the file mode as the only ground for refusal.
    write_file(policy(), "min-size = 10\n");
    ASSERT_EQ(::chmod(policy().c_str(), 0666), 0);
    const Outcome writable = run({"settings", "apply", policy()});
    EXPECT_EQ(writable.exit_code, 2);
    EXPECT_NE(writable.err.find("refusing the policy file: " + policy() + " is writable by"),
              std::string::npos)
        << writable.err;
    EXPECT_EQ(run({"settings", "apply", tmpdir() + "/missing.conf"}).exit_code, 2);
    EXPECT_EQ(run({"settings", "apply", policy(), policy()}).exit_code, 2);
}

TEST_F(PolicyFileCliTest, BlocklistAndIterationsLinesAreTheDefaultsOfPasswdAndLogin) {
    configure_policy();
    const std::string list = tmpdir() + "/known.pwbl";
    // The listed word is lower case while the password tried below starts with a capital, so the
    // refusal also shows that the lookup ignores case.
    write_file(tmpdir() + "/words", "summer2024!\n");
    ASSERT_EQ(run({"blocklist", "build", "-o", list, tmpdir() + "/words"}).exit_code, 0);
    write_file(policy(), "blocklist = " + list + "\niterations = 3000\n");
    const Outcome applied = run({"settings", "apply", policy()});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_NE(applied.out.find(
                  "blocklist = " + list +
                  " (for passwd, login and the PAM module: new passwords and every login)\n"),
              std::string::npos)
        << applied.out;
    EXPECT_NE(applied.out.find("iterations = 3000 (for passwd, login and the PAM module)\n"),
              std::string::npos);
    EXPECT_EQ(applied.err.find("blocklist"), std::string::npos) << "the list is usable";

    const std::string store = tmpdir() + "/accounts";
    // The same arguments serve for creating alice and, further down, for changing her password.
    // Neither the list nor the iteration count is named in them; both have to come from the policy
    // file.
    const std::vector<std::string> alice = {"passwd", "alice",    "--store",
                                            store,    "--policy", policy()};
    const Outcome listed = run(alice, "Summer2024!\n");
    EXPECT_EQ(listed.exit_code, 1);
    EXPECT_EQ(listed.err, "Error: The password is on a list of passwords known to attackers.\n");
    ASSERT_EQ(run(alice, "Correct7Horse\n").exit_code, 0);
    // --iterations still wins over the file.
    std::vector<std::string> bob = {"passwd", "bob", "--store", store, "--policy", policy()};
    bob.insert(bob.end(), {"--iterations", "4000"});
    ASSERT_EQ(run(bob, "Correct7Horse\n").exit_code, 0);
    const Outcome users = run({"users", "--store", store, "--iterations", "3000"});
    // Cuts the hash name and count out of a user's row by fixed columns: from column 17 to the
    // first space at or after column 24. For "sha256 3000" the name fills 17 to 22, the count 24
    // to 27, and the space at 28 gives a length of 11. A change to the table layout means changing
    // these numbers.
    const auto count_of = [&](const std::string &user) {
        for (const std::string &line : setting_lines(users.out))
            if (line.rfind(user + " ", 0) == 0) return line.substr(17, line.find(' ', 24) - 17);
        // A user without a row gives an empty string, so the comparison fails and prints the
        // listing.
        return std::string();
    };
    EXPECT_EQ(count_of("alice"), "sha256 3000") << users.out;
    EXPECT_EQ(count_of("bob"), "sha256 4000") << users.out;

    // The login looks the password up in the file's list, once it is listed.
    const std::vector<std::string> login = {"login", "alice",    "--store",
                                            store,   "--policy", policy()};
    EXPECT_EQ(run(login, "Correct7Horse\n").exit_code, 0);
    // Alice's password, already stored, now joins the list in lower case. The list is rebuilt at
    // the same path, so the policy file needs no change and no new apply.
    write_file(tmpdir() + "/words", "summer2024!\ncorrect7horse\n");
    ASSERT_EQ(run({"blocklist", "build", "-o", list, tmpdir() + "/words"}).exit_code, 0);
    // The password is still the right one. Exit 3 sets this apart from the plain success of the
    // same login before the list was rebuilt.
    const Outcome compromised = run(login, "Correct7Horse\n");
    EXPECT_EQ(compromised.exit_code, 3);
    EXPECT_NE(compromised.err.find("appears on a list of passwords known to attackers"),
              std::string::npos)
        << compromised.err;
    std::vector<std::string> unchecked = login;
    unchecked.push_back("--no-login-check");
    EXPECT_EQ(run(unchecked, "Correct7Horse\n").exit_code, 0);

    // A list the file names that cannot be used stops passwd; so does a
    // --policy file that is missing.
    ASSERT_EQ(::chmod(list.c_str(), 0666), 0);
    // The new password is not on the list, so exit 2 comes from the list file's mode and not from
    // a match, which would give exit 1.
    const Outcome unusable = run(alice, "Other9Harbour\n");
    EXPECT_EQ(unusable.exit_code, 2);
    EXPECT_NE(unusable.err.find("is writable by group or others"), std::string::npos)
        << unusable.err;
    // The list is made usable again so that the next refusal can only be due to the missing policy
    // file.
    ASSERT_EQ(::chmod(list.c_str(), 0644), 0);
    const Outcome missing =
        run({"passwd", "alice", "--store", store, "--policy", tmpdir() + "/missing.conf"},
            "Other9Harbour\n");
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("missing.conf"), std::string::npos) << missing.err;

    // save keeps both lines of the file it replaces.
    ASSERT_EQ(run({"settings", "save", policy()}).exit_code, 0);
    const std::vector<std::string> lines = setting_lines(read_file(policy()));
    // std::find compares whole elements, so the saved line must match to the last character, with
    // nothing added after the path.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "blocklist = " + list), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "iterations = 3000"), lines.end());
    EXPECT_EQ(run({"settings", "apply", policy()}).exit_code, 0);
}

TEST_F(PolicyFileCliTest, InitSetsPrintableOnlyWhenUnsetAndSaysSo) {
    const Outcome first = run({"settings", "init"});
    ASSERT_EQ(first.exit_code, 0);
    EXPECT_NE(first.out.find("printable was unset; set to 1"), std::string::npos) << first.out;
    ASSERT_EQ(run({"settings", "set", "printable", "0"}).exit_code, 0);
    const Outcome again = run({"settings", "init"});
    // A printable of 0 was set on purpose and is not the same as unset, so the second init must
    // neither change it nor mention it.
    EXPECT_EQ(again.out.find("printable"), std::string::npos) << again.out;
    EXPECT_NE(run({"settings", "show"}).out.find("\nprintable = 0\n"), std::string::npos);
    // With symbols counted, letters and symbols with a digit make three types.
    ASSERT_EQ(run({"settings", "set", "printable", "1"}).exit_code, 0);
    ASSERT_EQ(run({"settings", "set", "strong", "1"}).exit_code, 0);
    EXPECT_EQ(run({"check"}, "abcdef!!!1xyz\n").exit_code, 0);
}

TEST_F(PolicyFileCliTest, SettingsCommandsWarnWhenTmpdirIsNotTmp) {
    // The fixture's TMPDIR is a directory of its own.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"settings", "init"},
                                                 {"settings", "show"},
                                                 {"settings", "set", "min-size", "9"},
                                                 {"settings", "save", policy()},
                                                 {"settings", "apply", policy()}}) {
        // The order of the list gives each command what it builds on: init makes the directory
        // before set, and save writes the policy file before apply reads it. Only the warning is
        // checked, not the exit code.
        const Outcome outcome = run(args);
        EXPECT_NE(outcome.err.find("warning: TMPDIR is set to '" + tmpdir() + "'"),
                  std::string::npos)
            << args[1] << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("read /tmp/libpub/pwd_policy"), std::string::npos);
    }
    EXPECT_EQ(run({"check"}, "Correct7Horse\n").err, "") << "only the settings commands warn";
}

TEST_F(PolicyFileCliTest, ExpireForcesAChangeAndUsersShowsTheDates) {
    configure({{"min-size", "10"}, {"life-cycle", "90"}, {"prompt", "7"}});
    ASSERT_EQ(run({"passwd", "alice", "--store", store()}, "Correct7Horse\n").exit_code, 0);
    const Outcome fresh = run({"users", "alice", "--store", store()});
    ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
    char today[32];
    char expires[32];
    const time_t now = std::time(nullptr);
    // The life cycle of 90 days in seconds: 90 * 86400 = 7776000.
    const time_t later = now + 90 * 86400;
    struct tm parts {};
    // The dates are expected in UTC, hence gmtime_r and not local time. One parts buffer is enough
    // for both calls because strftime has used it up before the second gmtime_r fills it again.
    std::strftime(today, sizeof today, "%b %d, %Y", gmtime_r(&now, &parts));
    std::strftime(expires, sizeof expires, "%b %d, %Y", gmtime_r(&later, &parts));
    EXPECT_NE(fresh.out.find("Last password change"), std::string::npos) << fresh.out;
    EXPECT_NE(fresh.out.find(std::string(": ") + today + "\n"), std::string::npos) << fresh.out;
    EXPECT_NE(fresh.out.find(std::string("Password expires")), std::string::npos);
    EXPECT_NE(fresh.out.find(std::string(": ") + expires + "\n"), std::string::npos) << fresh.out;
    EXPECT_NE(fresh.out.find("Days left"), std::string::npos);
    EXPECT_NE(fresh.out.find(": 90\n"), std::string::npos) << fresh.out;
    EXPECT_NE(fresh.out.find("warning before password expires"), std::string::npos);

    const Outcome expired = run({"expire", "alice", "--store", store()});
    ASSERT_EQ(expired.exit_code, 0) << expired.err;
    EXPECT_EQ(expired.out, "alice must change the password at the next login\n");
    // The colon and space tie the text to the value column, where the expiry date stood before
    // expire ran.
    EXPECT_NE(run({"users", "alice", "--store", store()}).out.find(": password must be changed\n"),
              std::string::npos);
    EXPECT_NE(run({"users", "--store", store()}).out.find("must change"), std::string::npos);
    // Also with no life cycle configured, the next login asks for a change.
    ASSERT_EQ(run({"settings", "set", "life-cycle", "0"}).exit_code, 0);
    EXPECT_EQ(run({"login", "alice", "--store", store()}, "Correct7Horse\n").exit_code, 3);
    // A successful change clears the mark left by expire, which the plain login on the next line
    // proves.
    ASSERT_EQ(run({"passwd", "alice", "--store", store()}, "Another7Horse\n").exit_code, 0);
    EXPECT_EQ(run({"login", "alice", "--store", store()}, "Another7Horse\n").exit_code, 0);
    // With the life cycle now 0 the password has no end date, so "never" takes the place of the
    // date seen earlier.
    EXPECT_NE(run({"users", "alice", "--store", store()}).out.find(": never\n"), std::string::npos);

    // An unknown user is a failure of the command (1), while leaving out --store is a usage error
    // (2), even for a user who exists.
    EXPECT_EQ(run({"expire", "bob", "--store", store()}).exit_code, 1);
    EXPECT_EQ(run({"users", "bob", "--store", store()}).exit_code, 1);
    EXPECT_EQ(run({"expire", "alice"}).exit_code, 2);
}

}  // namespace
}  // namespace pwd_policy_cli_test
