// SPDX-License-Identifier: Apache-2.0
// The front ends' shared layer called directly: the option table as a module
// line, the tool's switches and the policy file read it, the settings
// directory check, the settings path, and the words of each flow outcome.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pwd_policy.h"
#include "pwd_policy_store/frontend.h"
#include "settings_fixture.h"

namespace pwd_policy_store_test {
namespace {

namespace store = pwd_policy::store;
using store::FrontendOptions;

// Feeds names and values through the option table and compares the resulting FrontendOptions and
// error texts, then checks the wording of outcomes and the verdict on the settings directory. An
// option is looked up by find_option for one place, and set_option writes its value or explains
// the refusal in that place's spelling; read_module_arguments handles a whole module line. The
// option and outcome tests use tables of rows with fresh options wherever a result must not carry
// over. The settings tests work on real directories below the fixture's tmpdir, and their steps
// build on each other in order.
struct ModuleRow {
    // The line's words as a module receives them, one option each, passed on as a count and an
    // array.
    std::vector<const char *> words;
    const char *error;  // "" when the line is accepted
    // Called only for an accepted line; it looks at the fields that the row's words should have
    // set.
    std::function<bool(const FrontendOptions &)> holds;
};

// An accepted line must leave the error empty, a refused one must give exactly the row's text.
// Later words win: iterations=10000000 followed by iterations=2000 ends at 2000. An unknown option
// is quoted whole, value included, while a bad value is quoted alone after the option's name.
TEST(FrontendOptionsTest, AModuleLineIsReadThroughTheTable) {
    // Fills the last column of the refused rows. If such a line were accepted by mistake, this
    // would be called and return true, where an empty std::function would throw and hide the plain
    // mismatch.
    const auto any = [](const FrontendOptions &) { return true; };
    // The first row has no words and so checks the defaults. Numbers must be bare digits: "+3" and
    // " 2000" are refused although a lenient number parser would take both. The tool's spelling
    // --store is unknown here, as is policy=.
    const ModuleRow kRows[] = {
        {{}, "", [](const FrontendOptions &o) { return o.store.empty() && o.retry == 1; }},
        {{"store=/var/lib/accounts"},
         "",
         [](const FrontendOptions &o) { return o.store == "/var/lib/accounts"; }},
        {{"form=aes"}, "", [](const FrontendOptions &o) { return o.form == store::Form::kAes; }},
        {{"iterations=1000"}, "", [](const FrontendOptions &o) { return o.iterations == 1000; }},
        {{"iterations=10000000", "iterations=2000"},
         "",
         [](const FrontendOptions &o) { return o.iterations == 2000 && o.iterations_given; }},
        {{"retry=10"}, "", [](const FrontendOptions &o) { return o.retry == 10; }},
        {{"blocklist=/l.pwbl", "blocklist_at_login=no"},
         "",
         [](const FrontendOptions &o) {
             return o.blocklist == "/l.pwbl" && !o.blocklist_at_login;
         }},
        {{"require_policy", "enforce_for_root", "debug", "use_first_pass", "authtok_type=NIS"},
         "",
         [](const FrontendOptions &o) {
             // use_first_pass and authtok_type=NIS are in the line only to show that they are
             // accepted; no field is checked for them.
             return o.require_policy && o.enforce_for_root && o.debug;
         }},
        {{"requre_policy"}, "unknown option 'requre_policy'", any},
        {{"debug", "enforce_for_rot"}, "unknown option 'enforce_for_rot'", any},
        {{"blocklst=/x"}, "unknown option 'blocklst=/x'", any},
        {{"--store=/x"}, "unknown option '--store=/x'", any},
        {{"policy=/etc/p"}, "unknown option 'policy=/etc/p'", any},  // the tool's only
        {{"retry=0"}, "retry= takes a count from 1 to 10, not '0'", any},
        {{"retry=+3"}, "retry= takes a count from 1 to 10, not '+3'", any},
        {{"iterations=999"},
         "iterations= takes a count from 1000 to 10000000, not '999'; 'pwd-policy calibrate' "
         "measures one for this machine",
         any},
        {{"iterations= 2000"},
         "iterations= takes a count from 1000 to 10000000, not ' 2000'; 'pwd-policy calibrate' "
         "measures one for this machine",
         any},
        {{"store=accounts"}, "store= needs an absolute path, not 'accounts'", any},
        {{"blocklist="}, "blocklist= needs an absolute path, not ''", any},
        {{"form=priv"}, "form= is sha256, secret or aes, not 'priv'", any},
        {{"blocklist_at_login=1"}, "blocklist_at_login= is yes or no, not '1'", any},
        {{"nodelay=yes"}, "nodelay takes no value, not 'yes'", any},
        {{"retry"}, "retry= needs a value", any},
    };
    for (const ModuleRow &row : kRows) {
        std::string trace;
        for (const char *word : row.words) trace += std::string(word) + " ";
        SCOPED_TRACE(trace);
        FrontendOptions options;
        std::string error;
        // For the row without words the count is 0 and data() may be null, so the array must not
        // be read in that case.
        const bool read = store::read_module_arguments(static_cast<int>(row.words.size()),
                                                       row.words.data(), options, error);
        EXPECT_EQ(read, *row.error == '\0');
        EXPECT_EQ(error, row.error);
        if (read) {
            EXPECT_TRUE(row.holds(options));
        }
    }
}

// A row is found only under the spelling of the place asked for. The tool writes dashes, so
// --upgrade-reversible finds upgrade_reversible while --upgrade_reversible finds nothing. A name
// can also be known in one place and not in another: mode is taken in the policy file but not as
// --mode, conf on the module line but not in the policy file.
TEST(FrontendOptionsTest, EachPlaceSpellsAndTakesItsOwnRows) {
    const struct {
        const char *name;
        store::OptionPlace place;
        // The name inside the table, which can differ from what was typed: -o finds the row
        // "output".
        const char *row;  // nullptr: not taken there
    } kRows[] = {
        {"--store", store::kToolSwitch, "store"},
        {"--no-login-check", store::kToolSwitch, "no_login_check"},
        {"--upgrade-reversible", store::kToolSwitch, "upgrade_reversible"},
        {"--upgrade_reversible", store::kToolSwitch, nullptr},
        {"-o", store::kToolSwitch, "output"},
        {"--require-policy", store::kToolSwitch, nullptr},
        {"no_login_check", store::kModuleLine, nullptr},
        {"upgrade_reversible", store::kModuleLine, "upgrade_reversible"},
        {"iterations", store::kPolicyFile, "iterations"},
        {"blocklist", store::kPolicyFile, "blocklist"},
        {"retry", store::kPolicyFile, "retry"},
        {"store", store::kPolicyFile, "store"},
        {"mode", store::kPolicyFile, "mode"},
        {"conf", store::kPolicyFile, nullptr},
        {"conf", store::kModuleLine, "conf"},
        {"check_only", store::kPolicyFile, nullptr},
        {"--mode", store::kToolSwitch, nullptr},
    };
    for (const auto &c : kRows) {
        SCOPED_TRACE(c.name);
        const store::OptionRow *row = store::find_option(c.name, c.place);
        if (c.row == nullptr) {
            EXPECT_EQ(row, nullptr);
        } else {
            // Stops before the next line would follow a null row.
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->name, c.row);
        }
    }
    const store::OptionRow *retry = store::find_option("retry", store::kModuleLine);
    ASSERT_NE(retry, nullptr);
    // The spelling goes into messages. On the module line it carries the equals sign, although
    // find_option is given the bare name.
    EXPECT_EQ(store::option_spelling(*retry, store::kModuleLine), "retry=");
    EXPECT_EQ(store::option_spelling(*retry, store::kToolSwitch), "--retry");
    EXPECT_EQ(store::option_spelling(*retry, store::kPolicyFile), "retry");
    // Only the tool takes a relative path: its caller's directory means something.
    const store::OptionRow *blocklist = store::find_option("blocklist", store::kPolicyFile);
    ASSERT_NE(blocklist, nullptr);
    FrontendOptions options;
    std::string error;
    // The row was looked up for the policy file but is used here for the tool: a row serves all
    // its places, and the place passed to set_option decides the rules and the words.
    EXPECT_TRUE(store::set_option(*blocklist, store::kToolSwitch, true, "l.pwbl", options, error));
    EXPECT_EQ(options.blocklist, "l.pwbl");
    // A relative path is allowed on the tool, an empty one is not.
    EXPECT_FALSE(store::set_option(*blocklist, store::kToolSwitch, true, "", options, error));
    EXPECT_EQ(error, "--blocklist needs a FILE");
}

// The iteration count's range (cost.h) wherever a count is given: the same
// counts are refused with the same words, spelled for the place, and the
// edges of the range are taken.
TEST(FrontendOptionsTest, TheIterationCountsRangeHoldsInEveryPlace) {
    const store::OptionRow *iterations = store::find_option("iterations", store::kPolicyFile);
    ASSERT_NE(iterations, nullptr);
    const struct {
        const char *value;
        // The number 0 can mark a refusal because it lies outside the range itself. For the two
        // edges the constants stand here, so the test also fails if they drift from the 1000 and
        // 10000000 in the messages.
        int taken;  // 0: refused
    } kCounts[] = {
        {"999", 0},
        {"10000001", 0},
        {"0", 0},
        {"-5", 0},
        {"1e5", 0},
        {"99999999999", 0},
        {"lots", 0},
        {"1000", store::kMinIterations},
        {"10000000", store::kMaxIterations},
    };
    for (const auto place : {store::kModuleLine, store::kToolSwitch, store::kPolicyFile}) {
        for (const auto &c : kCounts) {
            SCOPED_TRACE(store::option_spelling(*iterations, place) + " " + c.value);
            // New options for each count, so that the check for unchanged fields below sees the
            // defaults and not what an earlier count left behind.
            FrontendOptions options;
            std::string error;
            const bool read = store::set_option(*iterations, place, true, c.value, options, error);
            EXPECT_EQ(read, c.taken != 0);
            if (c.taken != 0) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(options.iterations, c.taken);
                EXPECT_TRUE(options.iterations_given);
                continue;
            }
            // Only the first word varies by place: "iterations=" on the module line,
            // "--iterations" on the tool and "iterations" in the policy file, each followed by the
            // same sentence.
            EXPECT_EQ(error, store::option_spelling(*iterations, place) +
                                 " takes a count from 1000 to 10000000, not '" + c.value +
                                 "'; 'pwd-policy calibrate' measures one for this machine");
            EXPECT_EQ(options.iterations, store::kDefaultIterations) << "unchanged on a refusal";
            // This flag tells a count that was given from the default, which the number alone
            // cannot do when both are equal. A refused value must not set it.
            EXPECT_FALSE(options.iterations_given);
        }
    }
}

