// SPDX-License-Identifier: Apache-2.0
// The models of the front ends' option table, written from its documented
// rules (pwd_policy_store/frontend.h, the module's and the tool's manual
// pages), never from the table itself: which names each place takes, what
// value each kind takes and the one sentence each mistake gives.
#ifndef PWD_POLICY_FUZZ_OPTION_MODEL_H
#define PWD_POLICY_FUZZ_OPTION_MODEL_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pwd_policy_store/frontend.h"

namespace pwd_policy_fuzz {

// Models how an option word is looked up, checked and stored, so that a fuzz target can compare a
// front end's result and error text with an independent answer. kModelOptions is the centre:
// model_find picks the entry that a name means in one ModelPlace, and model_set checks the value
// by the entry's ModelKind. A good value goes into ModelValues, a bad one gives a sentence in
// error. The caller starts from a fresh ModelValues, feeds it one option at a time and finally
// calls differs_from against the parsed FrontendOptions. Splitting words at '=' and refusing
// repeated options are left to the caller.
enum class ModelKind { kFlag, kClearFlag, kYesNo, kCount, kPath, kForm, kText, kPassedOver, kMode };

// One row of the table. The three bools are independent: iterations is taken in all three places,
// conf on a module line alone. A name that exists but is not taken in a place is treated there
// like an unknown one.
struct ModelOption {
    const char *name;  // as a module line and the policy file spell it
    ModelKind kind;
    bool module_line;
    bool tool_switch;
    bool policy_file;
    // Both ends are inclusive and are read for kCount only; rows of other kinds leave them at 0.
    int64_t min = 0, max = 0;
    const char *hint = nullptr;  // follows a refused count
};

// Every option of the front ends, as the manual pages list them.
inline constexpr ModelOption kModelOptions[] = {
    {"store", ModelKind::kPath, true, true, true},
    {"mode", ModelKind::kMode, true, false, true},
    {"conf", ModelKind::kPath, true, false, false},
    {"form", ModelKind::kForm, true, true, false},
    {"iterations", ModelKind::kCount, true, true, true, 1000, 10000000,
     "'pwd-policy calibrate' measures one for this machine"},
    {"blocklist", ModelKind::kPath, true, true, true},
    {"blocklist_at_login", ModelKind::kYesNo, true, false, true},
    {"no_login_check", ModelKind::kClearFlag, false, true, false},
    {"retry", ModelKind::kCount, true, false, true, 1, 10},
    {"require_policy", ModelKind::kFlag, true, false, true},
    {"enforce_for_root", ModelKind::kFlag, true, false, true},
    {"check_only", ModelKind::kFlag, true, false, false},
    {"use_authtok", ModelKind::kFlag, true, false, false},
    {"user_unknown", ModelKind::kFlag, true, false, false},
    {"nodelay", ModelKind::kFlag, true, false, false},
    {"no_upgrade", ModelKind::kFlag, true, true, false},
    {"upgrade_reversible", ModelKind::kFlag, true, true, false},
    {"debug", ModelKind::kFlag, true, false, false},
    {"use_first_pass", ModelKind::kPassedOver, true, false, false},
    {"try_first_pass", ModelKind::kPassedOver, true, false, false},
    {"authtok_type", ModelKind::kText, true, false, false},
    {"policy", ModelKind::kPath, false, true, false},
    {"output", ModelKind::kPath, false, true, false},
    {"skip_bad", ModelKind::kFlag, false, true, false},
    {"allow_empty", ModelKind::kFlag, false, true, false},
    {"format", ModelKind::kText, false, true, false},
    {"min_count", ModelKind::kText, false, true, false},
    {"memory", ModelKind::kText, false, true, false},
    {"salt", ModelKind::kText, false, true, false},
    {"index", ModelKind::kText, false, true, false},
    {"offset", ModelKind::kText, false, true, false},
    {"iter", ModelKind::kText, false, true, false},
    {"stored_file", ModelKind::kText, false, true, false},
    {"user", ModelKind::kText, false, true, false},
    {"ms", ModelKind::kText, false, true, false},
    {"length", ModelKind::kText, false, true, false},
    {"count", ModelKind::kText, false, true, false},
    {"uri", ModelKind::kText, false, true, false},
    {"bind_dn", ModelKind::kText, false, true, false},
    {"password_file", ModelKind::kText, false, true, false},
    {"policy_dn", ModelKind::kText, false, true, false},
    {"base", ModelKind::kText, false, true, false},
    {"check_module", ModelKind::kText, false, true, false},
};

// Judges the kind alone, not the place. A kFlag does need a value in the policy file, so model_set
// turns it into kYesNo before asking here.
inline bool model_takes_value(ModelKind kind) {
    return kind != ModelKind::kFlag && kind != ModelKind::kClearFlag &&
           kind != ModelKind::kPassedOver;
}

// "--bind-dn" for bind_dn: spelled once for every option of kModelOptions.
inline const std::string &model_switch(const ModelOption &option) {
    // Taken from the table itself, so a new row gets its spelling without a change here.
    constexpr size_t kCount = sizeof kModelOptions / sizeof kModelOptions[0];
    // Built on the first call and kept until the process ends, so the returned reference, and a
    // c_str() taken from it, stay valid. The tool's fuzz target relies on this when it fills its
    // OptionSpec list.
    static const std::array<std::string, kCount> spelled = [] {
        std::array<std::string, kCount> out;
        for (size_t i = 0; i < kCount; ++i) {
            out[i] = "--";
            for (const char *p = kModelOptions[i].name; *p != '\0'; ++p)
                out[i] += *p == '_' ? '-' : *p;
        }
        return out;
    }();
    // The index comes from the entry's address, so option must be an element of kModelOptions
    // itself; a copy of one would give a meaningless index.
    return spelled[static_cast<size_t>(&option - kModelOptions)];
}

// A decimal number from min to max: ASCII digits only, a '-' only where min
// is below 0, leading zeros allowed; nothing else.
inline bool model_decimal(std::string_view text, int64_t min, int64_t max, int64_t &out) {
    bool negative = false;
    // With a min of 0 or more the '-' stays in the text and the digit test below refuses it.
    if (!text.empty() && text[0] == '-' && min < 0) {
        negative = true;
        text.remove_prefix(1);
    }
    // Tested after the sign is removed, so a lone "-" is refused as well as the empty text.
    if (text.empty()) return false;
    uint64_t value = 0;
    bool huge = false;  // past every range the options have
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        // Tested before the multiplication: value is then at most 1000000000000, so the next step
        // gives at most 10000000000009 and cannot overflow, however long the text is. Leading
        // zeros keep value at 0 and never trip this: "0010" reads as 10.
        if (value > 1000000000000ull) huge = true;
        if (!huge) value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (huge) return false;
    const int64_t number = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (number < min || number > max) return false;
    out = number;
    return true;
}

// The option fields a model keeps, compared with FrontendOptions.
struct ModelValues {
    // Empty means not given, since model_set refuses an empty value for each of these paths.
    std::string store, blocklist, policy, output, conf;
    bool store_mode = false;  // mode=store
    // The initial values here and below are part of the model: differs_from also compares options
    // that were never given, so they have to match what FrontendOptions starts with.
    pwd_policy::store::Form form = pwd_policy::store::Form::kSha256;
    int iterations = 100000;
    // Tells a given 100000 from the untouched default, which iterations alone cannot.
    bool iterations_given = false;
    bool blocklist_at_login = true;
    int retry = 1;
    bool require_policy = false, enforce_for_root = false, debug = false, nodelay = false,
         user_unknown = false, check_only = false, use_authtok = false, no_upgrade = false,
         upgrade_reversible = false, skip_bad = false, allow_empty = false;

