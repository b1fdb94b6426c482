// SPDX-License-Identifier: Apache-2.0
// The store's flows as a stateful model. The input is a sequence of steps on
// three users: a password change, a login (with or without the upgrade of a
// weaker stored form), an expiry (the must-change mark) and a move of the
// clock. A store file on a tmpfs and a fixed clock, read through time(),
// which the target defines. An in-memory model of each account (its current
// password and form, the PBKDF2 count of its text, when it was set, the
// passwords of its history at the configured depth) gives every expected
// outcome: created, changed, rejected by policy, the current password,
// repeated; accepted, wrong password, unknown user, upgraded; and the life
// cycle of an accepted password, by the library's settings, in 128-bit
// arithmetic.
#include <dlfcn.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/flows.h"

using pwd_policy_fuzz::fail;
namespace store = pwd_policy::store;

namespace {

time_t fixed_now = 0;
std::string store_dir;

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

constexpr int64_t kDay = 86400;
const char *const kUsers[] = {"alice", "bob", "carol"};
// Strong passwords unlike every user name, and one below the minimum size.
const char *const kPasswords[] = {"Correct7Horse!", "Second8Zebra#", "Third9Mango$",
                                  "Fourth1Pilot%", "short"};
constexpr int kShort = 4;
const store::Form kForms[] = {store::Form::kSha256, store::Form::kSecret, store::Form::kAes};
const int kCounts[] = {store::kMinIterations, store::kMinIterations + 500};

struct ModelAccount {
    int password = -1;
    store::Form form = store::Form::kSha256;
    int iterations = store::kStoreIterations;
    int64_t pwd_time = 0;
    std::vector<int> history;  // passwords recorded, oldest first
};

struct Settings {
    int depth = 0;
    int life_days = 0;
    int prompt_days = 0;
};

__extension__ typedef __int128 Wide;

// The life cycle of a password set at pwd_time, by the settings.
store::LifeCycle model_life(const Settings &settings, int64_t pwd_time, int64_t now) {
    store::LifeCycle life;
    life.pwd_time = pwd_time;
    if (pwd_time == store::kMustChangeTime) {
        life.must_change = true;
        life.result = PWD_POLICY_RESULT_PAST_LIFE_CYCLE;
        life.days_left = 0;
        return life;
    }
    if (settings.life_days <= 0) {
        life.result = PWD_POLICY_RESULT_OK;
        life.days_left = -1;
        return life;
    }
    const Wide cycle = static_cast<Wide>(settings.life_days) * kDay;
    const Wide elapsed = static_cast<Wide>(now) - pwd_time;
    const Wide remaining = cycle - elapsed;
    if (elapsed > cycle) {
        life.result = PWD_POLICY_RESULT_PAST_LIFE_CYCLE;
        life.days_left = -1;
        return life;
    }
    life.result =
        settings.prompt_days > 0 && remaining <= static_cast<Wide>(settings.prompt_days) * kDay
            ? PWD_POLICY_RESULT_EXPIRE_PROMPT
            : PWD_POLICY_RESULT_OK;
    const Wide days = remaining == 0 ? 1 : (remaining + kDay - 1) / kDay;
    life.days_left = days < INT32_MAX ? static_cast<int>(days) : INT32_MAX;
    return life;
}

void clear_store_dir() {
    DIR *dir = ::opendir(store_dir.c_str());
    if (dir == nullptr) fail("the store directory is gone");
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ::unlink((store_dir + "/" + name).c_str());
    }
    ::closedir(dir);
}

