// SPDX-License-Identifier: Apache-2.0
// Per-user counts and the upgrade at login: a store of the format without
// counts, each weaker form, the history across count changes, refused counts,
// a rewrite that cannot be saved, and the calibration.
#include <time.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "file_bytes.h"
#include "file_size_limit.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/upgrade.h"
#include "store_fixture.h"

namespace pwd_policy_store_test {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;
using store::Form;
using store::UpgradeReason;
using store::Verdict;

// The encrypt call takes no count, so the count is held for the whole process setting and applies
// only while held lives, which covers the one derivation here. A null salt lets the library draw
// its own. A failed derivation is reported by EXPECT_EQ, and the function still returns whatever
// text holds.
std::string sha256_at(const char *password, const char *salt, int iterations) {
    const store::HoldSha256Iterations held(iterations);
    char text[PWD_POLICY_SHA256_TEXT_SIZE] = {};
    EXPECT_EQ(login_sha256_encrypt(password, text, salt), 0);
    return text;
}

// Cuts the salt out by position: ten characters from offset 4 of a sha256 text, four from offset 3
// of a secret text. An aes text yields an empty string. A text shorter than its offset makes
// substr throw, so this is for accounts that really hold a password.
std::string salt_of(const store::Account &account) {
    const std::string text(account.password.c_str());
    return account.form == Form::kSha256   ? text.substr(4, 10)
           : account.form == Form::kSecret ? text.substr(3, 4)
                                           : "";
}

class UpgradeTest : public StoreTest {
  protected:
    // The whole file as bytes, so that comparing two readings shows a rewrite anywhere in the
    // store, not just in one account.
    std::string store_text() const { return pwd_policy_test::file_bytes(store_path()); }

    // A store as it was written before counts were recorded: every text at
    // 1000 iterations, no count lines.
    void write_store_without_counts() const {
        // The name has to match the path that SetUp gives the store, since the flows open that
        // one. The current password appears twice: once under its own salt and once as the last
        // history entry under the history salt. The counts passed to sha256_at must be 1000, the
        // count a reader assumes when no line records one; with another count the right password
        // would be refused.
        write_raw("/accounts",
                  "pwd-policy-store 1\n"
                  "\n"
                  "user alice\n"
                  "  form sha256\n"
                  "  password " +
                      sha256_at("Second7Horse", "Qw3rTy9UiO", 1000) +
                      "\n"
                      "  set 2025-03-01T00:00:00Z\n"
                      "  history-salt Zx8cVb7NmL\n"
                      "  history-depth 3\n"
                      "  history " +
                      sha256_at("First7Horse", "Zx8cVb7NmL", 1000) +
                      "\n"
                      "  history " +
                      sha256_at("Second7Horse", "Zx8cVb7NmL", 1000) + "\n");
    }

