// SPDX-License-Identifier: Apache-2.0
// What every front end of the store shares (the pwd-policy tool, the PAM
// module): one table of the options they accept, read alike from a module
// line ("name=value", bare flags), from the tool's switches ("--name value")
// and from the policy file ("name = value"), with one message per mistake;
// the path of a settings file as the library builds it; the blocklist opened
// under the trust rule; and the words of each flow outcome for the person
// and for the log. A front end adds only its own column: PAM codes in the
// module, exit codes in the tool.
#ifndef PWD_POLICY_STORE_FRONTEND_H
#define PWD_POLICY_STORE_FRONTEND_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pwd_policy_blocklist.h"
#include "trust.h"
#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/flows.h"
#include "pwd_policy_store/forms.h"

namespace pwd_policy::store {

// Every option value a front end may be given. Each field has the value of
// a line or command without the option.
struct FrontendOptions {
    std::string store;  // store: the account store
    // mode: host (the system's module keeps the password; the store holds
    // only history and times) or store (the store is the account database).
    bool store_mode = false;
    std::string conf;  // conf: the module's policy file (kDefaultPolicyFile)
    Form form = Form::kSha256;
    int iterations = kDefaultIterations;
    bool iterations_given = false;  // a command's own count beats the policy file's
    std::string blocklist;          // blocklist: passwords known to attackers; "": none
    bool blocklist_at_login = true;
    int retry = 1;
    bool require_policy = false;
    bool enforce_for_root = false;
    bool debug = false;
    bool nodelay = false;
    bool user_unknown = false;
    bool check_only = false;
    bool use_authtok = false;
    bool no_upgrade = false;
    bool upgrade_reversible = false;
    bool skip_bad = false;
    bool allow_empty = false;  // the tool's blocklist build --allow-empty
    std::string policy;  // the tool's --policy FILE
    std::string output;  // the tool's -o FILE
};

// What a value must be.
enum class OptionKind {
    kFlag,        // no value: sets the field
    kClearFlag,   // no value: clears the field (the tool's --no-login-check)
    kYesNo,       // yes or no
    kCount,       // a decimal number from min to max
    kPath,        // a path: absolute on a module line and in the policy file
    kForm,        // a store form's name: sha256, secret or aes
    kText,        // any text, checked by the command that takes it
    kPassedOver,  // read by someone else (pam_get_authtok): accepted, unused
    kMode,        // host or store
};

// Where an option may be given.
enum OptionPlace : unsigned {
    kModuleLine = 1u << 0,  // a PAM service file's module arguments
    kToolSwitch = 1u << 1,  // a pwd-policy command's --switches
    kPolicyFile = 1u << 2,  // a line of the policy file
};

struct OptionRow {
    std::string_view name;  // "require_policy"; the tool spells it --require-policy
    OptionKind kind;
    int64_t min;  // the range of a kCount
    int64_t max;
    unsigned places;                     // OptionPlace bits
    bool FrontendOptions::*flag;         // kFlag, kClearFlag, kYesNo
    int FrontendOptions::*count;         // kCount (nullptr: a kText-like count)
    std::string FrontendOptions::*text;  // kPath, kText
    bool FrontendOptions::*given;        // set when the option is read (nullptr: none)
    std::string_view short_name = {};    // the tool's one-letter spelling ("-o")
    std::string_view hint = {};          // what to do about a refused value
};

// The whole table, in the order the manual pages list the options.
const OptionRow *option_rows_begin();
const OptionRow *option_rows_end();

// The option called name as place spells it ("retry" on a module line and in
// the policy file, "--retry" or a short name among the tool's switches);
// nullptr when place takes no such option.
const OptionRow *find_option(std::string_view name, OptionPlace place);

// The option as place spells it: "retry=", "--retry", "retry".
std::string option_spelling(const OptionRow &row, OptionPlace place);

// Reads one option's value into options. has_value tells "flag" from
// "flag=": a flag takes no value, every other kind needs one. false, with
// one sentence naming the option as place spells it in error, for a value
// the kind refuses; options is then unchanged.
bool set_option(const OptionRow &row, OptionPlace place, bool has_value, std::string_view value,
                FrontendOptions &options, std::string &error);

// A PAM module line: every word "name" or "name=value". false at the first
// unknown option or bad value, with error naming it; the module then fails
// closed on every line.
bool read_module_arguments(int argc, const char *const *argv, FrontendOptions &options,
                           std::string &error);

// The store of a host whose system module keeps the password: the history
// and times only (the packages make its directory).
constexpr const char kHostStorePath[] = "/var/lib/pwd-policy/accounts";

// The policy file that the module and the tool read when none is named.
extern const char *const kDefaultPolicyFile;

// The rows a policy file gives the module (blocklist, iterations, store,
// mode, require_policy, retry, blocklist_at_login, enforce_for_root) read
// from the file at path into options; every other known line (a library
// setting, read by 'settings apply') is passed over. The file is held to the
// store's trust rule (a regular file, and its directory, owned by root or
// the effective user and writable by neither group nor others). false, with
// error naming FILE:LINE or the trust fault, for an untrusted or malformed
// file; a missing file is no fault when missing_ok.
bool read_policy_options(const std::string &path, bool missing_ok, FrontendOptions &options,
                         std::string &error);

// The path of a settings file by the library's own rule (nullptr: the
// prefix alone): pwd_policy_make_vsd_tmp_path given the room it needs.
std::string settings_path(const char *file);

// The settings directory and its parent libpub, each checked once with
// fstatat: owned by root or the effective user, writable by neither group
// nor others, a directory and no link.
enum class SettingsTrust {
    kTrusted,
    kMissing,    // one of them does not exist
    kUntrusted,  // one of them fails the rule
};
struct SettingsCheck {
    SettingsTrust trust = SettingsTrust::kTrusted;
    std::string directory;  // the one that failed
    uid_t owner = 0;        // its owner and mode (kUntrusted)
    mode_t mode = 0;
    std::string reason;  // what is wrong and what to do, for a log line
};
SettingsCheck check_settings_directory();

// The blocklist at path, opened under the trust rule (a regular file owned by
// root or the effective user, writable by neither group nor others; the
// descriptor checked is the one mapped). Empty, with the reason and what to
// do in error, when it cannot be used: the caller then refuses.
using pwd_policy::blocklist::BlocklistHandle;
BlocklistHandle open_trusted_blocklist(const std::string &path, std::string &error);

// The words of a change's outcome: what the person is told (the library's
// text of library_result for a policy refusal, "" for outcomes with nothing
// to tell) and why, for the log.
std::string change_user_text(ChangeOutcome outcome, int library_result);
std::string change_log_reason(ChangeOutcome outcome, int library_result, Form form);

// The log's words for a login verdict: "" for kAccepted.
std::string verdict_log_reason(Verdict verdict);

}  // namespace pwd_policy::store

#endif