    // Maps an option name to its field in this object. model_set dereferences the result without a
    // test, so each kFlag, kClearFlag or kYesNo row of the table needs its name here.
    bool *flag(std::string_view name) {
        if (name == "require_policy") return &require_policy;
        if (name == "enforce_for_root") return &enforce_for_root;
        if (name == "debug") return &debug;
        if (name == "nodelay") return &nodelay;
        if (name == "user_unknown") return &user_unknown;
        if (name == "check_only") return &check_only;
        if (name == "use_authtok") return &use_authtok;
        if (name == "no_upgrade") return &no_upgrade;
        if (name == "upgrade_reversible") return &upgrade_reversible;
        if (name == "skip_bad") return &skip_bad;
        if (name == "allow_empty") return &allow_empty;
        // Two names share one field: no_login_check clears what blocklist_at_login sets to yes or
        // no.
        if (name == "no_login_check" || name == "blocklist_at_login") return &blocklist_at_login;
        return nullptr;
    }
    // The counterpart of flag() for kPath rows, with the same need: model_set writes through the
    // result untested.
    std::string *path(std::string_view name) {
        if (name == "store") return &store;
        if (name == "blocklist") return &blocklist;
        if (name == "policy") return &policy;
        if (name == "output") return &output;
        if (name == "conf") return &conf;
        return nullptr;
    }

