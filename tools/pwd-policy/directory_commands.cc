// SPDX-License-Identifier: Apache-2.0
// directory apply|show|expire|users over a libldap connection.
#include "directory_commands.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <map>

#include "directory_ldap.h"
#include "directory_mapping.h"
#include "parse_decimal.h"
#include "policy_file.h"
#include "tool.h"

#include <ldap.h>

namespace pwd_policy::tool {
namespace {

// Carries a policy file into an LDAP directory, shows a policy held there, marks a user's password
// for change and lists users with their expiry dates. Each command checks its arguments before it
// connects, then reads or searches, and writes or prints last. The connection helpers report their
// own errors, so a command that gets nothing back only returns the exit code. After a read, the
// error text decides what an empty result means: text set is a failed read, no text is an entry
// that does not exist.
const std::vector<OptionSpec> kConnectionOptions = {{"--uri"}, {"--bind-dn"}, {"--password-file"}};

// Takes its list by value and appends the three shared options to that copy, so the shared list
// stays unchanged for the next command.
std::vector<OptionSpec> with_connection(std::vector<OptionSpec> specific) {
    specific.insert(specific.end(), kConnectionOptions.begin(), kConnectionOptions.end());
    return specific;
}

// The value of a required option, or a usage error.
const std::string *required(const char *command, const Arguments &args, const char *option,
                            const char *what) {
    // An option given with an empty value counts as missing. Null means the usage error has been
    // printed already.
    const std::string *value = args.get(option);
    if (value == nullptr || value->empty()) {
        usage_error(command, std::string("needs ") + option + " " + what);
        return nullptr;
    }
    return value;
}

// Judges only the options themselves: no file is opened and no server is contacted here, so a
// command can call this before its other local checks and connect later.
std::optional<ConnectOptions> connection(const char *command, const Arguments &args) {
    ConnectOptions options;
    const std::string *uri = required(command, args, "--uri", "URI");
    if (uri == nullptr) return std::nullopt;
    options.uri = *uri;
    const std::string *dn = args.get("--bind-dn");
    const std::string *file = args.get("--password-file");
    // Tested before the pairing below, because an empty DN is still a non-null pointer and would
    // pass as a given one.
    if (dn != nullptr && dn->empty()) {
        usage_error(command, "--bind-dn is empty");
        return std::nullopt;
    }
    // True when exactly one of the two is given. Both together ask for a bind with DN and
    // password, neither asks for SASL EXTERNAL, and one alone is refused.
    if ((dn == nullptr) != (file == nullptr)) {
        usage_error(command, dn != nullptr
                                 ? "--bind-dn needs --password-file FILE (a password is never "
                                   "taken from the command line)"
                                 : "--password-file needs --bind-dn DN (without both, the bind "
                                   "is SASL EXTERNAL)");
        return std::nullopt;
    }
    if (dn != nullptr) {
        options.bind_dn = *dn;
        options.password_file = *file;
    }
    return options;
}

// The connection as options say, or the exit code to leave with: a refused
// password file or URI is a refused input (2), as a refused policy file is;
// everything the directory says is a failure (1).
std::optional<Directory> connect(const char *command, const ConnectOptions &options,
                                 int &exit_code) {
    std::string error;
    Directory::Fault fault = Directory::Fault::kInput;
    // exit_code is written only when no connection results, so the caller reads it only after
    // finding the optional empty.
    auto directory = Directory::connect(options, error, fault);
    if (!directory)
        exit_code =
            fail(command, error, fault == Directory::Fault::kInput ? kExitUsage : kExitRejected);
    return directory;
}

// connection() and connect() at once, for the commands that need nothing
// between them; uri, when given, is the server's for messages.
std::optional<Directory> open_connection(const char *command, const Arguments &args, int &exit_code,
                                         std::string *uri = nullptr) {
    const auto options = connection(command, args);
    if (!options) {
        exit_code = kExitUsage;
        return std::nullopt;
    }
    // Set before connecting, so the caller has the URI whatever the outcome of the connection.
    if (uri != nullptr) *uri = options->uri;
    return connect(command, *options, exit_code);
}

// The attribute list as a vector, the form in which a read takes the names to fetch.
std::vector<std::string> policy_attribute_names() {
    return std::vector<std::string>(std::begin(kPolicyAttributes), std::end(kPolicyAttributes));
}

// Object class names compare without regard to case.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool has_value(const DirectoryValues &values, std::string_view name, std::string_view value) {
    for (const DirectoryValue &held : values) {
        // Attribute names must match exactly; only the value is compared without case. The size
        // test also keeps std::equal within bounds, since it reads as many characters from the
        // held value as the wanted one has.
        if (held.name != name || held.value.size() != value.size()) continue;
        if (std::equal(value.begin(), value.end(), held.value.begin(),
                       [](char a, char b) { return lower(a) == lower(b); }))
            return true;
    }
    return false;
}

// Finds an attribute whatever its value, but only among those the read asked for: one left out of
// the request looks absent.
bool has_attribute(const DirectoryValues &values, std::string_view name) {
    for (const DirectoryValue &held : values)
        if (held.name == name) return true;
    return false;
}

// The value of the cn= that begins dn, for a new entry's cn.
bool leading_cn(const std::string &dn, std::string &cn) {
    // libldap does the parsing so that escapes are resolved: cn=a\,b,dc=example yields the name
    // "a,b", which a cut at the first comma would get wrong.
    LDAPDN parsed = nullptr;
    if (ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAP) != LDAP_SUCCESS || parsed == nullptr)
        return false;
    bool found = false;
    LDAPRDN rdn = parsed[0];
    // The first RDN must hold a single attribute. One such as cn=a+uid=b is refused, because the
    // new entry is given a cn and no other naming attribute.
    if (rdn != nullptr && rdn[0] != nullptr && rdn[1] == nullptr) {
        const LDAPAVA *ava = rdn[0];
        const std::string type(ava->la_attr.bv_val, ava->la_attr.bv_len);
        // The attribute type may be written CN or cn. A value flagged as binary is not text and is
        // not taken as a name.
        if (type.size() == 2 && lower(type[0]) == 'c' && lower(type[1]) == 'n' &&
            (ava->la_flags & LDAP_AVA_BINARY) == 0) {
            // Copied out here because ldap_dnfree below releases the memory that the parsed value
            // points to.
            cn.assign(ava->la_value.bv_val, ava->la_value.bv_len);
            found = true;
        }
    }
    ldap_dnfree(parsed);
    return found;
}

