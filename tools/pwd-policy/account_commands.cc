// SPDX-License-Identifier: Apache-2.0
// passwd, login and users: the password-change and login flows over an
// account store.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "blocklist_commands.h"
#include "commands.h"
#include "cost_options.h"
#include "password_input.h"
#include "policy_defaults.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/flows.h"
#include "store_arguments.h"
#include "tool.h"
#include "trust_words.h"

namespace pwd_policy::tool {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;

// Runs the commands that change a password, log a user in and list a store's accounts. Each turns
// its words into a UserArguments, settles its options and only then calls the store, whose outcome
// it maps to text and an exit status. passwd and login take defaults from the policy, read the
// password last before the store call and clear the buffer straight after it. A login can also
// upgrade the stored password, which is reported apart from the verdict.
struct UserArguments {
    std::string user;
    std::string store;
    Arguments args;
};

// Parses the words and checks what the commands share: the operand count, a store and, with
// with_user, a well-formed name. On nullopt the callers return kExitUsage and add no message of
// their own.
std::optional<UserArguments> user_arguments(const char *command, const Words &words,
                                            const std::vector<OptionSpec> &accepted,
                                            bool with_user) {
    auto args = parse_arguments(command, words, accepted);
    if (!args) return std::nullopt;
    const size_t operands = with_user ? 1 : 0;
    if (args->operands.size() != operands) {
        usage_error(command, with_user ? "needs one USER" : "takes no operands");
        return std::nullopt;
    }
    if (args->values.store.empty()) {
        usage_error(command, "needs --store FILE");
        return std::nullopt;
    }
    // Braced initialisers run left to right, so the name and the store path are copied out of args
    // before the last one moves it away. Moving first would leave both to be read from a
    // moved-from object.
    UserArguments parsed{with_user ? args->operands[0] : "", args->values.store, std::move(*args)};
    if (with_user && !store::valid_user_name(parsed.user)) {
        usage_error(command, "bad user name '" + parsed.user +
                                 "' (1 to 32 of A-Z a-z 0-9 . _ -, not starting with - or .)");
        return std::nullopt;
    }
    return parsed;
}

// A refusal of the change: the library's text and its user-access line.
int refuse(int result) {
    pwd_policy_print_result_info(result);
    const std::string text = result_text(result, PWD_POLICY_PROC_ERROR);
    std::fprintf(stderr, "%s\n", text.c_str());
    return kExitRejected;
}

// A login's upgrade of the stored password: a line on stdout when it was
// saved, a warning on stderr when it could not be (the login stands).
void report_upgrade(const store::AuthResult &verdict) {
    // Three cases: saved, tried and failed, or neither, which prints nothing. None of them alters
    // the exit status, which stays with the caller.
    if (verdict.upgraded) {
        const std::string form(store::form_name(verdict.upgraded_form));
        if (verdict.upgraded_form == store::Form::kSha256)
            std::printf("stored password upgraded: sha256, %d iterations, new salt\n",
                        verdict.upgraded_iterations);
        else
            std::printf("stored password upgraded: %s, new salt\n", form.c_str());
    } else if (verdict.upgrade_error.fault != store::StoreFault::kNone) {
        std::fprintf(stderr, "pwd-policy login: the stored password (%s) was not upgraded: %s\n",
                     std::string(store::upgrade_reason_text(verdict.upgrade)).c_str(),
                     verdict.upgrade_error.message.c_str());
    }
}

}  // namespace