    // Unlike login() of the fixture, which only sets the count, this leaves the options to the
    // caller, so a case can choose the form and switch upgrades off.
    store::AuthResult login_with(const char *user, const char *password,
                                 const store::AuthOptions &options) const {
        return store::authenticate(store_path(), user, password, options);
    }
};

// Follows one account from 1000 iterations to the configured 2000, then shows that the next login
// changes nothing and that the repeat check still works on the old history.
TEST_F(UpgradeTest, AStoreWithoutCountsLogsInAndIsUpgradedOnce) {
    write_store_without_counts();
    const store::Account before = stored("alice");
    ASSERT_EQ(before.iterations, store::kStoreIterations);
    // The planted salt must not look like a library draw, or the upgrade below could have that
    // reason instead of the low count.
    ASSERT_FALSE(store::salt_from_library_draw(Form::kSha256, before.password.c_str()));

    // A wrong password comes first on purpose: the login after it must still find the old count
    // and report the upgrade, so the failed one cannot have rewritten the text.
    EXPECT_EQ(login("alice", "Second7Horsf").verdict, Verdict::kWrongPassword);
    const store::AuthResult first = login("alice", "Second7Horse");
    ASSERT_EQ(first.verdict, Verdict::kAccepted);
    // The result carries both counts: the one the password was verified at, 1000, and the one it
    // was rewritten at, 2000.
    EXPECT_EQ(first.iterations, store::kStoreIterations);
    EXPECT_EQ(first.upgrade, UpgradeReason::kFewerIterations);
    EXPECT_TRUE(first.upgraded) << first.upgrade_error.message;
    EXPECT_EQ(first.upgraded_iterations, kTestIterations);

    const store::Account after = stored("alice");
    EXPECT_EQ(after.form, Form::kSha256);
    EXPECT_EQ(after.iterations, kTestIterations);
    // The rewrite draws a new salt instead of deriving again with the old one.
    EXPECT_NE(salt_of(after), salt_of(before));
    // The password itself has not changed, so its time must not move. The history entries are
    // hashes of passwords that the login does not have, so they cannot be derived again and have
    // to keep their salt and their count of 1000.
    EXPECT_EQ(after.pwd_time, before.pwd_time);
    EXPECT_EQ(after.history, before.history);
    EXPECT_EQ(after.history_salt, before.history_salt);
    EXPECT_EQ(after.history_depth, before.history_depth);
    EXPECT_EQ(after.history_iterations, store::kStoreIterations);
    const std::string text = store_text();
    EXPECT_NE(text.find("  iterations " + std::to_string(kTestIterations) + "\n"),
              std::string::npos);
    // A history at 1000 needs no line of its own, because that is the count read when the line is
    // absent.
    EXPECT_EQ(text.find("history-iterations"), std::string::npos) << "the history keeps its count";

    // Once at the configured count, a login leaves the store as it is.
    const store::AuthResult second = login("alice", "Second7Horse");
    EXPECT_EQ(second.verdict, Verdict::kAccepted);
    EXPECT_EQ(second.upgrade, UpgradeReason::kNone);
    EXPECT_FALSE(second.upgraded);
    EXPECT_EQ(store_text(), text);
    // The new text must still refuse a wrong password; the same near miss is tried as before the
    // upgrade.
    EXPECT_EQ(login("alice", "Second7Horsf").verdict, Verdict::kWrongPassword);
    // The history of before still finds its passwords.
    EXPECT_EQ(change("alice", "First7Horse").outcome, ChangeOutcome::kRepeated);
    // Second7Horse is both the current password and a history entry; the match with the current
    // one decides the outcome.
    EXPECT_EQ(change("alice", "Second7Horse").outcome, ChangeOutcome::kSameAsCurrent);
}

// Each case plants a password text, logs in with the case's options and checks the reason, the
// form and the count afterwards. A second login must then find nothing left to do.
TEST_F(UpgradeTest, EachWeakerFormIsRewrittenAsTheConfigurationSays) {
    constexpr const char *kPassword = "Correct7Horse";
    // kFull plants a fixed salt, kLibrary passes a null salt so that the library draws one.
    enum class Salt { kFull, kLibrary };
    struct Case {
        const char *name;
        // The form in the store before the login; configured is the one the options ask for.
        Form form;
        Salt salt;
        int iterations;  // of the stored sha256 text
        bool upgrade;
        Form configured;
        // An aes text is rewritten only when this is set; otherwise it stays, even with sha256
        // configured.
        bool reversible;
        UpgradeReason reason;
        // Not always the configured form: a sha256 text stays sha256 when secret is configured,
        // and only its count rises, from 1000 to 2000.
        Form form_after;
        // An upgrade never lowers the count: a text at 4000 with a library salt gets a new salt
        // and stays at 4000 though 2000 is configured. It is 0, and not checked, where the form
        // afterwards is not sha256.
        int iterations_after;  // of a sha256 text
    } const cases[] = {
        {"secret to sha256", Form::kSecret, Salt::kFull, 0, true, Form::kSha256, false,
         UpgradeReason::kWeakerForm, Form::kSha256, kTestIterations},
        {"secret, upgrades off", Form::kSecret, Salt::kFull, 0, false, Form::kSha256, false,
         UpgradeReason::kNone, Form::kSecret, 0},
        {"secret while secret is configured", Form::kSecret, Salt::kFull, 0, true, Form::kSecret,
         false, UpgradeReason::kNone, Form::kSecret, 0},
        {"secret with a library salt", Form::kSecret, Salt::kLibrary, 0, true, Form::kSecret, false,
         UpgradeReason::kLibrarySalt, Form::kSecret, 0},
        {"aes stays", Form::kAes, Salt::kFull, 0, true, Form::kSha256, false, UpgradeReason::kNone,
         Form::kAes, 0},
        {"aes when asked", Form::kAes, Salt::kFull, 0, true, Form::kSha256, true,
         UpgradeReason::kReversible, Form::kSha256, kTestIterations},
        {"aes when asked, to secret", Form::kAes, Salt::kFull, 0, true, Form::kSecret, true,
         UpgradeReason::kReversible, Form::kSecret, 0},
        {"sha256 with a library salt", Form::kSha256, Salt::kLibrary, kTestIterations, true,
         Form::kSha256, false, UpgradeReason::kLibrarySalt, Form::kSha256, kTestIterations},
        {"sha256 above the count", Form::kSha256, Salt::kFull, 2 * kTestIterations, true,
         Form::kSha256, false, UpgradeReason::kNone, Form::kSha256, 2 * kTestIterations},
        {"library salt above the count", Form::kSha256, Salt::kLibrary, 2 * kTestIterations, true,
         Form::kSha256, false, UpgradeReason::kLibrarySalt, Form::kSha256, 2 * kTestIterations},
        {"sha256 while secret is configured", Form::kSha256, Salt::kFull, 1000, true, Form::kSecret,
         false, UpgradeReason::kFewerIterations, Form::kSha256, kTestIterations},
    };
    ::srandom(21);  // the library's own salts come from random()
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(store_path().c_str());
        // Going through the normal change gives the account a valid time and history; only the
        // password text is replaced below. An aes text is used just as the change wrote it.
        ASSERT_EQ(change("user", kPassword, c.form).outcome, ChangeOutcome::kCreated);
        if (c.form != Form::kAes) {
            // The text as an older front end stored it.
            store::StoreError error;
            auto accounts = store::AccountStore::open(
                store_path(), store::AccountStore::Access::kUpdate, false, error);
            ASSERT_TRUE(accounts) << error.message;
            // The account belongs to accounts, so edits through this reference are what save()
            // writes, and it must not be used after this block.
            store::Account &user = *accounts->find("user");
            char text[64] = {};
            const char *salt = c.salt == Salt::kLibrary ? nullptr : "Full7SaltX";
            if (c.form == Form::kSha256) {
                // Text and count have to be set together: the login derives at the recorded count,
                // so a mismatch would refuse the right password.
                user.password = sha256_at(kPassword, salt, c.iterations).c_str();
                user.iterations = c.iterations;
            } else {
                ASSERT_EQ(login_secret_encrypt(kPassword, text, salt), 0);
                user.password = text;
            }
            ASSERT_TRUE(accounts->save(error)) << error.message;
        }
        const store::Account before = stored("user");
        // Checks that the planted text has the kind of salt the case claims, since the expected
        // reason depends on it.
        ASSERT_EQ(store::salt_from_library_draw(c.form, before.password.c_str()),
                  c.salt == Salt::kLibrary);

        store::AuthOptions options;
        options.iterations = kTestIterations;
        options.upgrade = c.upgrade;
        options.upgrade_form = c.configured;
        options.upgrade_reversible = c.reversible;
        // upgrade_for is given no on/off switch, so it is compared only when upgrades are on. For
        // the case with upgrades off it gets the same input as the first case, which yields
        // kWeakerForm, while the login reports kNone.
        if (c.upgrade) {
            EXPECT_EQ(
                store::upgrade_for(before, {c.configured, kTestIterations, c.reversible}).reason,
                c.reason)
                << "what 'users' marks";
        }
        const store::AuthResult result = login_with("user", kPassword, options);
        ASSERT_EQ(result.verdict, Verdict::kAccepted);
        EXPECT_EQ(result.upgrade, c.reason);
        EXPECT_EQ(result.upgraded, c.reason != UpgradeReason::kNone)
            << result.upgrade_error.message;

        const store::Account after = stored("user");
        EXPECT_EQ(after.form, c.form_after);
        if (c.form_after == Form::kSha256) {
            EXPECT_EQ(after.iterations, c.iterations_after);
        }
        // The text must differ exactly when an upgrade is reported: a rewrite that kept the text
        // and a silent rewrite both fail here.
        EXPECT_EQ(after.password == before.password, !result.upgraded);
        if (result.upgraded) {
            EXPECT_FALSE(store::salt_from_library_draw(after.form, after.password.c_str()));
        }
        EXPECT_EQ(after.pwd_time, before.pwd_time);
        EXPECT_EQ(after.history, before.history);
        // The rewritten text is the same password, and nothing more to do.
        const store::AuthResult again = login_with("user", kPassword, options);
        // Guards against an upgrade whose own result qualifies for another one, which would
        // rewrite the store at every login.
        EXPECT_EQ(again.verdict, Verdict::kAccepted);
        EXPECT_EQ(again.upgrade, UpgradeReason::kNone);
    }
}