// Guards the table itself: a row's kind decides which of its field pointers is written through, so
// a new row with the wrong pointer left null fails here and not when a user first gives the
// option. Two rows may share a name only if their places do not overlap; otherwise a lookup would
// have two answers.
TEST(FrontendOptionsTest, EveryRowHasTheFieldItsKindWrites) {
    for (const store::OptionRow *row = store::option_rows_begin(); row != store::option_rows_end();
         ++row) {
        SCOPED_TRACE(std::string(row->name));
        // The places are bits in one number, and a row with none set could not be found from
        // anywhere.
        EXPECT_NE(row->places, 0u);
        switch (row->kind) {
            case store::OptionKind::kFlag:
            case store::OptionKind::kClearFlag:
            case store::OptionKind::kYesNo:
                EXPECT_NE(row->flag, nullptr);
                break;
            // A count also needs its limits in order; with min above max every value would be
            // refused.
            case store::OptionKind::kCount:
                EXPECT_NE(row->count, nullptr);
                EXPECT_LE(row->min, row->max);
                break;
            case store::OptionKind::kPath:
                EXPECT_NE(row->text, nullptr);
                break;
            // Kinds not listed above have no field checked here, so a new kind that writes through
            // a pointer needs its own case.
            default:
                break;
        }
        // One row per name and place.
        for (const store::OptionRow *other = row + 1; other != store::option_rows_end(); ++other)
            EXPECT_FALSE(other->name == row->name && (other->places & row->places) != 0);
    }
}