// Sets a new password for one user. The options and the list are settled first, so a bad one ends
// the command before the prompt; the outcome of change_password then decides text and status.
int run_passwd(const Words &words) {
    constexpr const char *kCommand = "passwd";
    const auto parsed = user_arguments(
        kCommand, words, {{"--store"}, {"--form"}, {"--iterations"}, {"--blocklist"}, {"--policy"}},
        true);
    if (!parsed) return kExitUsage;
    PolicyDefaults defaults;
    if (!policy_defaults(kCommand, parsed->args, defaults)) return kExitUsage;
    const auto chosen_form = form_option(kCommand, parsed->args);
    const auto iterations = iterations_option(kCommand, parsed->args, defaults.iterations);
    if (!chosen_form || !iterations) return kExitUsage;
    const store::Form form = *chosen_form;
    // A configured list that cannot be used stops the change before any
    // password is asked for.
    BlocklistHandle blocklist;
    if (!open_blocklist_option(kCommand, parsed->args, defaults.blocklist, blocklist))
        return kExitUsage;

    // Asked before the store is locked: a person at the prompt must not hold
    // up other changes.
    PasswordBuffer password;
    if (const int read = read_password_for(kCommand, PasswordKind::kNew, password); read != 0)
        return read;
    if (password.length() == 0) return fail(kCommand, "the password is empty", kExitUsage);

    store::ChangeOptions options;
    // get() only lends the list: blocklist stays in scope to the end of the function and so
    // outlives the change_password call.
    options.blocklist = blocklist.get();
    options.iterations = *iterations;
    const store::ChangeResult changed =
        store::change_password(parsed->store, parsed->user, password.c_str(), form, options);
    // Cleared before any output and before the switch, whose cases return: a clear placed lower
    // would be skipped.
    password.clear();
    const std::string form_text(store::form_name(form));
    // The return value is dropped on purpose of the flow: a weak result is only printed, and the
    // outcome below picks the exit status.
    if (changed.check_result == PWD_POLICY_RESULT_WEAK) print_check_result(changed.check_result);
    // With no default label, a compiler's switch warnings can point out a ChangeOutcome that is
    // added later and not handled.
    switch (changed.outcome) {
        case ChangeOutcome::kChanged:
        case ChangeOutcome::kCreated:
            std::printf("%s %s: password set (%s)\n",
                        changed.outcome == ChangeOutcome::kCreated ? "created user" : "changed",
                        parsed->user.c_str(), form_text.c_str());
            return kExitOk;
        case ChangeOutcome::kRejectedByPolicy:
            pwd_policy_print_result_info(changed.library_result);
            return print_check_result(changed.library_result);
        case ChangeOutcome::kSameAsCurrent:
        case ChangeOutcome::kListed:
            std::fprintf(stderr, "%s\n", store::change_user_text(changed.outcome, -1).c_str());
            return kExitRejected;
        case ChangeOutcome::kRepeated:
            return refuse(PWD_POLICY_RESULT_REPEATED);
        case ChangeOutcome::kNoRandomness:
        case ChangeOutcome::kNoMemory:
        case ChangeOutcome::kEncodeFailed:
            // These three are failures to store the password, not verdicts on it, so the status is
            // kExitUsage and not kExitRejected.
            return fail(kCommand, store::change_log_reason(changed.outcome, -1, form), kExitUsage);
        case ChangeOutcome::kStoreUntrusted:
        case ChangeOutcome::kStoreFailed:
            return store_refused(kCommand, changed.error);
    }
    return kExitUsage;
}

// Checks one user's current password and reports any upgrade made on the way. A listed password
// and one past its life cycle both end in kExitExpired, which a caller can tell from a failed
// login's kExitRejected.
int run_login(const Words &words) {
    constexpr const char *kCommand = "login";
    const auto parsed = user_arguments(kCommand, words,
                                       {{"--store"},
                                        {"--no-login-check"},
                                        {"--form"},
                                        {"--iterations"},
                                        {"--no-upgrade"},
                                        {"--upgrade-reversible"},
                                        {"--blocklist"},
                                        {"--policy"}},
                                       true);
    if (!parsed) return kExitUsage;
    PolicyDefaults defaults;
    if (!policy_defaults(kCommand, parsed->args, defaults)) return kExitUsage;
    const auto form = form_option(kCommand, parsed->args);
    const auto iterations = iterations_option(kCommand, parsed->args, defaults.iterations);
    if (!form || !iterations) return kExitUsage;
    // With --no-login-check the list is for changes only: not opened here.
    BlocklistHandle blocklist;
    // The flag is tested first: with it off, && skips the open, blocklist keeps its initial state
    // and authenticate is given that.
    if (parsed->args.values.blocklist_at_login &&
        !open_blocklist_option(kCommand, parsed->args, defaults.blocklist, blocklist))
        return kExitUsage;
    PasswordBuffer password;
    if (const int read = read_password_for(kCommand, PasswordKind::kCurrent, password); read != 0)
        return read;
    store::AuthOptions options;
    options.missing_store_is_empty = false;
    options.blocklist = blocklist.get();
    options.iterations = *iterations;
    options.upgrade = !parsed->args.values.no_upgrade;
    options.upgrade_form = *form;
    options.upgrade_reversible = parsed->args.values.upgrade_reversible;
    const store::AuthResult verdict =
        store::authenticate(parsed->store, parsed->user, password.c_str(), options);
    password.clear();
    switch (verdict.verdict) {
        case store::Verdict::kAccepted:
            // The one case that goes on: the code below the switch can rely on an accepted
            // password.
            break;
        case store::Verdict::kCompromised:
            // Like an expired password: the change comes before the login.
            std::fprintf(stderr, "%s\nChange it with 'pwd-policy passwd %s --store %s'.\n",
                         pwd_policy::blocklist::kListedAtLoginText, parsed->user.c_str(),
                         parsed->store.c_str());
            return kExitExpired;
        // Both get the same words and status, so the output does not tell whether the name exists
        // in the store.
        case store::Verdict::kWrongPassword:
        case store::Verdict::kUnknownUser:
            std::fprintf(stderr, "login failed\n");
            return kExitRejected;
        case store::Verdict::kStoreUntrusted:
        case store::Verdict::kStoreFailed:
            return store_refused(kCommand, verdict.error);
    }

    const int life = verdict.life_cycle.result;
    if (life == PWD_POLICY_RESULT_PAST_LIFE_CYCLE) {
        std::fprintf(stderr, "%s\nChange it with 'pwd-policy passwd %s --store %s'.\n",
                     result_text(life, PWD_POLICY_PROC_NOTICE).c_str(), parsed->user.c_str(),
                     parsed->store.c_str());
        // authenticate has already saved the upgrade or failed to, so it is reported on this path
        // too, though the login ends as expired.
        report_upgrade(verdict);
        return kExitExpired;
    }
    std::printf("login ok\n");
    if (life == PWD_POLICY_RESULT_EXPIRE_PROMPT) {
        const int days = verdict.life_cycle.days_left;
        std::printf("%s\n%d day%s left\n", result_text(life, PWD_POLICY_PROC_NOTICE).c_str(), days,
                    days == 1 ? "" : "s");
    }
    report_upgrade(verdict);
    return kExitOk;
}