void step_change(const std::string &path, const Settings &settings,
                 std::map<int, ModelAccount> &accounts, int user, int password, store::Form form,
                 int count) {
    store::ChangeOptions options;
    options.iterations = count;
    const store::ChangeResult result =
        store::change_password(path, kUsers[user], kPasswords[password], form, options);
    // The model's outcome.
    const auto found = accounts.find(user);
    store::ChangeOutcome expected = store::ChangeOutcome::kChanged;
    if (password == kShort) {
        expected = store::ChangeOutcome::kRejectedByPolicy;
    } else if (found == accounts.end()) {
        expected = store::ChangeOutcome::kCreated;
    } else if (found->second.password == password) {
        expected = store::ChangeOutcome::kSameAsCurrent;
    } else {
        const std::vector<int> &history = found->second.history;
        for (const int past : history)
            if (past == password) expected = store::ChangeOutcome::kRepeated;
    }
    if (result.outcome != expected) {
        std::fprintf(stderr, "change of %s: outcome %d, model %d (%s)\n", kUsers[user],
                     static_cast<int>(result.outcome), static_cast<int>(expected),
                     result.error.message.c_str());
        fail("a change's outcome differs from the model");
    }
    if (expected == store::ChangeOutcome::kRejectedByPolicy)
        check(result.library_result == PWD_POLICY_RESULT_TOO_SMALL, "rejection not for its size");
    if (expected == store::ChangeOutcome::kRepeated)
        check(result.library_result == PWD_POLICY_RESULT_REPEATED, "repeat not named as such");
    if (expected != store::ChangeOutcome::kChanged && expected != store::ChangeOutcome::kCreated)
        return;
    ModelAccount &account = accounts[user];
    account.password = password;
    account.form = form;
    account.iterations = form == store::Form::kSha256 ? count : store::kStoreIterations;
    account.pwd_time = static_cast<int64_t>(fixed_now);
    if (settings.depth > 0) {
        account.history.push_back(password);
        while (account.history.size() > static_cast<size_t>(settings.depth))
            account.history.erase(account.history.begin());
    }
}

void step_login(const std::string &path, const Settings &settings,
                std::map<int, ModelAccount> &accounts, int user, int password, bool upgrade,
                int count) {
    store::AuthOptions options;
    options.iterations = count;
    options.upgrade = upgrade;
    const store::AuthResult result =
        store::authenticate(path, kUsers[user], kPasswords[password], options);
    const auto found = accounts.find(user);
    store::Verdict expected = store::Verdict::kAccepted;
    if (found == accounts.end()) {
        expected = store::Verdict::kUnknownUser;
    } else if (found->second.password != password) {
        expected = store::Verdict::kWrongPassword;
    }
    if (result.verdict != expected) {
        std::fprintf(stderr, "login of %s: verdict %d, model %d (%s)\n", kUsers[user],
                     static_cast<int>(result.verdict), static_cast<int>(expected),
                     result.error.message.c_str());
        fail("a login's verdict differs from the model");
    }
    if (expected != store::Verdict::kAccepted) return;
    ModelAccount &account = found->second;
    check(result.form == account.form, "the accepted form differs from the model");
    if (account.form == store::Form::kSha256)
        check(result.iterations == account.iterations, "the accepted count differs");
    const store::LifeCycle life = model_life(settings, account.pwd_time, fixed_now);
    check(result.life_cycle.pwd_time == life.pwd_time, "the set time differs from the model");
    check(result.life_cycle.must_change == life.must_change, "must-change differs");
    check(result.life_cycle.result == life.result, "the life cycle differs from the model");
    check(result.life_cycle.days_left == life.days_left, "the days left differ from the model");
    // A weaker stored form is rewritten in the configured one at its count.
    const bool due =
        upgrade && ((account.form == store::Form::kSha256 && account.iterations < count) ||
                    account.form == store::Form::kSecret);
    if (due != result.upgraded) {
        std::fprintf(stderr, "upgrade of %s: %d, model %d (%s)\n", kUsers[user], result.upgraded,
                     due, result.upgrade_error.message.c_str());
        fail("an upgrade differs from the model");
    }
    if (due) {
        check(result.upgraded_form == store::Form::kSha256 && result.upgraded_iterations == count,
              "the upgrade's form or count differs");
        account.form = store::Form::kSha256;
        account.iterations = count;
    }
}

void step_expire(const std::string &path, std::map<int, ModelAccount> &accounts, int user) {
    store::StoreError error;
    auto opened =
        store::AccountStore::open(path, store::AccountStore::Access::kUpdate, true, error);
    if (!opened) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        fail("the store does not open for an expiry");
    }
    store::Account *account = opened->find(kUsers[user]);
    const auto found = accounts.find(user);
    check((account != nullptr) == (found != accounts.end()),
          "the store and the model hold other users");
    if (account == nullptr) return;
    account->pwd_time = store::kMustChangeTime;
    check(opened->save(error), "an expiry is not saved");
    found->second.pwd_time = store::kMustChangeTime;
}

