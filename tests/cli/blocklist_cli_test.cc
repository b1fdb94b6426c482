// SPDX-License-Identifier: Apache-2.0
// blocklist build|info|verify|check and check --blocklist, end to end.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

using BlocklistCliTest = CliTest;

// The complete standard error of a refusal by the list. check and passwd are both compared with it
// for equality, so neither may add a hint or a prefix.
constexpr char kListedText[] =
    "Error: The password is on a list of passwords known to attackers.\n";

// Exit code 1 stands for a refused password, whether the policy or the list refused it; the text
// tells the two apart. 'short' is in the list as well, yet its row expects the policy's message,
// which pins the order of the two checks.
TEST_F(BlocklistCliTest, CheckRefusesAListedPasswordOnlyAfterThePolicyAcceptedIt) {
    configure_policy();
    const std::string words = tmpdir() + "/words";
    // The counts reported by the build follow from this text: the comment is one of the 4 lines
    // but gives no entry, 'summer2024!' and 'short' give one each, and 'P@ssw0rd1234' gives two,
    // so 1 + 2 + 1 = 4 entries.
    write_file(words, "#!comment: known passwords\nsummer2024!\nP@ssw0rd1234\nshort\n");
    const std::string list = tmpdir() + "/list.pwbl";
    const Outcome built = run({"blocklist", "build", "-o", list, words});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    // P@ssw0rd1234 is listed as given and folded.
    EXPECT_EQ(built.out, list + ": 4 entries from 4 lines\n");
    struct Case {
        std::string input;
        int exit_code;
        std::string err;  // refusals go to standard error
    } const cases[] = {
        // Both pass every rule of a strong policy; the list refuses them.
        {"Summer2024!\n", 1, kListedText},
        {"P@ssw0rd1234\n", 1, kListedText},
        {"Correct7Horse\n", 0, ""},
        // The library's verdict comes first and stays as it is.
        {"short\n", 1, "Error: The password must contain at least 10 characters.\n"},
    };
    // Bound by reference so that &c - cases is the row's index; with a copy the subtraction would
    // not point into the array.
    for (const Case &c : cases) {
        const Outcome check = run({"check", "--blocklist", list}, c.input);
        EXPECT_EQ(check.exit_code, c.exit_code) << "row " << (&c - cases) << ": " << check.err;
        EXPECT_EQ(check.err, c.err) << "row " << (&c - cases);
        EXPECT_EQ(check.out, "") << "row " << (&c - cases);
    }
    // Naming a user must not bypass the list: the same password gets the same refusal.
    const Outcome with_user =
        run({"check", "--user", "alice", "--blocklist", list}, "Summer2024!\n");
    EXPECT_EQ(with_user.exit_code, 1);
    EXPECT_EQ(with_user.err, kListedText);
}

// 'Correct7Horse' passes the policy and is in no list here, so the list file itself is the one
// cause of failure. An unusable list gives 2, not the 1 of a refused password, and the check does
// not go on without it.
TEST_F(BlocklistCliTest, AListThatCannotBeTrustedOrOpenedFailsTheCheck) {
    const std::string list = tmpdir() + "/list.pwbl";
    write_file(tmpdir() + "/words", "summer2024!\n");
    ASSERT_EQ(run({"blocklist", "build", "-o", list, tmpdir() + "/words"}).exit_code, 0);
    // 0664 adds the group write bit to 0644, the mode a build leaves. Set with chmod because the
    // umask does not affect it, which keeps the mode in the message exact.
    ASSERT_EQ(::chmod(list.c_str(), 0664), 0);
    const Outcome writable = run({"check", "--blocklist", list}, "Correct7Horse\n");
    EXPECT_EQ(writable.exit_code, 2);
    EXPECT_EQ(writable.out, "");
    EXPECT_EQ(writable.err, "pwd-policy check: the blocklist " + list +
                                " is writable by group or others (mode 0664); run 'chmod go-w " +
                                list + "' or choose another path\n");
    const Outcome missing = run({"check", "--blocklist", tmpdir() + "/none"}, "Correct7Horse\n");
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("cannot be opened: No such file or directory"), std::string::npos)
        << missing.err;
    // Readable, but 64 equal bytes that no build wrote: the content is examined as well as the
    // mode, and a damaged file is not taken for a list without matches.
    write_file(tmpdir() + "/junk", std::string(64, 'j'));
    const Outcome junk = run({"check", "--blocklist", tmpdir() + "/junk"}, "Correct7Horse\n");
    EXPECT_EQ(junk.exit_code, 2);
    EXPECT_NE(junk.err.find("is not a valid list or is damaged"), std::string::npos) << junk.err;
}