// Lists the accounts, one line each, or hands over to run_user_aging when one USER is given. The
// first parse only counts operands; the second, in user_arguments, refuses two or more and a
// missing --store.
int run_users(const Words &words) {
    constexpr const char *kCommand = "users";
    // --blocklist is listed so that it gets past the parser to the refusal below, which explains
    // why it cannot work here.
    const std::vector<OptionSpec> accepted = {
        {"--store"}, {"--form"}, {"--iterations"}, {"--upgrade-reversible"}, {"--blocklist"}};
    {
        // users USER: that user's dates.
        const auto args = parse_arguments(kCommand, words, accepted);
        if (!args) return kExitUsage;
        if (args->operands.size() == 1) return run_user_aging(words);
    }
    const auto parsed = user_arguments(kCommand, words, accepted, false);
    if (!parsed) return kExitUsage;
    // The store holds stored forms and history texts, never a password: no
    // list lookup can be made from them, and none is pretended.
    if (parsed->args.has("--blocklist"))
        return usage_error(kCommand,
                           "cannot check the users' passwords against a blocklist: the store "
                           "keeps no passwords, only their stored forms. A listed password is "
                           "found when it is used: 'pwd-policy login USER --store FILE "
                           "--blocklist FILE', or the PAM module's blocklist= option");
    const auto form = form_option(kCommand, parsed->args);
    // No policy default is passed and --policy is not accepted: the count comes from --iterations
    // or from what iterations_option falls back to by itself.
    const auto iterations = iterations_option(kCommand, parsed->args);
    if (!form || !iterations) return kExitUsage;
    const store::UpgradeRule rule{*form, *iterations, parsed->args.values.upgrade_reversible};
    store::StoreError error;
    const auto accounts =
        store::AccountStore::open(parsed->store, store::AccountStore::Access::kRead, false, error);
    if (!accounts) return store_refused(kCommand, error);
    const bool life_cycle = pwd_policy_get_life_cycle_days_flag() == 1;
    for (const store::Account &account : accounts->accounts()) {
        std::string left = "no life cycle";
        const store::LifeCycle life = store::life_cycle_of(account.pwd_time);
        // Tested before the flag, so "must change" shows even where no life cycle is set.
        if (life.must_change) {
            left = "must change";
        } else if (life_cycle) {
            // -1 gives "expired", 0 gives "0 days left", 1 gives "1 day left" and 30 gives "30
            // days left".
            const int days = life.days_left;
            left = days < 0 ? "expired"
                            : std::to_string(days) + (days == 1 ? " day left" : " days left");
        }
        // A host-mode entry: the system keeps the password, there is no form.
        const bool held = !account.password.empty();
        const std::string count =
            held && account.form == store::Form::kSha256 ? std::to_string(account.iterations) : "-";
        // upgrade_for is not called for a host-mode entry, which has no stored password to
        // upgrade; kNone then leaves the mark empty.
        const store::UpgradeReason upgrade =
            held ? store::upgrade_for(account, rule).reason : store::UpgradeReason::kNone;
        const std::string mark =
            upgrade == store::UpgradeReason::kNone
                ? ""
                : "  upgrade at login: " + std::string(store::upgrade_reason_text(upgrade));
        // The widths pad but do not cut: a name over 16 characters, and up to 32 are allowed,
        // pushes its later columns right. The temporary strings behind c_str() live until printf
        // returns.
        std::printf("%-16s %-6s %-8s %s  %s%s\n", account.name.c_str(),
                    held ? std::string(store::form_name(account.form)).c_str() : "system",
                    count.c_str(), store::format_time(account.pwd_time).c_str(), left.c_str(),
                    mark.c_str());
    }
    return kExitOk;
}

}  // namespace pwd_policy::tool