TEST_F(UpgradeTest, SaltsTheLibraryDrawsAreRecognisedAndFullOnesAreNot) {
    // The salt does not depend on the count: one iteration keeps the 900
    // derivations quick under an emulator too.
    const store::HoldSha256Iterations cheap(1);
    ::srandom(7);
    // Each round makes three texts: two with a null salt, which must be recognised, and one from
    // encode_password, which must not. The fixed seed above makes the library's draws the same in
    // every run.
    for (int i = 0; i < 300; ++i) {
        char sha256[PWD_POLICY_SHA256_TEXT_SIZE] = {};
        char secret[64] = {};
        ASSERT_EQ(login_sha256_encrypt("Correct7Horse", sha256, nullptr), 0);
        ASSERT_EQ(login_secret_encrypt("Correct7Horse", secret, nullptr), 0);
        EXPECT_TRUE(store::salt_from_library_draw(Form::kSha256, sha256)) << i;
        EXPECT_TRUE(store::salt_from_library_draw(Form::kSecret, secret)) << i;
        // A full salt is one of 62^10; 256 windows of the table catch one
        // with odds far below 1e-12 over these draws.
        store::SecretString full;
        // The count of 1 is below the least that the flows accept; encode_password takes it, as
        // the range is checked by its callers.
        ASSERT_EQ(store::encode_password(Form::kSha256, "Correct7Horse", full, 1),
                  store::EncodeResult::kOk);
        EXPECT_FALSE(store::salt_from_library_draw(Form::kSha256, full.c_str())) << full;
    }
    // An aes text is not reported as having a library salt.
    EXPECT_FALSE(store::salt_from_library_draw(Form::kAes, "$10$2fa$/Qp6IwlUqY41Oe/D9w==$"));
}