TEST_F(BlocklistCliTest, BuildFromStandardInputThenInfoVerifyAndCheck) {
    const std::string list = tmpdir() + "/corpus.pwbl";
    // SHA-1 of "password" in upper case, of "letmein" in lower case.
    const std::string corpus =
        "5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8:9545824\n"
        "b7a875fc1ea228b9061041b7cec4bd3c52ab3ce3:2\n";
    // '-' reads the corpus from standard input. With a minimum of 3, the count 9545824 stays and
    // the count 2 is dropped, hence 1 entry from 2 lines and 1 below the minimum. The stored hash
    // is in upper case and the dropped one in lower case, and both lines are accepted.
    const Outcome built = run(
        {"blocklist", "build", "--format", "sha1", "--min-count", "3", "-o", list, "-"}, corpus);
    ASSERT_EQ(built.exit_code, 0) << built.err;
    EXPECT_EQ(built.out, list + ": 1 entries from 2 lines, 1 below the minimum count\n");
    const Outcome info = run({"blocklist", "info", list});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.out, "format-version = 1\nkey-kind = sha1-64\nentries = 1\nsize = 40\n");
    const Outcome verify = run({"blocklist", "verify", list});
    EXPECT_EQ(verify.exit_code, 0);
    EXPECT_EQ(verify.out, list + ": valid, 1 entries in order\n");
    struct stat status {};
    ASSERT_EQ(::stat(list.c_str(), &status), 0);
    // The mask removes the file type and keeps the permission and special bits. 0644 lets other
    // users read the list and has no write bit for group or others, so a fresh list passes the
    // test that refuses 0664.
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    // The corpus holds the hash of 'password' in small letters, so this match shows that the
    // lookup folds case. Unlike a refusal by check, the answer is a result and goes to standard
    // output, with the exit code 1 for listed.
    const Outcome listed = run({"blocklist", "check", list}, "PASSWORD\n");
    EXPECT_EQ(listed.exit_code, 1);
    EXPECT_EQ(listed.out, "listed\n");
    // Present in the corpus but below the minimum count, so it never became an entry.
    const Outcome below = run({"blocklist", "check", list}, "letmein\n");
    EXPECT_EQ(below.exit_code, 0);
    EXPECT_EQ(below.out, "not listed\n");
}