// What the user reads and what the log records are separate texts. An empty user text means the
// outcome has no sentence for the user, as with success or lack of memory, while the log still
// gets its reason.
TEST(FrontendOutcomeTest, EveryChangeOutcomeHasItsWords) {
    using store::ChangeOutcome;
    const struct {
        ChangeOutcome outcome;
        // Set to -1 in the rows whose expected words do not depend on a library result.
        int library_result;
        // Read in three ways: nullptr means the library's own text for the result, a text with %d
        // is compared only up to a point before the number, and any other text must match exactly.
        const char *user_text;
        const char *log_reason;
    } kRows[] = {
        {ChangeOutcome::kChanged, -1, "", "password changed"},
        {ChangeOutcome::kCreated, -1, "", "password set for a new user"},
        {ChangeOutcome::kRejectedByPolicy, PWD_POLICY_RESULT_TOO_SMALL,
         "Error: The password must contain at least %d characters.",
         "refused by the policy (result 3)"},
        {ChangeOutcome::kSameAsCurrent, -1,
         "Error: The password is the same as the current password.",
         "the same as the current password"},
        {ChangeOutcome::kRepeated, PWD_POLICY_RESULT_REPEATED, nullptr, "used before"},
        {ChangeOutcome::kListed, -1,
         "Error: The password is on a list of passwords known to attackers.", "on the blocklist"},
        {ChangeOutcome::kNoRandomness, -1, "", "no randomness for a salt"},
        {ChangeOutcome::kNoMemory, -1, "", "out of memory"},
        {ChangeOutcome::kEncodeFailed, -1, "", "the library could not make the secret form"},
        {ChangeOutcome::kStoreUntrusted, -1, "", "account store refused"},
        {ChangeOutcome::kStoreFailed, -1, "", "the account store could not be used"},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.log_reason);
        const std::string text = store::change_user_text(row.outcome, row.library_result);
        if (row.user_text == nullptr) {
            // The library's own text of the result.
            EXPECT_FALSE(text.empty());
            // The library's error text comes first; the result text is used only when that is
            // empty.
            EXPECT_EQ(text, store::result_text(row.library_result, PWD_POLICY_PROC_ERROR).empty()
                                ? store::result_text(row.library_result, PWD_POLICY_PROC_RESULT)
                                : store::result_text(row.library_result, PWD_POLICY_PROC_ERROR));
        } else if (std::string(row.user_text).find("%d") == std::string::npos) {
            EXPECT_EQ(text, row.user_text);
        } else {
            // The first 35 characters end at "contain at", before the %d at offset 42, so the
            // minimum length filled in there does not matter.
            EXPECT_EQ(text.substr(0, 35), std::string(row.user_text).substr(0, 35));
        }
        // The form is needed for one row only: kEncodeFailed names it, here as "the secret form".
        EXPECT_EQ(store::change_log_reason(row.outcome, row.library_result, store::Form::kSecret),
                  row.log_reason);
    }
    EXPECT_EQ(store::verdict_log_reason(store::Verdict::kAccepted), "");
    // The same words as for the change outcome kStoreUntrusted, so both flows log a refused store
    // alike.
    EXPECT_EQ(store::verdict_log_reason(store::Verdict::kStoreUntrusted), "account store refused");
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class FrontendSettingsTest : public pwd_policy_test::SettingsTest {};