// The current password is checked at its own count, the history at the count it began with. Three
// changes at 2000, 3000 and 5000 leave the history at 2000, so a candidate must be derived at 2000
// whatever count is configured at the time.
TEST_F(UpgradeTest, TheRepeatCheckHoldsAcrossChangesOfTheConfiguredCount) {
    const auto change_at = [this](const char *password, int iterations) {
        store::ChangeOptions options;
        options.iterations = iterations;
        return store::change_password(store_path(), "alice", password, Form::kSha256, options)
            .outcome;
    };
    EXPECT_EQ(change_at("First7Horse", 2000), ChangeOutcome::kCreated);
    EXPECT_EQ(change_at("Second7Horse", 3000), ChangeOutcome::kChanged);
    EXPECT_EQ(change_at("Third7Horse", 5000), ChangeOutcome::kChanged);
    // The history is searched at 2000 although 7000 is configured; deriving the candidate at 7000
    // would miss the entry and let the old password back in.
    EXPECT_EQ(change_at("First7Horse", 7000), ChangeOutcome::kRepeated);
    EXPECT_EQ(change_at("Second7Horse", 1000), ChangeOutcome::kRepeated);
    // Matched against the current text at its own 5000, not at the 7000 asked for.
    EXPECT_EQ(change_at("Third7Horse", 7000), ChangeOutcome::kSameAsCurrent);
    const store::Account alice = stored("alice");
    EXPECT_EQ(alice.iterations, 5000) << "the current password's own count";
    EXPECT_EQ(alice.history_iterations, 2000) << "chosen with the history, kept since";
    EXPECT_EQ(alice.history.size(), 3u);
    EXPECT_NE(store_text().find("  history-iterations 2000\n"), std::string::npos);

    // A history that is still empty takes the count of its first entry.
    const auto change_bob = [this](const char *password, int iterations) {
        store::ChangeOptions options;
        options.iterations = iterations;
        return store::change_password(store_path(), "bob", password, Form::kSha256, options)
            .outcome;
    };
    set(PWD_POLICY_ENV_NO_REPEAT_TS, 0);
    EXPECT_EQ(change_bob("Fourth7Horse", 3000), ChangeOutcome::kCreated);
    // With a repeat setting of 0 the first password leaves no entry, so the count of 3000 is not
    // bound to the history.
    ASSERT_TRUE(stored("bob").history.empty());
    set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
    EXPECT_EQ(change_bob("Fifth7Horse", 4000), ChangeOutcome::kChanged);
    EXPECT_EQ(stored("bob").history_iterations, 4000);
    EXPECT_EQ(change_bob("Sixth7Horse", 6000), ChangeOutcome::kChanged);
    // Fifth7Horse was entered at 4000 and must be found with 6000 configured, which holds only if
    // the change to Sixth7Horse left the history count alone.
    EXPECT_EQ(change_bob("Fifth7Horse", 6000), ChangeOutcome::kRepeated);
    EXPECT_EQ(stored("bob").history_iterations, 4000);
}