// The rows run against one output path that does not exist at the start and must still not exist
// after each of them. The build at the end then shows that the path was usable all along.
TEST_F(BlocklistCliTest, BadInputAndUsageAreRefusedAndWriteNothing) {
    const std::string list = tmpdir() + "/list.pwbl";
    write_file(tmpdir() + "/bad", "5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8:1\nnot a hash\n");
    struct Case {
        std::vector<std::string> args;
        std::string err_starts;
    } const cases[] = {
        {{"blocklist", "build", "--format", "sha1", "-o", list, tmpdir() + "/bad"},
         "pwd-policy blocklist build: " + tmpdir() + "/bad:2: expected SHA1HEX:COUNT"},
        {{"blocklist", "build", "-o", list},
         "pwd-policy blocklist build: needs at least one INPUT"},
        {{"blocklist", "build", tmpdir() + "/bad"}, "pwd-policy blocklist build: needs -o FILE"},
        {{"blocklist", "build", "--format", "csv", "-o", list, "-"},
         "pwd-policy blocklist build: --format"},
        {{"blocklist", "build", "--memory", "1K", "-o", list, "-"},
         "pwd-policy blocklist build: --memory"},
        {{"blocklist", "build", "--min-count", "2", "-o", list, "-"},
         "pwd-policy blocklist build: --min-count applies to --format sha1 only"},
        {{"blocklist", "build", "-o", list, "-", "-"}, "pwd-policy blocklist build: '-'"},
        {{"blocklist", "info", tmpdir() + "/bad"},
         "pwd-policy blocklist info: " + tmpdir() + "/bad: not a blocklist file"},
        {{"blocklist", "verify"}, "pwd-policy blocklist verify: takes one FILE"},
    };
    for (const Case &c : cases) {
        // Input is empty throughout, so the rows that name '-' fail because of their options or
        // operands, not because of what was read.
        const Outcome outcome = run(c.args, "");
        EXPECT_EQ(outcome.exit_code, 2) << "row " << (&c - cases) << ": " << outcome.err;
        // rfind with position 0 can match at the very start only, which makes it a prefix test;
        // the rest of the message is left open.
        EXPECT_EQ(outcome.err.rfind(c.err_starts, 0), 0u)
            << "row " << (&c - cases) << ": " << outcome.err;
        EXPECT_NE(::access(list.c_str(), F_OK), 0) << "row " << (&c - cases);
    }
    // The same file and format as the first row: '--skip-bad' turns the fatal line into a count.
    // Both lines are still counted, one becomes an entry, and the report keeps the place and
    // reason of the first line skipped.
    const Outcome skipped = run(
        {"blocklist", "build", "--format", "sha1", "--skip-bad", "-o", list, tmpdir() + "/bad"});
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_EQ(skipped.out,
              list + ": 1 entries from 2 lines\nskipped 1 malformed lines, the first: " + tmpdir() +
                  "/bad:2: expected SHA1HEX:COUNT (40 hex digits, a colon, a "
                  "decimal count)\n");
}

// An empty pipe or a failed download must not replace a good list with an
// empty one: every later check would then pass whatever was listed.
TEST_F(BlocklistCliTest, AnInputWithNoEntryKeepsTheOldListUnlessAnEmptyOneIsAskedFor) {
    const std::string list = tmpdir() + "/known.pwbl";
    std::string corpus;
    // Gives 2000 different words, so the list has real content to lose and a replaced or cut file
    // would differ from it.
    for (int i = 0; i < 2000; ++i) corpus += "password" + std::to_string(i) + "\n";
    write_file(tmpdir() + "/words", corpus);
    ASSERT_EQ(run({"blocklist", "build", "-o", list, tmpdir() + "/words"}).exit_code, 0);
    // Kept as raw bytes, so that a list rewritten with other content is noticed, not just a
    // missing one.
    const std::string good = read_file(list);
    // Has lines but no entry. The rule is about entries: no input at all, blank and comment lines,
    // and a hash whose count of 3 is below a minimum of 5 are all refused alike.
    write_file(tmpdir() + "/blank", "\n\n#!comment only\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
    } const cases[] = {
        {{"blocklist", "build", "--format", "sha1", "-o", list, "-"}, ""},
        {{"blocklist", "build", "-o", list, "-"}, ""},
        {{"blocklist", "build", "-o", list, tmpdir() + "/blank"}, ""},
        {{"blocklist", "build", "--format", "sha1", "--min-count", "5", "-o", list, "-"},
         "5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8:3\n"},
    };
    for (const Case &c : cases) {
        const size_t row = static_cast<size_t>(&c - cases);
        const Outcome outcome = run(c.args, c.input);
        EXPECT_EQ(outcome.exit_code, 2) << "row " << row << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "pwd-policy blocklist build: the input gave no entry, so " + list +
                                   " is left as it was (check the input, or give --allow-empty "
                                   "to write an empty list); nothing was written\n")
            << "row " << row;
        EXPECT_EQ(read_file(list), good) << "row " << row;
    }
    // No temporary file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(tmpdir()))
        ++files;
    // A temporary file left by one of the failed builds would make this 4 or more.
    EXPECT_EQ(files, 3u) << "words, blank and the list";
    // The same empty input as in the refused rows; the option alone makes the difference, and the
    // old list is now replaced.
    const Outcome empty = run({"blocklist", "build", "--allow-empty", "-o", list, "-"}, "");
    EXPECT_EQ(empty.exit_code, 0) << empty.err;
    EXPECT_EQ(empty.out, list + ": 0 entries from 0 lines\n");
    // The newlines on both sides match the whole line, so a count such as 10 or 05 would not pass.
    EXPECT_NE(run({"blocklist", "info", list}).out.find("\nentries = 0\n"), std::string::npos);
}