// The store against the model, account by account.
void compare_store(const std::string &path, const Settings &settings,
                   const std::map<int, ModelAccount> &accounts) {
    store::StoreError error;
    auto opened = store::AccountStore::open(path, store::AccountStore::Access::kRead, true, error);
    check(opened.has_value(), "the store does not open");
    check(opened->accounts().size() == accounts.size(), "the store holds another number of users");
    for (const auto &[user, model] : accounts) {
        const store::Account *account = opened->find(kUsers[user]);
        check(account != nullptr, "a user of the model is not in the store");
        check(account->form == model.form, "a stored form differs from the model");
        check(account->pwd_time == model.pwd_time, "a set time differs from the model");
        if (model.form == store::Form::kSha256)
            check(account->iterations == model.iterations, "a stored count differs");
        check(account->history.size() == model.history.size(), "a history's length differs");
        if (settings.depth > 0)
            check(account->history_depth == settings.depth, "a history's depth differs");
    }
}

}  // namespace

// The derivations behind every stored text, at a small part of their cost:
// OpenSSL's own PBKDF2 at one iteration over the salt followed by the count.
// A text still verifies only with its own password, salt and count, so that
// every outcome of the model is the same as at full cost; the derivation
// itself is checked against OpenSSL in the stored-forms target. At the
// store's least count a full derivation costs a thousand allocations under
// the sanitizer, and a few steps made the target run at 30 inputs a second.
extern "C" int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt,
                                 int saltlen, int iter, const EVP_MD *digest, int keylen,
                                 unsigned char *out) {
    using Derive = int (*)(const char *, int, const unsigned char *, int, int, const EVP_MD *, int,
                           unsigned char *);
    static const Derive openssl = reinterpret_cast<Derive>(::dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    if (openssl == nullptr) fail("OpenSSL's PBKDF2 not found");
    if (iter <= 0 || salt == nullptr || saltlen < 0 || saltlen > 256)
        return openssl(pass, passlen, salt, saltlen, iter, digest, keylen, out);
    unsigned char salted[256 + 4];
    std::memcpy(salted, salt, static_cast<size_t>(saltlen));
    for (int i = 0; i < 4; ++i)
        salted[saltlen + i] = static_cast<unsigned char>(static_cast<unsigned>(iter) >> (8 * i));
    return openssl(pass, passlen, salted, saltlen + 4, 1, digest, keylen, out);
}

// The store and the library read the wall clock through time().
extern "C" time_t time(time_t *out) {
    if (out != nullptr) *out = fixed_now;
    return fixed_now;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    pwd_policy_fuzz::set_diagnostics(false);
    store_dir = pwd_policy_fuzz::env_path("/store");
    if (::mkdir(store_dir.c_str(), 0700) != 0) fail("cannot make the store directory");
    // The policy of every input: at least 8 characters, strong, running.
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_PWD_MIN_SIZE, 8);
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_STRONG, 1);
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_RUNNING, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64) return -1;
    pwd_policy_fuzz::choose_settings_source(data, size);
    pwd_policy_fuzz::Input input(data, size);
    Settings settings;
    const uint8_t shape = input.byte();
    settings.depth = shape % 4;
    const int life_choices[] = {0, 1, 30, 90};
    settings.life_days = life_choices[(shape >> 2) % 4];
    settings.prompt_days = (shape >> 4) % 8;
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_NO_REPEAT_TS, settings.depth);
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_LIFE_CYCLE, settings.life_days);
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, settings.prompt_days);
    fixed_now = static_cast<time_t>(1700000000 + input.int32() % 100000);

    clear_store_dir();
    const std::string path = store_dir + "/accounts";
    std::map<int, ModelAccount> accounts;
    for (int steps = 0; steps < 16 && !input.empty(); ++steps) {
        const uint8_t op = input.byte();
        const uint8_t arg = input.byte();
        const int user = (op >> 2) % 3;
        const int password = (arg & 7) % 5;
        const int count = kCounts[(arg >> 3) & 1];
        switch (op & 3) {
            case 0:
                step_change(path, settings, accounts, user, password, kForms[(arg >> 4) % 3],
                            count);
                break;
            case 1:
                step_login(path, settings, accounts, user, password, (arg & 0x40) != 0, count);
                break;
            case 2:
                step_expire(path, accounts, user);
                break;
            default:
                fixed_now += static_cast<time_t>((arg % 40) * kDay + (op >> 4) * 3600 - 1);
                break;
        }
    }
    compare_store(path, settings, accounts);
    return 0;
}