TEST_F(UpgradeTest, CountsOutsideTheRangeAreRefusedBeforeTheStoreIsTouched) {
    // Run once without a store and once with one, because the refusal must not depend on what the
    // store holds. The counts include the nearest ones outside the range, 999 and 10000001.
    const auto refused_everywhere = [this](const char *when) {
        const std::string before = store_text();
        for (const int count : {-1, 0, 999, 10000001, INT_MAX}) {
            SCOPED_TRACE(std::string(when) + ", " + std::to_string(count));
            store::ChangeOptions change_options;
            change_options.iterations = count;
            const store::ChangeResult changed = store::change_password(
                store_path(), "alice", "Second7Horse", Form::kSha256, change_options);
            EXPECT_EQ(changed.outcome, ChangeOutcome::kStoreFailed);
            EXPECT_EQ(changed.error.message, "the iteration count " + std::to_string(count) +
                                                 " is outside 1000 to 10000000");
            // A mere check has to refuse with the same message as the real change.
            change_options.check_only = true;
            EXPECT_EQ(store::change_password(store_path(), "alice", "Second7Horse", Form::kSha256,
                                             change_options)
                          .error.message,
                      changed.error.message);
            store::AuthOptions auth_options;
            auth_options.iterations = count;
            // In the second run this is the right password, yet the verdict is kStoreFailed: the
            // count is judged before the password can be accepted.
            const store::AuthResult login =
                store::authenticate(store_path(), "alice", "Correct7Horse", auth_options);
            EXPECT_EQ(login.verdict, Verdict::kStoreFailed);
            EXPECT_EQ(login.error.message, changed.error.message);
            EXPECT_FALSE(login.upgraded);
        }
        EXPECT_EQ(store_text(), before) << "no change and no upgrade";
    };
    refused_everywhere("no store yet");
    EXPECT_NE(::access(store_path().c_str(), F_OK), 0) << "no store was made";
    // Both ends belong to the range: 1000 and 10000000 pass, 999 and 10000001 do not.
    EXPECT_TRUE(store::iterations_in_range(store::kMinIterations));
    EXPECT_TRUE(store::iterations_in_range(store::kMaxIterations));
    EXPECT_FALSE(store::iterations_in_range(store::kMinIterations - 1));
    EXPECT_FALSE(store::iterations_in_range(int64_t{store::kMaxIterations} + 1));
    // Creates the user at the least count, so a login that wrongly went ahead would have something
    // to upgrade and would change the bytes.
    store::ChangeOptions least;
    least.iterations = store::kMinIterations;
    EXPECT_EQ(store::change_password(store_path(), "alice", "Correct7Horse", Form::kSha256, least)
                  .outcome,
              ChangeOutcome::kCreated);
    // A store whose text a login at the configured count would upgrade.
    refused_everywhere("a store of one user");
}