// passwd applies its checks in a fixed order, which the rows pin: policy, then list, then reuse.
// 'Correct7Horse' is alice's current password, and the expected text is the list's, not the one
// about repeating the current password.
TEST_F(BlocklistCliTest, PasswdRefusesAListedPasswordAndKeepsTheStore) {
    configure_policy();
    write_file(tmpdir() + "/words", "summer2024!\ncorrect7horse\n");
    const std::string list = tmpdir() + "/list.pwbl";
    ASSERT_EQ(run({"blocklist", "build", "-o", list, tmpdir() + "/words"}).exit_code, 0);
    // Set before the list is given: listed since.
    ASSERT_EQ(run({"passwd", "alice", "--store", store()}, "Correct7Horse\n").exit_code, 0);
    const std::string before = read_file(store());
    struct Case {
        std::string password;
        int exit_code;
        std::string err;
    } const cases[] = {
        {"Summer2024!", 1, kListedText},
        {"Correct7Horse", 1, kListedText},
        {"short", 1, "Error: The password must contain at least 10 characters.\n"},
    };
    for (const Case &c : cases) {
        const Outcome changed =
            run({"passwd", "alice", "--store", store(), "--blocklist", list}, c.password + "\n");
        EXPECT_EQ(changed.exit_code, c.exit_code) << "row " << (&c - cases) << ": " << changed.err;
        EXPECT_EQ(changed.err, c.err) << "row " << (&c - cases);
        EXPECT_EQ(changed.out, "") << "row " << (&c - cases);
        // Compared byte for byte after each row, so a refusal may not touch the store at all, not
        // even to note the attempt.
        EXPECT_EQ(read_file(store()), before) << "row " << (&c - cases);
    }
    const Outcome good =
        run({"passwd", "alice", "--store", store(), "--blocklist", list}, "Unlisted7Horse\n");
    EXPECT_EQ(good.exit_code, 0) << good.err;
    EXPECT_EQ(good.out, "changed alice: password set (sha256)\n");
    // An unusable list changes nothing, before any password is read.
    ASSERT_EQ(::chmod(list.c_str(), 0666), 0);
    // Read again because the accepted change has rewritten the store; the earlier copy no longer
    // applies.
    const std::string kept = read_file(store());
    const Outcome untrusted =
        run({"passwd", "alice", "--store", store(), "--blocklist", list}, "Other7Horse\n");
    EXPECT_EQ(untrusted.exit_code, 2);
    EXPECT_NE(untrusted.err.find("is writable by group or others"), std::string::npos)
        << untrusted.err;
    EXPECT_EQ(read_file(store()), kept);
}