    // Whether options hold the same values; what differs, else nullptr.
    const char *differs_from(const pwd_policy::store::FrontendOptions &o) const {
        // The first mismatch in this order is the one named; later ones go unreported.
        if (o.store != store) return "store";
        if (o.blocklist != blocklist) return "blocklist";
        if (o.policy != policy) return "policy";
        if (o.output != output) return "output";
        if (o.conf != conf) return "conf";
        if (o.store_mode != store_mode) return "mode";
        if (o.form != form) return "form";
        if (o.iterations != iterations || o.iterations_given != iterations_given)
            return "iterations";
        if (o.blocklist_at_login != blocklist_at_login) return "blocklist_at_login";
        if (o.retry != retry) return "retry";
        // The plain flags share one answer, so a report of "a flag" does not tell which one
        // differs.
        if (o.require_policy != require_policy || o.enforce_for_root != enforce_for_root ||
            o.debug != debug || o.nodelay != nodelay || o.user_unknown != user_unknown ||
            o.check_only != check_only || o.use_authtok != use_authtok ||
            o.no_upgrade != no_upgrade || o.upgrade_reversible != upgrade_reversible ||
            o.skip_bad != skip_bad || o.allow_empty != allow_empty)
            return "a flag";
        return nullptr;
    }
};

// Where the option was written. It decides which names are known, how error sentences spell them,
// whether a flag needs yes or no, and whether a path must be absolute.
enum class ModelPlace { kModuleLine, kToolSwitch, kPolicyFile };

// One option's value read as place reads it (has_value: the word had one).
// false with the sentence for the mistake; values unchanged then.
inline bool model_set(const ModelOption &option, ModelPlace place, bool has_value,
                      std::string_view value, ModelValues &values, std::string &error) {
    // Every line of the policy file is NAME = VALUE: a flag is yes or no there.
    const ModelKind kind = option.kind == ModelKind::kFlag && place == ModelPlace::kPolicyFile
                               ? ModelKind::kYesNo
                               : option.kind;
    // The sentences are spelled only for a mistake.
    const auto quoted = [value] { return "'" + std::string(value) + "'"; };
    // Spells the option as the user would have in that place: retry is "retry=" on a module line
    // and "retry" in the policy file, while bind_dn is "--bind-dn" as a tool switch.
    const auto name = [&option, place, kind] {
        std::string out = place == ModelPlace::kToolSwitch ? model_switch(option) : option.name;
        if (place == ModelPlace::kModuleLine && model_takes_value(kind)) out += "=";
        return out;
    };
    if (!model_takes_value(kind)) {
        if (has_value) {
            error = name() + " takes no value, not " + quoted();
            return false;
        }
        // A kPassedOver option matches neither test: it is accepted without a value and changes
        // nothing.
        if (option.kind == ModelKind::kFlag) *values.flag(option.name) = true;
        if (option.kind == ModelKind::kClearFlag) *values.flag(option.name) = false;
        return true;
    }
    // Differs from an empty value: "conf" without '=' ends here, while "conf=" goes on and is
    // judged by its kind.
    if (!has_value) {
        error = name() + " needs a value";
        return false;
    }
    switch (kind) {
        case ModelKind::kMode:
            if (value == "host" || value == "store") {
                values.store_mode = value == "store";
                return true;
            }
            error = name() + " is host or store, not " + quoted();
            return false;
        // Reached by blocklist_at_login and by each kFlag option in the policy file, where "no"
        // can also switch a flag off again.
        case ModelKind::kYesNo:
            if (value == "yes" || value == "no") {
                *values.flag(option.name) = value == "yes";
                return true;
            }
            error = name() + " is yes or no, not " + quoted();
            return false;
        case ModelKind::kCount: {
            int64_t number = 0;
            // For retry, "10" is stored, while "11" on a module line gives "retry= takes a count
            // from 1 to 10, not '11'".
            if (!model_decimal(value, option.min, option.max, number)) {
                error = name() + " takes a count from " + std::to_string(option.min) + " to " +
                        std::to_string(option.max) + ", not " + quoted();
                if (option.hint != nullptr) error += std::string("; ") + option.hint;
                return false;
            }
            // Only retry is told apart by name; another kCount row would be stored as iterations
            // unless it gets a branch here. The casts to int lose nothing within the table's
            // ranges.
            if (std::string_view(option.name) == "retry") {
                values.retry = static_cast<int>(number);
            } else {
                values.iterations = static_cast<int>(number);
                values.iterations_given = true;
            }
            return true;
        }
        case ModelKind::kPath:
            // The tool also takes relative paths, so only an empty one is refused there. Elsewhere
            // the path must begin with '/', and the empty test comes first because value[0] needs
            // a character.
            if (place == ModelPlace::kToolSwitch) {
                if (value.empty()) {
                    error = name() + " needs a FILE";
                    return false;
                }
            } else if (value.empty() || value[0] != '/') {
                error = name() + " needs an absolute path, not " + quoted();
                return false;
            }
            *values.path(option.name) = std::string(value);
            return true;
        case ModelKind::kForm:
            if (value == "sha256") {
                values.form = pwd_policy::store::Form::kSha256;
            } else if (value == "secret") {
                values.form = pwd_policy::store::Form::kSecret;
            } else if (value == "aes") {
                values.form = pwd_policy::store::Form::kAes;
            } else {
                error = name() + " is sha256, secret or aes, not " + quoted();
                return false;
            }
            return true;
        default:
            // Nothing is stored, so differs_from cannot see a text option; the tool's fuzz target
            // compares those through its own map of options.
            return true;  // text: the command that takes it checks it
    }
}

// The option a module line or the policy file names.
inline const ModelOption *model_find(std::string_view name, ModelPlace place) {
    // The first row that matches wins, and rows not taken in this place are skipped before their
    // names are compared.
    for (const ModelOption &option : kModelOptions) {
        const bool here = place == ModelPlace::kModuleLine   ? option.module_line
                          : place == ModelPlace::kPolicyFile ? option.policy_file
                                                             : option.tool_switch;
        if (!here) continue;
        if (place == ModelPlace::kToolSwitch) {
            // The name must include its dashes and have any "=VALUE" cut off, as model_parse does.
            // "-o" is the one short form, and an underscore spelling such as "--bind_dn" is not
            // found.
            if (name == model_switch(option) ||
                (std::string_view(option.name) == "output" && name == "-o"))
                return &option;
        } else if (name == option.name) {
            return &option;
        }
    }
    // Covers both an unknown name and one that belongs to another place, such as "--retry" for the
    // tool.
    return nullptr;
}

}  // namespace pwd_policy_fuzz

#endif