// The upgrade is an extra step after the password is verified: when saving fails, the user still
// gets in and the error is reported apart from the verdict.
TEST_F(UpgradeTest, ARewriteThatCannotBeSavedLeavesTheLoginAccepted) {
    write_store_without_counts();
    const std::string before = store_text();
    {
        // The first line of the store alone is 19 bytes, so no complete store fits under this
        // limit. The block ends the limit before the last login, which needs to save.
        const pwd_policy_test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.applied());
        const store::AuthResult result = login("alice", "Second7Horse");
        EXPECT_EQ(result.verdict, Verdict::kAccepted);
        EXPECT_EQ(result.upgrade, UpgradeReason::kFewerIterations);
        EXPECT_FALSE(result.upgraded);
        EXPECT_EQ(result.upgrade_error.fault, store::StoreFault::kSystem);
        EXPECT_NE(result.upgrade_error.message.find("cannot write " + store_path()),
                  std::string::npos)
            << result.upgrade_error.message;
    }
    // The failed write must not leave a cut-off store behind; the old bytes have to be there in
    // full.
    EXPECT_EQ(store_text(), before);
    EXPECT_TRUE(login("alice", "Second7Horse").upgraded) << "the next login does it";
}

// Processor time of this thread, so waiting while other programs run is not counted. One second
// and 500000000 nanoseconds give 1500.
double thread_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// With a target of 40 ms, a derivation at the calibrated count may take from 20 to 80 ms.
TEST(CalibrationTest, TheCountCostsTheTargetWithinAFactorOfTwo) {
    constexpr double kTargetMs = 40;
    const int count = store::calibrate_iterations(kTargetMs);
    ASSERT_TRUE(store::iterations_in_range(count)) << count;
    EXPECT_EQ(count % 1000, 0) << count;
    // Measured here, apart from the calibration: the least of three
    // derivations at the count, in this thread's processor time.
    const store::HoldSha256Iterations held(count);
    // A negative value means nothing has been measured yet. The least of the runs is kept because
    // disturbances only add time.
    double least = -1;
    for (int run = 0; run < 3; ++run) {
        char text[PWD_POLICY_SHA256_TEXT_SIZE] = {};
        const double start = thread_cpu_ms();
        ASSERT_EQ(login_sha256_encrypt("Correct7Horse", text, "a1B2c3D4e5"), 0);
        const double spent = thread_cpu_ms() - start;
        if (least < 0 || spent < least) least = spent;
    }
    // On a slow machine the count stops at the least allowed, 1000, and cannot go lower to meet
    // the target, so the test is skipped, not failed.
    if (count == store::kMinIterations && least > kTargetMs)
        GTEST_SKIP() << "even " << count << " iterations cost " << least << " ms here";
    EXPECT_GE(least, kTargetMs / 2) << count << " iterations";
    EXPECT_LE(least, kTargetMs * 2) << count << " iterations";
}

}  // namespace
}  // namespace pwd_policy_store_test