TEST_F(FrontendSettingsTest, TheSettingsPathIsTheLibrarysAndSizedForAnyPrefix) {
    // Without a name the result is the directory itself; with one, the name is appended as it
    // stands, with no separator put in between.
    EXPECT_EQ(store::settings_path(nullptr), tmpdir());
    EXPECT_EQ(store::settings_path(PWD_POLICY_ENV_STRONG), tmpdir() + PWD_POLICY_ENV_STRONG);
    // A prefix far past the library's 128-byte paths: the buffer still fits.
    const std::string deep = tmpdir() + "/" + std::string(300, 'd');
    ASSERT_EQ(::setenv("TMPDIR", deep.c_str(), 1), 0);
    EXPECT_EQ(store::settings_path(PWD_POLICY_ENV_PRINTABLE_CHARACTER),
              deep + PWD_POLICY_ENV_PRINTABLE_CHARACTER);
    // Puts the fixture's directory back, so nothing after this line works with the long prefix.
    ASSERT_EQ(::setenv("TMPDIR", tmpdir().c_str(), 1), 0);
}

// Each step spoils one thing and, up to the link, repairs it before the next, so that a refusal
// can have one cause only.
TEST_F(FrontendSettingsTest, TheSettingsDirectoryAndLibpubAreChecked) {
    set(PWD_POLICY_ENV_RUNNING, 1);
    const std::string libpub = tmpdir() + "/libpub";
    // The starting point must be accepted; otherwise the refusals below could come from something
    // already wrong in the set-up.
    EXPECT_EQ(store::check_settings_directory().trust, store::SettingsTrust::kTrusted);

    // Mode 0757 lets others write but not the group, and 0775 on libpub below lets the group write
    // but not others, so the two bits are tested apart. chmod sets the mode exactly, where a mode
    // given at creation would be cut by the umask.
    ASSERT_EQ(::chmod(env_dir().c_str(), 0757), 0);
    store::SettingsCheck check = store::check_settings_directory();
    EXPECT_EQ(check.trust, store::SettingsTrust::kUntrusted);
    EXPECT_EQ(check.directory, env_dir());
    EXPECT_EQ(check.mode, 0757u);
    // The owner is the test's own user, so the refusal rests on the mode alone.
    EXPECT_EQ(check.owner, ::geteuid());
    EXPECT_NE(check.reason.find(env_dir() + " is writable by group or others (mode 0757)"),
              std::string::npos)
        << check.reason;
    ASSERT_EQ(::chmod(env_dir().c_str(), 0755), 0);

    ASSERT_EQ(::chmod(libpub.c_str(), 0775), 0);
    check = store::check_settings_directory();
    EXPECT_EQ(check.trust, store::SettingsTrust::kUntrusted);
    // The result names the directory at fault, here the parent-level libpub and not the settings
    // directory, which is back at 0755.
    EXPECT_EQ(check.directory, libpub);
    ASSERT_EQ(::chmod(libpub.c_str(), 0755), 0);

    // A link is no directory of ours, even to a good one.
    const std::string elsewhere = tmpdir() + "/elsewhere";
    // The directory moves with its good owner and mode, and a link takes its old name. A check
    // that followed the link would find nothing wrong, so the link itself has to be examined.
    std::filesystem::rename(env_dir(), elsewhere);
    ASSERT_EQ(::symlink(elsewhere.c_str(), env_dir().c_str()), 0);
    check = store::check_settings_directory();
    EXPECT_EQ(check.trust, store::SettingsTrust::kUntrusted);
    EXPECT_NE(check.reason.find("is not a directory"), std::string::npos) << check.reason;

    std::filesystem::remove_all(libpub);
    // An absent libpub is reported as missing and not as untrusted, so a caller can tell settings
    // that are not there from settings it must refuse.
    check = store::check_settings_directory();
    EXPECT_EQ(check.trust, store::SettingsTrust::kMissing);
    EXPECT_EQ(check.reason, libpub + " is missing");
}

}  // namespace
}  // namespace pwd_policy_store_test
