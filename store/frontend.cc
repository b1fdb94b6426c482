// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/frontend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "errno_text.h"
#include "parse_decimal.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "trust.h"
#include "trust_words.h"

namespace pwd_policy::store {
namespace {

using O = FrontendOptions;

// Bits of one mask: a row ORs together the places that accept it, and find_option tests a single
// place against that mask.
constexpr unsigned kModule = kModuleLine;
constexpr unsigned kTool = kToolSwitch;
constexpr unsigned kFile = kPolicyFile;

// These builders fill OptionRow by position, so a new member placed among the first nine shifts
// every row. A flag row carries only the bool pointer, and a null pointer elsewhere means the row
// has no such target.
constexpr OptionRow flag(std::string_view name, bool O::*field, unsigned places) {
    return {name, OptionKind::kFlag, 0, 0, places, field, nullptr, nullptr, nullptr};
}
// given may be null, as for retry; when set, it records that the value was written explicitly.
constexpr OptionRow count(std::string_view name, int64_t min, int64_t max, int O::*field,
                          bool O::*given, unsigned places) {
    return {name, OptionKind::kCount, min, max, places, nullptr, field, nullptr, given};
}
// short_name is a whole word of its own, dash included, and find_option compares it only for the
// tool.
constexpr OptionRow path(std::string_view name, std::string O::*field, unsigned places,
                         std::string_view short_name = {}) {
    return {name, OptionKind::kPath, 0, 0, places, nullptr, nullptr, field, nullptr, short_name};
}
// With no member pointer, set_option accepts the value and stores nothing, so whoever takes the
// switch must read the value itself.
constexpr OptionRow text(std::string_view name, unsigned places) {
    return {name, OptionKind::kText, 0, 0, places, nullptr, nullptr, nullptr, nullptr};
}
// The module must recognise these words or read_module_arguments would reject the line. A word
// with a value becomes kText and one without becomes kPassedOver; neither changes the options.
constexpr OptionRow passed_over(std::string_view name, bool takes_value) {
    return {name,    takes_value ? OptionKind::kText : OptionKind::kPassedOver,
            0,       0,
            kModule, nullptr,
            nullptr, nullptr,
            nullptr};
}

constexpr int kMaxRetry = 10;

// Every option of every front end. A new option is one row here and a field
// in FrontendOptions; its front end then reads the field.
constexpr OptionRow kOptionRows[] = {
    path("store", &O::store, kModule | kTool | kFile),
    {"mode", OptionKind::kMode, 0, 0, kModule | kFile, &O::store_mode, nullptr, nullptr, nullptr},
    path("conf", &O::conf, kModule),
    {"form", OptionKind::kForm, 0, 0, kModule | kTool, nullptr, nullptr, nullptr, nullptr},
    {"iterations",
     OptionKind::kCount,
     kMinIterations,
     kMaxIterations,
     kModule | kTool | kFile,
     nullptr,
     &O::iterations,
     nullptr,
     &O::iterations_given,
     {},
     "'pwd-policy calibrate' measures one for this machine"},
    path("blocklist", &O::blocklist, kModule | kTool | kFile),
    {"blocklist_at_login", OptionKind::kYesNo, 0, 0, kModule | kFile, &O::blocklist_at_login,
     nullptr, nullptr, nullptr},
    {"no_login_check", OptionKind::kClearFlag, 0, 0, kTool, &O::blocklist_at_login, nullptr,
     nullptr, nullptr},
    count("retry", 1, kMaxRetry, &O::retry, nullptr, kModule | kFile),
    flag("require_policy", &O::require_policy, kModule | kFile),
    flag("enforce_for_root", &O::enforce_for_root, kModule | kFile),
    flag("check_only", &O::check_only, kModule),
    flag("use_authtok", &O::use_authtok, kModule),
    flag("user_unknown", &O::user_unknown, kModule),
    flag("nodelay", &O::nodelay, kModule),
    flag("no_upgrade", &O::no_upgrade, kModule | kTool),
    flag("upgrade_reversible", &O::upgrade_reversible, kModule | kTool),
    flag("debug", &O::debug, kModule),
    // Read by pam_get_authtok from the same arguments.
    passed_over("use_first_pass", false),
    passed_over("try_first_pass", false),
    passed_over("authtok_type", true),
    // The tool's own switches; the commands that take them check their values.
    path("policy", &O::policy, kTool),
    path("output", &O::output, kTool, "-o"),
    flag("skip_bad", &O::skip_bad, kTool),
    flag("allow_empty", &O::allow_empty, kTool),
    text("format", kTool),
    text("min_count", kTool),
    text("memory", kTool),
    text("salt", kTool),
    text("index", kTool),
    text("offset", kTool),
    text("iter", kTool),
    text("stored_file", kTool),
    text("user", kTool),
    text("ms", kTool),
    text("length", kTool),
    text("count", kTool),
    // pwd-policy directory: the server, the bind and the entries.
    text("uri", kTool),
    text("bind_dn", kTool),
    text("password_file", kTool),
    text("policy_dn", kTool),
    text("base", kTool),
    text("check_module", kTool),
};

// Expects the kind as kind_in gives it for the place, not row.kind, because a flag takes a value
// in the policy file and none elsewhere.
bool takes_value(OptionKind kind) {
    return kind != OptionKind::kFlag && kind != OptionKind::kClearFlag &&
           kind != OptionKind::kPassedOver;
}

// Every line of a policy file is NAME = VALUE: a flag is yes or no there.
OptionKind kind_in(const OptionRow &row, OptionPlace place) {
    // kClearFlag is not converted, which is enough while its one row belongs to the tool alone.
    return row.kind == OptionKind::kFlag && place == kPolicyFile ? OptionKind::kYesNo : row.kind;
}

// The tool spells '_' as '-' after "--".
bool tool_spelling_matches(std::string_view row, std::string_view word) {
    // The exact length test comes first, so word[i + 2] below stays inside word. It also rules out
    // abbreviations and an attached "=value".
    if (word.size() != row.size() + 2 || word.substr(0, 2) != "--") return false;
    for (size_t i = 0; i < row.size(); ++i) {
        // The row no_upgrade matches "--no-upgrade", but not "--no_upgrade", since only the dashed
        // spelling is wanted.
        const char want = row[i] == '_' ? '-' : row[i];
        if (word[i + 2] != want) return false;
    }
    return true;
}

std::string quoted(std::string_view value) {
    return "'" + std::string(value) + "'";
}

}  // namespace

// Together with option_rows_end this gives the half-open range of the table, so other code can
// walk the rows without knowing their number.
const OptionRow *option_rows_begin() {
    return kOptionRows;
}
const OptionRow *option_rows_end() {
    return kOptionRows + sizeof kOptionRows / sizeof kOptionRows[0];
}

// Returns the first row that both belongs to place and matches name, or null. The pointer refers
// to the static table, so it stays valid and is not to be freed.
const OptionRow *find_option(std::string_view name, OptionPlace place) {
    for (const OptionRow &row : kOptionRows) {
        // The place is tested before the name: "debug" has a row, yet in a policy file it is as
        // unknown as a misspelt word.
        if ((row.places & place) == 0) continue;
        const bool match = place == kToolSwitch
                               ? tool_spelling_matches(row.name, name) ||
                                     (!row.short_name.empty() && name == row.short_name)
                               : name == row.name;
        if (match) return &row;
    }
    return nullptr;
}

// Gives the option as a person would type it in that place, for messages: no_login_check becomes
// "--no-login-check" for the tool, and store becomes "store=" on a module line.
std::string option_spelling(const OptionRow &row, OptionPlace place) {
    std::string spelled(row.name);
    if (place == kToolSwitch) {
        for (char &c : spelled)
            if (c == '_') c = '-';
        return "--" + spelled;
    }
    if (place == kModuleLine && takes_value(kind_in(row, place))) spelled += '=';
    return spelled;
}

// Stores one option through the member pointer of its row. Each refusal returns before anything is
// written, so on false options is as it was and error holds the message; on true error is left
// alone. The row should be one that find_option returned for the same place.
bool set_option(const OptionRow &row, OptionPlace place, bool has_value, std::string_view value,
                FrontendOptions &options, std::string &error) {
    const std::string name = option_spelling(row, place);
    const OptionKind kind = kind_in(row, place);
    // The converted kind decides here, so require_policy stands alone on a module line but needs
    // yes or no in the policy file.
    if (!takes_value(kind)) {
        if (has_value) {
            error = name + " takes no value, not " + quoted(value);
            return false;
        }
        // A kPassedOver row meets neither test and succeeds without effect.
        if (row.kind == OptionKind::kFlag) options.*row.flag = true;
        if (row.kind == OptionKind::kClearFlag) options.*row.flag = false;
        return true;
    }
    // An empty value still counts as given: "store=" passes this test and is refused by the path
    // case below.
    if (!has_value) {
        error = name + " needs a value";
        return false;
    }
    switch (kind) {
        case OptionKind::kMode:
            if (value != "host" && value != "store") {
                error = name + " is host or store, not " + quoted(value);
                return false;
            }
            options.*row.flag = value == "store";
            break;
        case OptionKind::kYesNo:
            if (value != "yes" && value != "no") {
                error = name + " is yes or no, not " + quoted(value);
                return false;
            }
            // Flag rows from a policy file arrive here too, so a line there can set a flag back to
            // false, which the bare word on a module line cannot do.
            options.*row.flag = value == "yes";
            break;
        case OptionKind::kCount: {
            // The limits come from the row, so "iterations=500" on a module line yields
            // "iterations= takes a count from 1000 to 10000000, not '500'", followed by the row's
            // hint.
            const auto number = pwd_policy::detail::parse_decimal(value, row.min, row.max);
            if (!number) {
                error = name + " takes a count from " + std::to_string(row.min) + " to " +
                        std::to_string(row.max) + ", not " + quoted(value);
                if (!row.hint.empty()) error += "; " + std::string(row.hint);
                return false;
            }
            // The narrowing loses nothing as long as each row's max fits an int; the largest now
            // is kMaxIterations, 10000000.
            options.*row.count = static_cast<int>(*number);
            break;
        }
        case OptionKind::kPath:
            // A service file and the policy file are read by programs that
            // run anywhere: their paths cannot be relative.
            if (value.empty() || (place != kToolSwitch && value.front() != '/')) {
                error =
                    name + (place == kToolSwitch ? " needs a FILE"
                                                 : " needs an absolute path, not " + quoted(value));
                return false;
            }
            // Copies the characters, so the option does not depend on the buffer that value views.
            options.*row.text = std::string(value);
            break;
        case OptionKind::kForm: {
            const FormInfo *form = form_by_name(value);
            if (form == nullptr) {
                error = name + " is sha256, secret or aes, not " + quoted(value);
                return false;
            }
            // The one kind written to a fixed field instead of through the row, which is why the
            // form row has only null pointers.
            options.form = form->form;
            break;
        }
        // kText ends here: its value is accepted unexamined and dropped.
        default:
            break;
    }
    // Reached only after the value was accepted. It lets a front end tell an explicit count equal
    // to the default from no count at all.
    if (row.given != nullptr) options.*row.given = true;
    return true;
}

// Applies the arguments from left to right, so a repeated option takes its last value. It stops at
// the first bad word, and options then keeps what earlier words set; a caller should not use them
// after false.
bool read_module_arguments(int argc, const char *const *argv, FrontendOptions &options,
                           std::string &error) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string_view word(argv[i]);
        // Only the first '=' splits the word, so a value may itself contain one. Without any, find
        // returns npos and the substr below takes the whole word as the name.
        const size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        const OptionRow *row = find_option(name, kModuleLine);
        if (row == nullptr) {
            error = "unknown option " + quoted(word);
            return false;
        }
        // Presence of '=' is what counts, not text after it: "debug=" has a value, though empty,
        // and is refused because a flag takes none.
        const bool has_value = equals != std::string_view::npos;
        if (!set_option(*row, kModuleLine, has_value,
                        has_value ? word.substr(equals + 1) : std::string_view(), options, error))
            return false;
    }
    return true;
}

