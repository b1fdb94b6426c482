// SPDX-License-Identifier: Apache-2.0
// The account store's text against a model. Two kinds of input:
//
// - Input that starts like a store ("pwd-policy-store", '#' or a blank) is
//   parsed as it stands: the parser never misbehaves, and whatever it
//   accepts the formatter writes back into a text that parses to the same
//   accounts and formats to itself.
// - Any other input is read as the description of a few accounts: the
//   target writes their text with its own formatter (its own time format
//   from gmtime_r, comments, blank lines, tabs and spaces, the fields of a
//   block in any order) and the store must parse it to exactly those
//   accounts, field by field. Or it damages the text in one of the ways the
//   store refuses, each with the line and words the refusal must name.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "forms_model.h"
#include "fuzz_env.h"
#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/format.h"

using pwd_policy_fuzz::fail;
namespace store = pwd_policy::store;

namespace {

bool same(const store::Account &a, const store::Account &b) {
    return a.name == b.name && a.form == b.form && a.password == b.password &&
           a.pwd_time == b.pwd_time && a.history_salt == b.history_salt &&
           a.history_depth == b.history_depth && a.history == b.history &&
           a.iterations == b.iterations && a.history_iterations == b.history_iterations;
}

// The formatter's text of accounts the store accepted parses to the same
// accounts and formats to itself.
void formats_back(const std::vector<store::Account> &accounts) {
    store::SecretString formatted;
    store::format_store(accounts, formatted);
    std::vector<store::Account> again;
    std::string error;
    if (!store::parse_store("accounts", formatted, again, error))
        fail("the formatter's text is refused");
    if (again.size() != accounts.size()) fail("the round trip changed the number of accounts");
    for (size_t i = 0; i < accounts.size(); ++i)
        if (!same(accounts[i], again[i])) fail("the round trip changed an account");
    store::SecretString twice;
    store::format_store(again, twice);
    if (!(twice == formatted)) fail("formatting is not stable");
}

void round_trip(std::string_view text) {
    std::vector<store::Account> accounts;
    std::string error;
    if (!store::parse_store("accounts", text, accounts, error)) {
        if (error.rfind("accounts:", 0) != 0) fail("a refusal that names no line");
        if (!accounts.empty()) fail("a refused text left accounts behind");
        return;
    }
    formats_back(accounts);
}

// The functions that turn the input's bytes into accounts and their text
// carry no coverage counters of their own: what they write is the store's
// input, and the parser's edges that it reaches are counted. Their loops (a
// character drawn, a field, a line) only gave the fuzzer tallies of lengths;
// those features, each rare, made libFuzzer's frequency bookkeeping cost more
// than the target's own work once the corpus had grown (with a bit under
// half of the time in InputCorpus::UpdateFeatureFrequency).
#if defined(__clang__)
#define MODEL_WRITER __attribute__((no_sanitize("coverage")))
#else
#define MODEL_WRITER
#endif

constexpr char kAlnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
constexpr char kShaChars[] = "!#$&(*,.02468:<>`bdfhjlnprtvxz|~";
constexpr char kSecretChars[] = "0123456789ABCDEFpqrstuvwxyz";

MODEL_WRITER std::string drawn(pwd_policy_fuzz::Input &input, const char *alphabet, size_t length) {
    const size_t count = std::strlen(alphabet);
    std::string out(length, '\0');
    for (char &c : out) c = alphabet[input.byte() % count];
    return out;
}

MODEL_WRITER std::string sha256_text(pwd_policy_fuzz::Input &input) {
    return "$1c$" + drawn(input, kAlnum, 10) + "$" + drawn(input, kShaChars, 40) + "$";
}

// The years 0000 to 9999 of the text, in seconds.
constexpr int64_t kFirstSecond = -62167219200;  // 0000-01-01T00:00:00Z
constexpr int64_t kLastSecond = 253402300799;   // 9999-12-31T23:59:59Z

// The target's own time format, from the C library's calendar.
MODEL_WRITER std::string time_text(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    if (gmtime_r(&t, &parts) == nullptr) fail("gmtime_r failed");
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// The texts of the first and the last second, from the calendar once.
std::string g_first_text, g_last_text;

void set_password(store::Account &account, const std::string &text) {
    account.password.assign(text.data(), text.size());
}

struct Field {
    std::string_view key;
    std::string value;
};

struct Described {
    store::Account account;
    std::string set_text;       // time_text of the account's time
    std::vector<Field> fields;  // in the order they are written
};

MODEL_WRITER Described describe(pwd_policy_fuzz::Input &input, size_t index) {
    Described d;
    store::Account &a = d.account;
    std::string name = drawn(input, kNameChars, 1 + input.byte() % 12);
    if (name[0] == '-' || name[0] == '.') name[0] = 'u';
    a.name = name + "-" + std::to_string(index);  // unique within the store
    const uint8_t form = input.byte();
    switch (form % 3) {
        case 0:
            a.form = store::Form::kSha256;
            set_password(a, sha256_text(input));
            break;
        case 1:
            a.form = store::Form::kSecret;
            set_password(a, "$1$" + drawn(input, kAlnum, 4) + "$" + drawn(input, kSecretChars, 16));
            break;
        default: {
            a.form = store::Form::kAes;
            char head[16];
            std::snprintf(head, sizeof head, (form & 8) ? "$10$%03X$" : "$10$%03x$",
                          (input.byte() << 8 | input.byte()) % 1025);
            set_password(
                a, head +
                       pwd_policy_fuzz::model_base64(drawn(input, kAlnum, 1 + input.byte() % 40)) +
                       "$");
            break;
        }
    }
    const uint8_t when = input.byte();
    const int64_t span = kLastSecond - kFirstSecond + 1;
    const int64_t drawn_time = static_cast<int64_t>(static_cast<uint32_t>(input.int32())) << 8;
    a.pwd_time = (when & 3) == 0   ? kFirstSecond + when / 4
                 : (when & 3) == 1 ? kLastSecond - when / 4
                                   : kFirstSecond + (drawn_time + input.byte()) % span;
    d.set_text = time_text(a.pwd_time);
    a.history_salt = drawn(input, kAlnum, 10);
    a.history_depth = input.int32() & ((form & 16) ? 0x7fffffff : 0x1f);
    const uint8_t counts = input.byte();
    const auto count_of = [&input]() {
        return static_cast<int32_t>(store::kMinIterations +
                                    static_cast<uint32_t>(input.int32()) %
                                        (store::kMaxIterations - store::kMinIterations + 1));
    };
    bool write_iterations = false;
    if (a.form == store::Form::kSha256 && (counts & 1)) {
        a.iterations = (counts & 2) ? store::kStoreIterations : count_of();
        write_iterations = true;
    }
    bool write_history_iterations = false;
    if (counts & 4) {
        a.history_iterations = (counts & 8) ? store::kStoreIterations : count_of();
        write_history_iterations = true;
    }
    const size_t history = (counts >> 4) % 4;
    for (size_t i = 0; i < history; ++i) a.history.push_back(sha256_text(input));

    // The fields, in an order the input rotates and swaps; the history keeps
    // its own order.
    std::vector<Field> fields = {{"form", std::string(store::form_name(a.form))},
                                 {"password", std::string(a.password.data(), a.password.size())},
                                 {"set", d.set_text},
                                 {"history-salt", a.history_salt},
                                 {"history-depth", std::to_string(a.history_depth)}};
    if (write_iterations) fields.push_back({"iterations", std::to_string(a.iterations)});
    if (write_history_iterations)
        fields.push_back({"history-iterations", std::to_string(a.history_iterations)});
    const uint8_t order = input.byte();
    for (size_t i = 0; i + 1 < fields.size(); ++i)
        if ((order >> (i % 8)) & 1) std::swap(fields[i], fields[i + 1]);
    size_t at = (order >> 4) % (fields.size() + 1);
    for (const std::string &entry : a.history)
        fields.insert(fields.begin() + static_cast<long>(at++), Field{"history", entry});
    d.fields = std::move(fields);
    return d;
}

// The text as lines, and where each account's lines are.
struct Written {
    std::vector<std::string> lines;
    size_t header = 0;
    std::vector<size_t> user_line;
    std::vector<std::vector<size_t>> field_line;  // by the account's field order
};

const char *const kIndents[] = {"  ", "\t", "", " \t ", "    "};

MODEL_WRITER Written write_text(const std::vector<Described> &accounts,
                                pwd_policy_fuzz::Input &input) {
    Written w;
    const uint8_t style = input.byte();
    if (style & 1) w.lines.push_back("# a store written by the fuzz target");
    if (style & 2) w.lines.push_back("");
    w.header = w.lines.size();
    w.lines.push_back((style & 4) ? "  pwd-policy-store 1\t" : "pwd-policy-store 1");
    for (const Described &d : accounts) {
        if (style & 8) w.lines.push_back("");
        if (style & 16) w.lines.push_back("\t# " + d.account.name);
        w.user_line.push_back(w.lines.size());
        w.lines.push_back("user " + d.account.name + ((style & 32) ? " " : ""));
        w.field_line.emplace_back();
        for (const Field &field : d.fields) {
            const char *indent = kIndents[input.byte() % 5];
            w.field_line.back().push_back(w.lines.size());
            std::string &line = w.lines.emplace_back(indent);
            line.append(field.key).append(1, ' ').append(field.value);
            if (style & 64) line += '\t';
        }
    }
    return w;
}

MODEL_WRITER std::string joined(const std::vector<std::string> &lines) {
    size_t size = 0;
    for (const std::string &line : lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string &line : lines) text.append(line).append(1, '\n');
    return text;
}

// The field line of key in an account, or npos.
size_t field_index(const Described &d, std::string_view key) {
    for (size_t i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].key == key) return i;
    return std::string::npos;
}

struct Damage {
    size_t line;       // 1-based line the refusal must name
    std::string what;  // words it must hold
};

// Damages the text in one of the ways the store refuses; false when this
// store has nothing that kind of damage needs.
bool damage(Written &w, const std::vector<Described> &accounts, uint8_t kind, uint8_t pick,
            Damage &expected) {
    const size_t n = accounts.size();
    const size_t a = n > 0 ? pick % n : 0;
    const auto line_of = [&w, a](size_t field) { return w.field_line[a][field]; };
    const auto set_value = [&w](size_t line, const std::string &key, const std::string &value) {
        w.lines[line] = "  " + key + " " + value;
    };
    switch (kind % 19) {
        case 0:  // cut short: checked by the caller, which drops the last line end
            expected = {w.lines.size(), "the last line has no line end"};
            return true;
        case 1:
            w.lines[w.header] = "pwd-policy-store 2";
            expected = {w.header + 1, "not an account store"};
            return true;
        case 2: {
            const size_t line = pick % w.lines.size();
            w.lines[line].insert(w.lines[line].size() / 2, 1, static_cast<char>(1 + pick % 8));
            expected = {line + 1, "control character in the line"};
            return true;
        }
        case 3: {
            if (n == 0) return false;
            const size_t field = (pick >> 2) % accounts[a].fields.size();
            const std::string key(accounts[a].fields[field].key);
            w.lines[line_of(field)] = "  " + key;
            expected = {line_of(field) + 1, "'" + key + "' needs a value"};
            return true;
        }
        case 4:
            w.lines.insert(w.lines.begin() + static_cast<long>(w.header) + 1, "  form sha256");
            expected = {w.header + 2, "'form' outside a user block"};
            return true;
        case 5:
            if (n == 0) return false;
            w.lines[w.user_line[a]] = "user -" + accounts[a].account.name;
            expected = {w.user_line[a] + 1, "bad user name"};
            return true;
        case 6:
            if (n < 2) return false;
            w.lines[w.user_line[1]] = "user " + accounts[0].account.name;
            expected = {w.user_line[1] + 1, "appears twice"};
            return true;
        case 7: {
            if (n == 0) return false;
            const size_t field = (pick >> 2) % accounts[a].fields.size();
            if (accounts[a].fields[field].key == "history") return false;
            w.lines.insert(w.lines.begin() + static_cast<long>(line_of(field)) + 1,
                           w.lines[line_of(field)]);
            expected = {line_of(field) + 2, "given twice"};
            return true;
        }
        case 8:
            if (n == 0) return false;
            set_value(line_of(field_index(accounts[a], "form")), "form", "sha512");
            expected = {line_of(field_index(accounts[a], "form")) + 1, "unknown form"};
            return true;
        case 9: {
            if (n == 0) return false;
            const char *const bad[] = {"2025-02-29T00:00:00Z", "2025-01-01T24:00:00Z",
                                       "2025-1-01T00:00:00Z",  "2024-13-01T00:00:00Z",
                                       "2025-04-31T12:00:00Z", "2025-01-01 00:00:00Z",
                                       "2025-01-01T00:00:60Z", "2025-01-01T00:00:00"};
            const size_t line = line_of(field_index(accounts[a], "set"));
            set_value(line, "set", bad[(pick >> 2) % 8]);
            expected = {line + 1, "bad time"};
            return true;
        }
        case 10: {
            if (n == 0) return false;
            const char *const bad[] = {"abcdefghi", "abcdefghijk", "abcde_ghij", "abcdefghi\xc3"};
            const size_t line = line_of(field_index(accounts[a], "history-salt"));
            set_value(line, "history-salt", bad[(pick >> 2) % 4]);
            expected = {line + 1, "history-salt must be 10 letters or digits"};
            return true;
        }
        case 11: {
            if (n == 0) return false;
            const char *const bad[] = {"2147483648", "12a", "-1", "99999999999", "+3"};
            const size_t line = line_of(field_index(accounts[a], "history-depth"));
            set_value(line, "history-depth", bad[(pick >> 2) % 5]);
            expected = {line + 1, "bad history-depth"};
            return true;
        }
        case 12: {
            if (n == 0) return false;
            const char *const bad[] = {"999", "10000001", "1e4", "-1000", "0"};
            if (field_index(accounts[a], "history-iterations") != std::string::npos) return false;
            w.lines.insert(w.lines.begin() + static_cast<long>(w.user_line[a]) + 1,
                           std::string("  history-iterations ") + bad[(pick >> 2) % 5]);
            expected = {w.user_line[a] + 2, "bad history-iterations"};
            return true;
        }
        case 13:
            if (n == 0) return false;
            w.lines.insert(w.lines.begin() + static_cast<long>(w.user_line[a]) + 1,
                           "  history $1$abcd$0123456789ABCDEF");
            expected = {w.user_line[a] + 2, "history entry is not a sha256 text"};
            return true;
        case 14:
            if (n == 0) return false;
            w.lines.insert(w.lines.begin() + static_cast<long>(w.user_line[a]) + 1,
                           "  colour blue");
            expected = {w.user_line[a] + 2, "unknown field 'colour'"};
            return true;
        case 15: {
            if (n == 0) return false;
            const char *const required[] = {"form", "password", "set", "history-salt",
                                            "history-depth"};
            const std::string key = required[(pick >> 2) % 5];
            w.lines.erase(w.lines.begin() +
                          static_cast<long>(line_of(field_index(accounts[a], key))));
            // An entry kept beside the system's password has neither form
            // nor password; one of the two alone is refused.
            if (key == "form")
                expected = {w.user_line[a] + 1, "has a 'password' line without a 'form' line"};
            else if (key == "password")
                expected = {w.user_line[a] + 1, "has a 'form' line without a 'password' line"};
            else
                expected = {w.user_line[a] + 1, "has no '" + key + "' line"};
            return true;
        }
        case 16:
            if (n == 0 || accounts[a].account.form == store::Form::kSha256 ||
                field_index(accounts[a], "iterations") != std::string::npos)
                return false;
            w.lines.insert(w.lines.begin() + static_cast<long>(w.user_line[a]) + 1,
                           "  iterations 5000");
            expected = {w.user_line[a] + 2, "'iterations' is the count of a sha256 password"};
            return true;
        case 18: {
            // Only comments and blank lines: no header at all.
            const size_t count = w.lines.size();
            w.lines.assign(count, "");
            w.lines[pick % count] = "# nothing but comments";
            expected = {count, "no 'pwd-policy-store 1' line"};
            return true;
        }
        default: {
            if (n == 0) return false;
            const size_t line = line_of(field_index(accounts[a], "password"));
            // A text of another form, or one cut short.
            const std::string password(accounts[a].account.password.data(),
                                       accounts[a].account.password.size());
            std::string other = accounts[a].account.form == store::Form::kSecret
                                    ? std::string("$1c$abcdefghij$") + std::string(40, '!') + "$"
                                    : std::string("$1$abcd$0123456789ABCDEF");
            if (pick & 4) other = std::string(password).substr(0, password.size() - 1);
            set_value(line, "password", other);
            expected = {line + 1, "password is not a well-formed"};
            return true;
        }
    }
}

void structured(pwd_policy_fuzz::Input &input) {
    const size_t count = input.byte() % 5;
    std::vector<Described> accounts;
    for (size_t i = 0; i < count; ++i) accounts.push_back(describe(input, i));
    Written w = write_text(accounts, input);
    const uint8_t damage_byte = input.byte();
    const uint8_t pick = input.byte();
    Damage expected;
    const bool damaged =
        (damage_byte & 1) != 0 && damage(w, accounts, damage_byte >> 1, pick, expected);
    std::string text = joined(w.lines);
    if (damaged && (damage_byte >> 1) % 19 == 0) text.pop_back();

    std::vector<store::Account> parsed;
    std::string error;
    const bool accepted = store::parse_store("accounts", text, parsed, error);
    if (damaged) {
        if (accepted) fail("a damaged store text was accepted");
        const std::string where = "accounts:" + std::to_string(expected.line) + ": ";
        if (error.compare(0, where.size(), where) != 0) {
            std::fprintf(stderr, "expected line %zu (%s), got: %s\n", expected.line,
                         expected.what.c_str(), error.substr(0, 60).c_str());
            fail("the refusal names another line");
        }
        if (error.find(expected.what) == std::string::npos) {
            std::fprintf(stderr, "expected \"%s\"\n", expected.what.c_str());
            fail("the refusal does not say what is wrong");
        }
        if (!parsed.empty()) fail("a refused text left accounts behind");
        return;
    }
    if (!accepted) {
        std::fprintf(stderr, "refused: %s\n", error.substr(0, 80).c_str());
        fail("a well-formed store text was refused");
    }
    if (parsed.size() != accounts.size()) fail("the number of accounts differs");
    for (size_t i = 0; i < accounts.size(); ++i) {
        const store::Account &want = accounts[i].account;
        const store::Account &got = parsed[i];
        if (got.name != want.name) fail("user name differs");
        if (got.form != want.form) fail("form differs");
        if (!(got.password == want.password)) fail("stored password differs");
        if (got.pwd_time != want.pwd_time) fail("set time differs");
        if (got.history_salt != want.history_salt) fail("history salt differs");
        if (got.history_depth != want.history_depth) fail("history depth differs");
        if (got.iterations != want.iterations) fail("iterations differ");
        if (got.history_iterations != want.history_iterations) fail("history iterations differ");
        if (got.history != want.history) fail("history differs");
        // The store's own time text is the target's.
        if (store::format_time(want.pwd_time) != accounts[i].set_text)
            fail("the store's time text differs from the calendar's");
        if (store::parse_time(accounts[i].set_text) != want.pwd_time)
            fail("the store reads a time text as another moment");
    }
    // Beyond the years of the text a time is written as the nearest end.
    if (store::format_time(kLastSecond + 1 + pick) != g_last_text ||
        store::format_time(kFirstSecond - 1 - pick) != g_first_text)
        fail("a time beyond the years of the text is not written as the nearest end");
    // The store's own text of these accounts parses as they are, on one
    // input in four (the fields are checked above on every one); the
    // accounts are the ones just parsed from the target's text.
    if ((pick & 3) == 0) formats_back(parsed);
}

}  // namespace

// The form checks of the library read the debug switch: a private settings
// directory, diagnostics off.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    pwd_policy_fuzz::set_diagnostics(false);
    g_first_text = time_text(kFirstSecond);
    g_last_text = time_text(kLastSecond);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size > 16384) return -1;
    pwd_policy_fuzz::choose_settings_source(data, size);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (size == 0 || text.rfind("pwd-policy-store", 0) == 0 || data[0] == '#' || data[0] == ' ' ||
        data[0] == '\n') {
        round_trip(text);
        return 0;
    }
    pwd_policy_fuzz::Input input(data, size);
    structured(input);
    return 0;
}