// "20261225204200Z" (a fraction allowed) as seconds since the epoch.
std::optional<int64_t> generalized_time(const std::string &text) {
    // Fifteen characters are fourteen digits and the closing Z. A time with an offset such as
    // +0100 does not end in Z and gives an empty result.
    if (text.size() < 15 || text.back() != 'Z') return std::nullopt;
    // Checking all fourteen digits first means the fallback of 0 in field() is not reached for
    // text that is not a number.
    for (size_t i = 0; i < 14; ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    auto field = [&text](size_t at, size_t size) {
        return static_cast<int>(
            pwd_policy::detail::parse_decimal(std::string_view(text).substr(at, size), 0, 9999)
                .value_or(0));
    };
    struct tm parts {};
    // struct tm counts years from 1900 and months from 0, so 2026 becomes 126 and month 12 becomes
    // 11.
    parts.tm_year = field(0, 4) - 1900;
    parts.tm_mon = field(4, 2) - 1;
    parts.tm_mday = field(6, 2);
    parts.tm_hour = field(8, 2);
    parts.tm_min = field(10, 2);
    parts.tm_sec = field(12, 2);
    // timegm reads the fields as UTC whatever the host's time zone, where mktime would shift them.
    // 20261225204200Z gives 1798231320.
    return static_cast<int64_t>(::timegm(&parts));
}

std::string utc(int64_t seconds) {
    const auto time = static_cast<time_t>(seconds);
    struct tm parts {};
    char text[32] = {};
    // gmtime_r returns null when the year does not fit its field, so a value far out of range
    // prints as a remark instead of a date.
    if (::gmtime_r(&time, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return "(not a date)";
    return text;
}

// Returns the first value under that name, or null. The pointer leads into entry, so it holds only
// while entry lives and its values are not changed.
const std::string *value_of(const DirectoryEntry &entry, std::string_view name) {
    for (const DirectoryValue &value : entry.values)
        if (value.name == name) return &value.value;
    return nullptr;
}

}  // namespace

// Makes the policy entry match the file, creating the entry if there is none. The file is read and
// translated before the connection is opened, so a policy that cannot be used leaves the directory
// untouched.
int run_directory_apply(const Words &words) {
    constexpr const char *kCommand = "directory apply";
    const auto args =
        parse_arguments(kCommand, words, with_connection({{"--policy-dn"}, {"--check-module"}}));
    if (!args) return kExitUsage;
    if (args->operands.size() > 1) return usage_error(kCommand, "takes at most one POLICY_FILE");
    const std::string path = args->operands.empty() ? kDefaultPolicyFile : args->operands[0];
    if (path.empty()) return usage_error(kCommand, "POLICY_FILE is empty");
    const std::string *policy_dn = required(kCommand, *args, "--policy-dn", "DN");
    if (policy_dn == nullptr) return kExitUsage;
    std::string module = kDefaultCheckModule;
    if (const std::string *given = args->get("--check-module")) module = *given;
    // The empty test comes first because front() on an empty string is undefined.
    if (module.empty() || module.front() != '/')
        return usage_error(kCommand, "--check-module must be an absolute path, not '" + module +
                                         "' (slapd loads it by that path)");
    const auto options = connection(kCommand, *args);
    if (!options) return kExitUsage;

    PolicyFile policy;
    std::string error;
    if (!read_policy_file(path, policy, error)) return fail(kCommand, error, kExitUsage);
    DirectoryValues values;
    std::vector<std::string> not_kept;
    if (!policy_to_directory(policy, module, values, not_kept, error))
        return fail(kCommand, path + ": " + error, kExitUsage);

    int exit_code = kExitOk;
    auto directory = connect(kCommand, *options, exit_code);
    if (!directory) return exit_code;
    std::vector<std::string> wanted = policy_attribute_names();
    // These two are fetched as well because the update below decides from what was read. Left out,
    // they would seem missing and be added again, and LDAP refuses to add a value that is already
    // there.
    wanted.insert(wanted.begin(), {"objectClass", "pwdAttribute"});
    const auto entry = directory->read(*policy_dn, wanted, error);
    if (!error.empty()) return fail(kCommand, error, kExitRejected);

    bool created = false;
    if (!entry) {
        std::string cn;
        if (!leading_cn(*policy_dn, cn))
            return fail(kCommand,
                        "there is no entry " + *policy_dn +
                            ", and a new policy entry's DN must begin with cn=NAME; give such a "
                            "--policy-dn or create the entry first",
                        kExitRejected);
        // An LDAP entry needs one structural class: device serves as that and requires the cn,
        // while pwdPolicy is auxiliary and requires pwdAttribute.
        DirectoryValues all = {{"objectClass", "device"},
                               {"objectClass", "pwdPolicy"},
                               {"objectClass", "pwdPolicyChecker"},
                               {"cn", cn},
                               {"pwdAttribute", "userPassword"}};
        all.insert(all.end(), values.begin(), values.end());
        if (!directory->add(*policy_dn, all, error)) return fail(kCommand, error, kExitRejected);
        created = true;
    } else {
        std::vector<DirectoryChange> changes;
        // Only missing classes are added, so whatever other classes the entry has are kept.
        for (const char *objectclass : {"pwdPolicy", "pwdPolicyChecker"})
            if (!has_value(entry->values, "objectClass", objectclass))
                changes.push_back({DirectoryChange::kAdd, "objectClass", {objectclass}});
        // A pwdAttribute already present is left as it is, whatever its value.
        if (!has_attribute(entry->values, "pwdAttribute"))
            changes.push_back({DirectoryChange::kAdd, "pwdAttribute", {"userPassword"}});
        // Goes through every policy attribute, not just those the file produced. An attribute the
        // entry holds but the file does not yield is replaced with no values, which in LDAP
        // deletes it, so no old setting outlives the update.
        for (const char *name : kPolicyAttributes) {
            DirectoryChange change{DirectoryChange::kReplace, name, {}};
            for (const DirectoryValue &value : values)
                if (value.name == name) change.values.push_back(value.value);
            // Replacing an attribute the entry lacks with nothing is no change.
            if (change.values.empty() && !has_attribute(entry->values, name)) continue;
            changes.push_back(std::move(change));
        }
        if (!directory->modify(*policy_dn, changes, error))
            return fail(kCommand, error, kExitRejected);
    }
    // Reached only after the write succeeded. The settings left out are named in a warning and the
    // exit code stays kExitOk.
    if (!not_kept.empty()) {
        std::string names;
        for (const std::string &name : not_kept) names += (names.empty() ? "" : " ") + name;
        std::fprintf(stderr,
                     "pwd-policy %s: warning: %s of %s not written: the directory's policy has "
                     "no such setting (they are the host's, for 'settings apply')\n",
                     kCommand, names.c_str(), path.c_str());
    }
    std::printf("%s %s on %s from %s\n", created ? "created" : "updated", policy_dn->c_str(),
                directory->uri().c_str(), path.c_str());
    return kExitOk;
}

// Prints the entry's policy attributes as policy text under a line starting with #. A missing
// entry is a failure, not an empty policy.
int run_directory_show(const Words &words) {
    constexpr const char *kCommand = "directory show";
    const auto args = parse_arguments(kCommand, words, with_connection({{"--policy-dn"}}));
    if (!args) return kExitUsage;
    if (!args->operands.empty()) return usage_error(kCommand, "takes no operands");
    const std::string *policy_dn = required(kCommand, *args, "--policy-dn", "DN");
    if (policy_dn == nullptr) return kExitUsage;
    std::string error, uri;
    int exit_code = kExitOk;
    auto directory = open_connection(kCommand, *args, exit_code, &uri);
    if (!directory) return exit_code;
    const auto entry = directory->read(*policy_dn, policy_attribute_names(), error);
    // The error is tested before the entry, since a failed read also yields no entry and would
    // otherwise be reported as a wrong DN.
    if (!error.empty()) return fail(kCommand, error, kExitRejected);
    if (!entry)
        return fail(kCommand,
                    "there is no entry " + *policy_dn + " on " + uri +
                        "; check --policy-dn, or write it with 'pwd-policy directory apply'",
                    kExitRejected);
    std::printf("# %s on %s\n%s", policy_dn->c_str(), uri.c_str(),
                directory_to_policy_text(entry->values).c_str());
    return kExitOk;
}

// Finds the user's entry by uid, then changes it by the DN found. The search must give exactly one
// entry before anything is written.
int run_directory_expire(const Words &words) {
    constexpr const char *kCommand = "directory expire";
    const auto args = parse_arguments(kCommand, words, with_connection({{"--base"}}));
    if (!args) return kExitUsage;
    if (args->operands.size() != 1 || args->operands[0].empty())
        return usage_error(kCommand, "needs one USER");
    const std::string &user = args->operands[0];
    const std::string *base = required(kCommand, *args, "--base", "DN");
    if (base == nullptr) return kExitUsage;
    std::string error;
    int exit_code = kExitOk;
    auto directory = open_connection(kCommand, *args, exit_code);
    if (!directory) return exit_code;
    std::vector<DirectoryEntry> found;
    // The name is escaped because a typed * would otherwise act as a wildcard in the filter and
    // match other users. The attribute list "1.1" asks LDAP for no attributes, as only the DN is
    // needed.
    if (!directory->search(*base, "(uid=" + escape_filter_value(user) + ")", {"1.1"}, found, error))
        return fail(kCommand, error, kExitRejected);
    if (found.empty())
        return fail(
            kCommand,
            "no user " + user + " (uid=" + user + ") under " + *base + "; check USER and --base",
            kExitRejected);
    // Several matches are refused instead of taking the first, which could mark the wrong person.
    // The message shows two DNs, which this size test guarantees are there.
    if (found.size() > 1)
        return fail(kCommand,
                    std::to_string(found.size()) + " entries under " + *base + " have uid=" + user +
                        " (" + found[0].dn + ", " + found[1].dn + "); give a --base that holds one",
                    kExitRejected);
    // Replace works whether pwdReset is absent or already set, where an add would be refused in
    // the second case. LDAP booleans are spelled in capitals.
    if (!directory->modify(found[0].dn, {{DirectoryChange::kReplace, "pwdReset", {"TRUE"}}}, error))
        return fail(kCommand, error, kExitRejected);
    std::printf("%s: pwdReset: TRUE (the password must be changed at the next bind)\n",
                found[0].dn.c_str());
    return kExitOk;
}

// Lists every entry with a uid under the base. The expiry is not read from the directory but
// worked out here as change time plus the pwdMaxAge of the policy that applies to the user.
int run_directory_users(const Words &words) {
    constexpr const char *kCommand = "directory users";
    const auto args =
        parse_arguments(kCommand, words, with_connection({{"--base"}, {"--policy-dn"}}));
    if (!args) return kExitUsage;
    if (!args->operands.empty()) return usage_error(kCommand, "takes no operands");
    const std::string *base = required(kCommand, *args, "--base", "DN");
    if (base == nullptr) return kExitUsage;
    const std::string *policy_dn = required(kCommand, *args, "--policy-dn", "DN");
    if (policy_dn == nullptr) return kExitUsage;
    std::string error;
    int exit_code = kExitOk;
    auto directory = open_connection(kCommand, *args, exit_code);
    if (!directory) return exit_code;

    // pwdMaxAge of each policy entry, read once: --policy-dn's first, which
    // must be there, then any other that a user's pwdPolicySubentry names.
    std::map<std::string, std::optional<int64_t>> max_ages;
    // Gives the age in seconds, or nothing with the reason in why. The caller passes why in empty,
    // because the text left in it tells a failed read from a missing entry.
    auto read_max_age = [&directory](const std::string &dn, std::string &why) {
        std::optional<int64_t> seconds;
        const auto policy = directory->read(dn, {"pwdMaxAge"}, why);
        if (policy) {
            const std::string *text = value_of(*policy, "pwdMaxAge");
            // A policy without pwdMaxAge sets no limit and is treated as 0. The result can
            // therefore be empty only when there was text to parse, which is why the next line may
            // dereference it.
            seconds = text == nullptr ? 0 : pwd_policy::detail::parse_decimal(*text, 0, INT_MAX);
            if (!seconds) why = dn + " holds pwdMaxAge '" + *text + "', not a number of seconds";
        } else if (why.empty()) {
            why = "there is no policy entry " + dn;
        }
        return seconds;
    };
    max_ages.emplace(*policy_dn, read_max_age(*policy_dn, error));
    // Without a readable default policy the command stops before the search, so no partial table
    // is printed.
    if (!max_ages[*policy_dn]) return fail(kCommand, error + "; check --policy-dn", kExitRejected);
    // Looks up a policy once and remembers the answer. The key is the DN as written, so two
    // spellings of one DN are read separately.
    auto max_age = [&](const std::string &dn) {
        const auto known = max_ages.find(dn);
        if (known != max_ages.end()) return known->second;
        std::string why;
        const std::optional<int64_t> seconds = read_max_age(dn, why);
        if (!seconds) std::fprintf(stderr, "pwd-policy %s: warning: %s\n", kCommand, why.c_str());
        // Failures are stored too: if 200 users name the same unreadable policy, it is read once
        // and warned about once.
        max_ages.emplace(dn, seconds);
        return seconds;
    };

    std::vector<DirectoryEntry> users;
    // The password policy attributes are operational, and a server returns those only when they
    // are asked for by name.
    if (!directory->search(*base, "(uid=*)",
                           {"uid", "pwdChangedTime", "pwdReset", "pwdPolicySubentry"}, users,
                           error))
        return fail(kCommand, error, kExitRejected);
    // Sorts by uid, byte by byte, with the DN standing in where the search returned no uid; the
    // table's first column makes the same choice.
    std::sort(users.begin(), users.end(), [](const DirectoryEntry &a, const DirectoryEntry &b) {
        const std::string *ua = value_of(a, "uid");
        const std::string *ub = value_of(b, "uid");
        return (ua ? *ua : a.dn) < (ub ? *ub : b.dn);
    });
    std::printf("%-16s %-20s %-20s %s\n", "USER", "CHANGED (UTC)", "EXPIRES (UTC)", "RESET");
    for (const DirectoryEntry &user : users) {
        const std::string *uid = value_of(user, "uid");
        const std::string *changed_text = value_of(user, "pwdChangedTime");
        const std::string *reset = value_of(user, "pwdReset");
        const std::string *subentry = value_of(user, "pwdPolicySubentry");
        // Plain values beside their flags: gcc's optimiser takes the optional's
        // payload for uninitialised where its flag guards it.
        const std::optional<int64_t> parsed =
            changed_text ? generalized_time(*changed_text) : std::nullopt;
        const bool has_changed = parsed.has_value();
        const int64_t changed = parsed.value_or(0);
        // A policy named on the user's own entry takes precedence over the one from --policy-dn.
        const std::optional<int64_t> age = max_age(subentry ? *subentry : *policy_dn);
        std::string changed_column = "-";
        std::string expires_column = "-";
        // A change time that cannot be parsed is shown as received, in parentheses, to set it
        // apart from "-", which means there is none.
        if (changed_text && !has_changed) changed_column = "(" + *changed_text + ")";
        if (has_changed) changed_column = utc(changed);
        // The order matters: an age of 0 gives "never" even without a change time, and a real age
        // without one leaves "-". Changed 2026-12-25 20:42:00 with an age of 7776000 seconds, 90
        // days, gives 2027-03-25 20:42:00.
        if (!age)
            expires_column = "(policy unreadable)";
        else if (*age == 0)
            expires_column = "never";
        else if (has_changed)
            expires_column = utc(changed + *age);
        // An absent pwdReset means no change is demanded.
        const bool must_change = reset != nullptr && (*reset == "TRUE" || *reset == "true");
        std::printf("%-16s %-20s %-20s %s\n", uid ? uid->c_str() : user.dn.c_str(),
                    changed_column.c_str(), expires_column.c_str(),
                    must_change ? "yes (must change)" : "no");
    }
    // Users whose policy could not be read do not alter the exit code; they show in the table and
    // in the warnings.
    return kExitOk;
}

}  // namespace pwd_policy::tool