// Returns the path the library builds for file; a null file asks for the prefix alone, as
// check_settings_directory does.
std::string settings_path(const char *file) {
    // The library takes no size for this buffer: it needs the prefix (TMPDIR
    // unless unset or the process is privileged, else /tmp), the name and the
    // terminator.
    const char *tmpdir = ::secure_getenv("TMPDIR");
    const size_t prefix = std::strlen(tmpdir != nullptr ? tmpdir : "/tmp");
    // The final 1 is for the terminator: with the prefix "/tmp" and a file name of 10 characters
    // the buffer has 4 + 10 + 1 = 15 bytes. A longer prefix in the library's rule would need the
    // same change here.
    std::string built(prefix + (file != nullptr ? std::strlen(file) : 0) + 1, '\0');
    pwd_policy_make_vsd_tmp_path(file, built.data());
    // Cuts the string at the first NUL, since the buffer's size counts the terminator and would
    // otherwise leave NUL bytes inside later concatenated paths.
    built.resize(std::strlen(built.c_str()));
    return built;
}

// Examines the directories in order and reports only the first that fails, with its path and
// reason. When both pass, the result keeps the defaults of SettingsCheck.
SettingsCheck check_settings_directory() {
    SettingsCheck check;
    const std::string prefix = settings_path(nullptr);
    for (const std::string &dir : {prefix + "/libpub", settings_path(PWD_POLICY_ENV_DIR)}) {
        struct stat info {};
        // With AT_SYMLINK_NOFOLLOW a symbolic link is described itself, not the directory it
        // points to.
        if (::fstatat(AT_FDCWD, dir.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // errno is saved at once, because building the strings below may overwrite it.
            const int failed = errno;
            // Only ENOENT counts as missing. Another failure, such as a denied search permission,
            // leaves the directory unexamined and is therefore reported as untrusted.
            check.trust = failed == ENOENT ? SettingsTrust::kMissing : SettingsTrust::kUntrusted;
            check.directory = dir;
            check.reason = failed == ENOENT ? dir + " is missing"
                                            : "cannot examine " + dir + ": " +
                                                  pwd_policy::detail::ErrnoText(failed).c_str();
            return check;
        }
        std::string reason = untrusted_reason(dir, info, true);
        if (!reason.empty()) {
            check.trust = SettingsTrust::kUntrusted;
            check.directory = dir;
            check.owner = info.st_uid;
            // The mask drops the file type and keeps the permission bits with setuid, setgid and
            // sticky.
            check.mode = info.st_mode & 07777;
            check.reason = std::move(reason);
            return check;
        }
    }
    return check;
}

// Returns an empty handle with error set when the list cannot be opened under the trust rule,
// which is judged for the effective user.
BlocklistHandle open_trusted_blocklist(const std::string &path, std::string &error) {
    pwd_blocklist *list = nullptr;
    pwd_policy::blocklist::TrustProblem problem;
    if (!pwd_policy::blocklist::open_trusted(path.c_str(), ::geteuid(), &list, problem)) {
        error = pwd_policy::blocklist::describe_trust_problem(path, problem);
        return nullptr;
    }
    // From here the returned handle holds the list; it has to outlive each call that is given the
    // raw pointer in ChangeOptions or AuthOptions.
    return BlocklistHandle(list);
}

namespace {

// Each outcome of a change: the person's text ("" for the library's text of
// the result, or nothing) and the log's reason ("" for the library's result
// number).
struct ChangeWords {
    ChangeOutcome outcome;
    // Null and "" differ: null makes change_user_text ask the library for its text, while "" is
    // returned as it is and gives the person nothing to read.
    const char *user_text;
    // Null makes change_log_reason report the library's result number. A "%s" is replaced by the
    // name of the form.
    const char *log_reason;
};
// Each ChangeOutcome has a row here. One added without a row would give the person no text and be
// logged as refused by the policy.
constexpr ChangeWords kChangeWords[] = {
    {ChangeOutcome::kChanged, "", "password changed"},
    {ChangeOutcome::kCreated, "", "password set for a new user"},
    {ChangeOutcome::kRejectedByPolicy, nullptr, nullptr},
    {ChangeOutcome::kSameAsCurrent, "Error: The password is the same as the current password.",
     "the same as the current password"},
    {ChangeOutcome::kRepeated, nullptr, "used before"},
    {ChangeOutcome::kListed, pwd_policy::blocklist::kListedPasswordText, "on the blocklist"},
    {ChangeOutcome::kNoRandomness, "", "no randomness for a salt"},
    {ChangeOutcome::kNoMemory, "", "out of memory"},
    {ChangeOutcome::kEncodeFailed, "", "the library could not make the %s form"},
    {ChangeOutcome::kStoreUntrusted, "", "account store refused"},
    {ChangeOutcome::kStoreFailed, "", "the account store could not be used"},
};

// Compares outcomes instead of indexing, so the rows need not follow the order of the enum.
const ChangeWords *change_words(ChangeOutcome outcome) {
    for (const ChangeWords &words : kChangeWords)
        if (words.outcome == outcome) return &words;
    return nullptr;
}

}  // namespace

// library_result matters only for kRejectedByPolicy and kRepeated, whose rows have a null
// user_text.
std::string change_user_text(ChangeOutcome outcome, int library_result) {
    const ChangeWords *words = change_words(outcome);
    if (words == nullptr) return "";
    if (words->user_text != nullptr) return words->user_text;
    // The error text is preferred; the result text is asked for only when that one is empty, and
    // the answer may still be empty.
    std::string text = result_text(library_result, PWD_POLICY_PROC_ERROR);
    if (text.empty()) text = result_text(library_result, PWD_POLICY_PROC_RESULT);
    return text;
}

// form is used only for a reason with a "%s" slot, at present that of kEncodeFailed.
std::string change_log_reason(ChangeOutcome outcome, int library_result, Form form) {
    const ChangeWords *words = change_words(outcome);
    if (words == nullptr || words->log_reason == nullptr)
        return "refused by the policy (result " + std::to_string(library_result) + ")";
    const std::string reason = words->log_reason;
    const size_t slot = reason.find("%s");
    if (slot == std::string::npos) return reason;
    // Skips the two characters of "%s", so a form named aes gives "the library could not make the
    // aes form". The text is spliced, never used as a printf format.
    return reason.substr(0, slot) + std::string(form_name(form)) + reason.substr(slot + 2);
}

// An empty string means there is no failure to log. kCompromised has a reason although the
// password was correct, because the login may not go on without a change.
std::string verdict_log_reason(Verdict verdict) {
    // There is no default case, so compilers that check enum switches can point out a Verdict
    // added without a reason.
    switch (verdict) {
        case Verdict::kAccepted:
            return "";
        case Verdict::kCompromised:
            return "the password is on the blocklist: a change is required";
        case Verdict::kWrongPassword:
            return "authentication failure";
        case Verdict::kUnknownUser:
            return "not in the store";
        case Verdict::kStoreUntrusted:
            return "account store refused";
        case Verdict::kStoreFailed:
            return "the account store could not be used";
    }
    // Reached only by a value that matches none of the cases.
    return "";
}

}  // namespace pwd_policy::store
