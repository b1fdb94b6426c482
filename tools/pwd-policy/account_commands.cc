// passwd, login and users: the password-change and login flows over an
// account store.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "account_history.h"
#include "account_store.h"
#include "commands.h"
#include "password_input.h"
#include "pwd_policy.h"
#include "secret_buffer.h"
#include "stored_password.h"
#include "tool.h"

namespace pwd_policy_tool {
namespace {

using pwd_policy_store::Account;
using pwd_policy_store::AccountStore;
using pwd_policy_store::encode_password;
using pwd_policy_store::Form;
using pwd_policy_store::matches_stored;
using pwd_policy_store::PasswordRecord;
using pwd_policy_store::same_as_current;
using pwd_policy_store::StoreIterations;
using pwd_policy_store::verify_for_unknown_user;

struct UserArguments {
    std::string user;
    std::string store;
    Arguments args;
};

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
    const std::string *store = args->get("--store");
    if (store == nullptr || store->empty()) {
        usage_error(command, "needs --store FILE");
        return std::nullopt;
    }
    UserArguments parsed{with_user ? args->operands[0] : "", *store, std::move(*args)};
    if (with_user && !pwd_policy_store::valid_user_name(parsed.user)) {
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
    std::printf("%s\n", text.c_str());
    return kExitRejected;
}

void init_record(pwd_pri_info &info, int64_t pwd_time) {
    info = {};
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    info.pwd_time.tv_sec = static_cast<time_t>(pwd_time);
}

}  // namespace

int run_passwd(const Words &words) {
    constexpr const char *kCommand = "passwd";
    const auto parsed = user_arguments(kCommand, words, {{"--store"}, {"--form"}}, true);
    if (!parsed) return kExitUsage;
    Form form = Form::kSha256;
    if (const std::string *name = parsed->args.get("--form")) {
        const auto chosen = pwd_policy_store::form_from_name(*name);
        if (!chosen)
            return usage_error(kCommand, "--form is sha256, secret or aes, not '" + *name + "'");
        form = *chosen;
    }

    // Asked before the store is locked: a person at the prompt must not hold
    // up other changes.
    PasswordBuffer password;
    std::string error;
    if (!read_password(PasswordKind::kNew, password, error))
        return fail(kCommand, error, kExitUsage);
    if (password.length() == 0) return fail(kCommand, "the password is empty", kExitUsage);

    auto store = AccountStore::open(parsed->store, AccountStore::Access::kUpdate, true, error);
    if (!store) return fail(kCommand, error, kExitUsage);
    const StoreIterations iterations;

    const int verdict = pwd_policy_chk_pwd_safety_with_username(
        parsed->user.c_str(), password.c_str(), static_cast<int>(password.length()));
    if (verdict != PWD_POLICY_RESULT_OK && verdict != PWD_POLICY_RESULT_WEAK) {
        pwd_policy_print_result_info(verdict);
        return print_check_result(verdict);
    }
    if (verdict == PWD_POLICY_RESULT_WEAK) print_check_result(verdict);

    Account *account = store->find(parsed->user);
    const bool created = account == nullptr;
    if (created) {
        std::string salt;
        if (!pwd_policy_store::new_history_salt(salt))
            return fail(kCommand, "no randomness for the history salt", kExitUsage);
        account = &store->add(parsed->user);
        account->history_salt = salt;
    } else if (same_as_current(*account, password.c_str())) {
        std::printf("Error: The password is the same as the current password.\n");
        return kExitRejected;
    }

    PasswordRecord record;
    if (!record.load(*account)) return fail(kCommand, "out of memory", kExitUsage);
    char history[PWD_POLICY_SHA256_TEXT_SIZE] = {};
    if (!pwd_policy_store::history_text(*account, password.c_str(), history))
        return fail(kCommand, "the library could not make the history text", kExitUsage);
    if (pwd_policy_chk_pwd_is_repeat_pwd(record.get(), history) == 1)
        return refuse(PWD_POLICY_RESULT_REPEATED);
    // 0 is no failure here: with the no-repeat rule off nothing is kept.
    pwd_policy_record_repeat_pwd(record.get(), history);

    std::string stored;
    if (!encode_password(form, password.c_str(), stored))
        return fail(kCommand,
                    "the library could not make the " +
                        std::string(pwd_policy_store::form_name(form)) + " form",
                    kExitUsage);
    password.clear();
    account->form = form;
    account->password = stored;
    account->pwd_time = static_cast<int64_t>(std::time(nullptr));
    record.store_into(*account);
    if (!store->save(error)) return fail(kCommand, error, kExitUsage);
    std::printf("%s %s: password set (%s)\n", created ? "created user" : "changed",
                parsed->user.c_str(), std::string(pwd_policy_store::form_name(form)).c_str());
    return kExitOk;
}

int run_login(const Words &words) {
    constexpr const char *kCommand = "login";
    const auto parsed = user_arguments(kCommand, words, {{"--store"}}, true);
    if (!parsed) return kExitUsage;
    PasswordBuffer password;
    std::string error;
    if (!read_password(PasswordKind::kCurrent, password, error))
        return fail(kCommand, error, kExitUsage);
    const auto store = AccountStore::open(parsed->store, AccountStore::Access::kRead, false, error);
    if (!store) return fail(kCommand, error, kExitUsage);
    const StoreIterations iterations;

    const Account *account = store->find(parsed->user);
    bool accepted = false;
    if (account != nullptr) {
        accepted = matches_stored(*account, password.c_str());
    } else {
        verify_for_unknown_user(password.c_str());
    }
    password.clear();
    if (!accepted) {
        std::printf("login failed\n");
        return kExitRejected;
    }

    pwd_pri_info info;
    init_record(info, account->pwd_time);
    const int life = pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(&info);
    if (life == PWD_POLICY_RESULT_PAST_LIFE_CYCLE) {
        std::printf("%s\nChange it with 'pwd-policy passwd %s --store %s'.\n",
                    result_text(life, PWD_POLICY_PROC_NOTICE).c_str(), parsed->user.c_str(),
                    parsed->store.c_str());
        return kExitExpired;
    }
    std::printf("login ok\n");
    if (life == PWD_POLICY_RESULT_EXPIRE_PROMPT) {
        const int days = pwd_policy_get_pwd_past_expire_days(&info);
        std::printf("%s\n%d day%s left\n", result_text(life, PWD_POLICY_PROC_NOTICE).c_str(), days,
                    days == 1 ? "" : "s");
    }
    return kExitOk;
}

int run_users(const Words &words) {
    constexpr const char *kCommand = "users";
    const auto parsed = user_arguments(kCommand, words, {{"--store"}}, false);
    if (!parsed) return kExitUsage;
    std::string error;
    const auto store = AccountStore::open(parsed->store, AccountStore::Access::kRead, false, error);
    if (!store) return fail(kCommand, error, kExitUsage);
    const bool life_cycle = pwd_policy_get_life_cycle_days_flag() == 1;
    for (const Account &account : store->accounts()) {
        std::string left = "no life cycle";
        if (life_cycle) {
            pwd_pri_info info;
            init_record(info, account.pwd_time);
            const int days = pwd_policy_get_pwd_past_expire_days(&info);
            left = days < 0 ? "expired"
                            : std::to_string(days) + (days == 1 ? " day left" : " days left");
        }
        std::printf("%-16s %-6s %s  %s\n", account.name.c_str(),
                    std::string(pwd_policy_store::form_name(account.form)).c_str(),
                    pwd_policy_store::format_time(account.pwd_time).c_str(), left.c_str());
    }
    return kExitOk;
}

}  // namespace pwd_policy_tool