// The list matters at login after the password has proved right. A right and listed password gives
// 3, set apart from 1 for a failed login and 2 for a command that could not do its work, so a
// calling script can send the user to a change.
TEST_F(BlocklistCliTest, LoginWithAListedPasswordRequiresAChange) {
    configure_policy();
    // The marker must not appear in anything the tool says.
    const std::string in_use = "Qz7kMv2Wp-Horse1";
    write_file(tmpdir() + "/words", "summer2024!\n" + in_use + "\n");
    const std::string list = tmpdir() + "/list.pwbl";
    // Set without '--blocklist', since passwd would refuse this password with the list. It stands
    // for a password that was listed after it had been chosen.
    ASSERT_EQ(run({"passwd", "alice", "--store", store()}, in_use + "\n").exit_code, 0);
    ASSERT_EQ(run({"passwd", "bob", "--store", store()}, "Unlisted7Horse\n").exit_code, 0);
    ASSERT_EQ(run({"blocklist", "build", "-o", list, tmpdir() + "/words"}).exit_code, 0);
    const std::string store_before = read_file(store());

    const Outcome listed =
        run({"login", "alice", "--store", store(), "--blocklist", list}, in_use + "\n");
    EXPECT_EQ(listed.exit_code, 3);
    // No 'login ok' here: a script that looks at the output alone must not take this for a plain
    // success.
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err,
              "Your password appears on a list of passwords known to attackers. You must change "
              "it now.\nChange it with 'pwd-policy passwd alice --store " +
                  store() + "'.\n");
    // Searches for the first part of the password, so that a message quoting it cut short would be
    // caught too.
    EXPECT_EQ(listed.err.find("Qz7kMv2Wp"), std::string::npos);
    EXPECT_EQ(read_file(store()), store_before) << "a login writes nothing";

    // Where the list is needed but missing, a right password still ends in 2, not in 'login ok'.
    // With '--no-login-check' the same missing path does no harm. Bob's wrong password is listed,
    // but the answer is a plain failure, which tells a guesser nothing about the list.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exit_code;
        std::string out;
        std::string err;
    } const cases[] = {
        // The opt-out: the list is not even opened.
        {{"login", "alice", "--store", store(), "--blocklist", list, "--no-login-check"},
         in_use,
         0,
         "login ok\n",
         ""},
        {{"login", "--no-login-check", "alice", "--store", store(), "--blocklist",
          tmpdir() + "/none"},
         in_use,
         0,
         "login ok\n",
         ""},
        {{"login", "bob", "--store", store(), "--blocklist", list},
         "Unlisted7Horse",
         0,
         "login ok\n",
         ""},
        // A listed password that is not the user's is only a failed login.
        {{"login", "bob", "--store", store(), "--blocklist", list},
         "Summer2024!",
         1,
         "",
         "login failed\n"},
        {{"login", "alice", "--store", store(), "--blocklist", tmpdir() + "/none"},
         in_use,
         2,
         "",
         "pwd-policy login: the blocklist " + tmpdir() +
             "/none cannot be opened: No such file or directory\n"},
        {{"login", "alice", "--store", store(), "--no-login-check", "--no-login-check"},
         in_use,
         2,
         "",
         "pwd-policy login: option '--no-login-check' given twice\nTry 'pwd-policy login "
         "--help'.\n"},
    };
    for (const Case &c : cases) {
        // The rows hold the password without its line end, which is added here.
        const Outcome outcome = run(c.args, c.input + "\n");
        EXPECT_EQ(outcome.exit_code, c.exit_code) << "row " << (&c - cases) << ": " << outcome.err;
        EXPECT_EQ(outcome.out, c.out) << "row " << (&c - cases);
        EXPECT_EQ(outcome.err, c.err) << "row " << (&c - cases);
    }

    // After the change the login goes on as before.
    ASSERT_EQ(run({"passwd", "alice", "--store", store(), "--blocklist", list}, "Fresh7Horse\n")
                  .exit_code,
              0);
    // Same list and options as the login that ended in 3, so the new password alone clears the
    // demand for a change.
    const Outcome after =
        run({"login", "alice", "--store", store(), "--blocklist", list}, "Fresh7Horse\n");
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(after.out, "login ok\n");
}

// The word list holds the folded form of alice's password, so a hit exists that the command cannot
// find. It has to refuse with 2, because a normal listing would read as if nobody used a listed
// password.
TEST_F(BlocklistCliTest, UsersCannotCheckTheStoredPasswordsAndSaysSo) {
    ASSERT_EQ(run({"passwd", "alice", "--store", store()}, "Correct7Horse\n").exit_code, 0);
    write_file(tmpdir() + "/words", "correct7horse\n");
    const std::string list = tmpdir() + "/list.pwbl";
    ASSERT_EQ(run({"blocklist", "build", "-o", list, tmpdir() + "/words"}).exit_code, 0);
    const Outcome users = run({"users", "--store", store(), "--blocklist", list});
    EXPECT_EQ(users.exit_code, 2);
    EXPECT_EQ(users.out, "") << "no listing that could pass for a checked one";
    EXPECT_EQ(users.err.rfind("pwd-policy users: cannot check the users' passwords against a "
                              "blocklist: the store keeps no passwords",
                              0),
              0u)
        << users.err;
    // The refusal also names the command that can do the check: at login the password itself is at
    // hand.
    EXPECT_NE(users.err.find("pwd-policy login USER --store FILE --blocklist FILE"),
              std::string::npos)
        << users.err;
}

}  // namespace
}  // namespace pwd_policy_cli_test
