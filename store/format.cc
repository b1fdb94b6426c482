// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/format.h"

#include <cstdio>
#include <cstdlib>

#include "parse_decimal.h"
#include "pwd_policy.h"
#include "pwd_policy_store/cost.h"

namespace pwd_policy::store {
namespace {

// Turns the text of an account store into Account records and back. Reading goes line by line:
// fields collect in a pending block, which joins the caller's list once the next user line or the
// end of the text closes it and its cross-field checks pass. Writing lays the same fields out in a
// fixed order into a buffer reserved beforehand. Both directions share the header line and the
// time conversion, so a new or changed field needs matching edits in the parser and the writer.
constexpr std::string_view kHeader = "pwd-policy-store 1";
constexpr size_t kHistorySaltLength = 10;
constexpr int64_t kSecondsPerDay = 86400;

// Plain ASCII ranges, so neither the locale nor a negative char value can change the answer as
// they could with isalnum().
bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back: plain arithmetic, so that no time_t width or C library limit applies.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    // The year is counted from March, which puts the leap day at its very end: January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down to whole 400-year spans for negative years too, where plain division would round
    // towards zero: year -1 gives era -1 and year_of_era 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    // March counts as month 0, and (153 * m + 2) / 5 is the number of days before month m: 31 for
    // April (m = 1), 61 for May (m = 2).
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 400 years have 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 the year becomes 1969, era 4, day_of_era 135080, and 4 * 146097 + 135080 - 719468
    // = 0.
    return era * 146097 + day_of_era - 719468;
}

struct Civil {
    int64_t year, month, day;
};

// Runs the steps of days_from_civil backwards, with the same March-based year and the same
// rounding down for negative eras.
Civil civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, while 146000 would give 400.
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // The inverse of the month formula, with March as 0: day_of_year 306 gives 1532 / 153 = 10,
    // which the next step turns into January, and the year then moves up by one.
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int64_t month = mp + (mp < 10 ? 3 : -9);
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month,
            day_of_year - (153 * mp + 2) / 5 + 1};
}

// The range the four-digit year of the text holds.
const int64_t kFirstSecond = days_from_civil(0, 1, 1) * kSecondsPerDay;
// One second before year 10000 begins, that is 9999-12-31T23:59:59Z.
const int64_t kLastSecond = days_from_civil(10000, 1, 1) * kSecondsPerDay - 1;

// One account block while it is read: where each field came from, so that a
// fault found at the end of the block names the right line.
struct PendingAccount {
    Account account;
    // Zero means that the line has not been seen, which works because lines are numbered from 1.
    // once() and finish_account() both rely on it.
    size_t user_line = 0;
    size_t form_line = 0;
    size_t password_line = 0;
    size_t set_line = 0;
    size_t salt_line = 0;
    size_t depth_line = 0;
    size_t iterations_line = 0;
    size_t history_iterations_line = 0;
    size_t uid_line = 0;
    size_t locked_line = 0;
    size_t listed_line = 0;
};

// A count as the store writes it: decimal digits inside the range of new
// counts (every count a front end ever wrote lies inside it).
std::optional<int32_t> parse_count(std::string_view value) {
    // At most nine digits keep the value within 999999999, so the cast to int32_t below cannot
    // lose anything.
    if (value.size() > 9) return std::nullopt;
    const std::optional<int64_t> count = pwd_policy::detail::parse_decimal(value, 0, 999999999);
    if (!count || !iterations_in_range(*count)) return std::nullopt;
    return static_cast<int32_t>(*count);
}

// Serves a single parse: the header flag and the pending block are not reset for a second one. It
// holds references to the caller's file name, list and error text, which must outlive it.
class Parser {
  public:
    Parser(const std::string &file_name, std::vector<Account> &accounts, std::string &error)
        : file_name_(file_name), accounts_(accounts), error_(error) {}

    bool parse(std::string_view text) {
        size_t start = 0;
        size_t line_number = 0;
        while (start < text.size()) {
            ++line_number;
            const size_t end = text.find('\n', start);
            // A line without its newline is refused instead of being read, since its value may
            // have lost its tail.
            if (end == std::string_view::npos)
                return fault(line_number, "the last line has no line end (the file is cut short)");
            if (!line(line_number, text.substr(start, end - start))) return false;
            start = end + 1;
        }
        if (!seen_header_)
            return fault(line_number == 0 ? 1 : line_number,
                         "no '" + std::string(kHeader) + "' line (an empty file?)");
        // The last block has no user line after it to close it, so it is checked and stored here.
        return finish_account();
    }

  private:
    // Returns false so that callers can report and stop in one return statement.
    bool fault(size_t line_number, const std::string &what) {
        error_ = file_name_ + ":" + std::to_string(line_number) + ": " + what;
        return false;
    }

    bool line(size_t number, std::string_view text) {
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return fault(number, "control character in the line");
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        // Tested before the header, so blank lines and comments may stand above it. A '#' further
        // along a line is part of the value.
        if (text.empty() || text.front() == '#') return true;
        if (!seen_header_) {
            if (text != kHeader)
                return fault(number,
                             "not an account store: expected '" + std::string(kHeader) + "'");
            seen_header_ = true;
            return true;
        }
        // Splits at the first space alone: later spaces stay in the value, and a tab does not
        // separate a key from its value.
        const size_t space = text.find(' ');
        const std::string_view key = text.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (value.empty()) return fault(number, "'" + std::string(key) + "' needs a value");
        // Has to come before the test for an open block, because this is the line that opens one.
        if (key == "user") return start_account(number, value);
        if (!pending_) return fault(number, "'" + std::string(key) + "' outside a user block");
        return field(number, key, value);
    }

    // Closes the previous block first, which also puts its name into accounts_. The duplicate scan
    // below therefore catches two neighbouring blocks for the same user.
    bool start_account(size_t number, std::string_view name) {
        if (!finish_account()) return false;
        if (!valid_user_name(name))
            return fault(number, "bad user name '" + std::string(name) + "'");
        for (const Account &account : accounts_)
            if (account.name == name)
                return fault(number, "user '" + std::string(name) + "' appears twice");
        pending_.emplace();
        pending_->account.name = std::string(name);
        pending_->user_line = number;
        return true;
    }

    // Guards a field that may appear once in a block, and records its line for the checks at the
    // block's end.
    bool once(size_t &seen_at, size_t number, std::string_view key) {
        if (seen_at != 0)
            return fault(number, "'" + std::string(key) + "' given twice for user '" +
                                     pending_->account.name + "'");
        seen_at = number;
        return true;
    }

    // Checks what can be judged from one line. Rules that tie fields together wait for
    // finish_account(), because the fields of a block may come in any order.
    bool field(size_t number, std::string_view key, std::string_view value) {
        Account &account = pending_->account;
        if (key == "form") {
            if (!once(pending_->form_line, number, key)) return false;
            const FormInfo *form = form_by_name(value);
            if (form == nullptr) return fault(number, "unknown form '" + std::string(value) + "'");
            account.form = form->form;
        } else if (key == "password") {
            if (!once(pending_->password_line, number, key)) return false;
            account.password.reserve(value.size());
            account.password.assign(value.data(), value.size());
        } else if (key == "set") {
            if (!once(pending_->set_line, number, key)) return false;
            // The result is an optional, so a time of 0, the start of 1970, is told apart from a
            // bad text.
            const auto seconds = parse_time(value);
            if (!seconds)
                return fault(
                    number, "bad time '" + std::string(value) + "', expected YYYY-MM-DDTHH:MM:SSZ");
            account.pwd_time = *seconds;
        } else if (key == "history-salt") {
            if (!once(pending_->salt_line, number, key)) return false;
            bool good = value.size() == kHistorySaltLength;
            for (const char c : value) good = good && is_alnum(c);
            if (!good) return fault(number, "history-salt must be 10 letters or digits");
            account.history_salt = std::string(value);
        } else if (key == "history-depth") {
            if (!once(pending_->depth_line, number, key)) return false;
            // INT32_MAX, 2147483647, has ten digits, so longer values are refused before parsing.
            // A depth of 0 is accepted.
            const std::optional<int64_t> depth =
                value.size() <= 10 ? pwd_policy::detail::parse_decimal(value, 0, INT32_MAX)
                                   : std::nullopt;
            if (!depth) return fault(number, "bad history-depth '" + std::string(value) + "'");
            account.history_depth = static_cast<int32_t>(*depth);
        } else if (key == "iterations" || key == "history-iterations") {
            // Both keys take the same range of counts; the flag picks which line number and which
            // account field are filled.
            const bool of_history = key == "history-iterations";
            if (!once(of_history ? pending_->history_iterations_line : pending_->iterations_line,
                      number, key))
                return false;
            const auto count = parse_count(value);
            if (!count)
                return fault(number, "bad " + std::string(key) + " '" + std::string(value) +
                                         "', expected " + std::to_string(kMinIterations) + " to " +
                                         std::to_string(kMaxIterations));
            (of_history ? account.history_iterations : account.iterations) = *count;
        } else if (key == "uid") {
            if (!once(pending_->uid_line, number, key)) return false;
            // Stops at 4294967294: the next value is -1 as a 32-bit uid_t, which system calls such
            // as chown() take to mean no uid.
            const auto uid = pwd_policy::detail::parse_decimal(value, 0, UINT32_MAX - 1);
            if (!uid) return fault(number, "bad uid '" + std::string(value) + "'");
            account.uid = *uid;
        } else if (key == "locked") {
            if (!once(pending_->locked_line, number, key)) return false;
            // There is no "no" to write: a missing line is the other state, and format_store()
            // leaves it out when the flag is unset.
            if (value != "yes")
                return fault(number, "locked takes yes, not '" + std::string(value) + "'");
            account.locked = true;
        } else if (key == "listed-at-login") {
            if (!once(pending_->listed_line, number, key)) return false;
            if (value != "yes")
                return fault(number, "listed-at-login takes yes, not '" + std::string(value) + "'");
            account.listed_at_login = true;
        } else if (key == "history") {
            // Past passwords are kept only as this user's SHA-256 texts.
            std::string text(value);
            if (!stored_text_is_valid(Form::kSha256, text.c_str()))
                return fault(number, "history entry is not a sha256 text");
            // The one field that may repeat. Entries keep the order of the file, which is what
            // carries their age, oldest first.
            account.history.push_back(std::move(text));
        } else {
            return fault(number, "unknown field '" + std::string(key) + "'");
        }
        return true;
    }

    // Checks the pending block as a whole and moves it to accounts_. With nothing pending it
    // succeeds, as happens at the first user line and in a store without users.
    bool finish_account() {
        if (!pending_) return true;
        const PendingAccount &p = *pending_;
        const struct {
            size_t line;
            const char *key;
        } required[] = {
            {p.set_line, "set"}, {p.salt_line, "history-salt"}, {p.depth_line, "history-depth"}};
        for (const auto &r : required)
            if (r.line == 0)
                return fault(p.user_line,
                             "user '" + p.account.name + "' has no '" + r.key + "' line");
        // A store kept beside the system's password has neither: the form
        // says what the password line holds.
        if ((p.form_line == 0) != (p.password_line == 0))
            return fault(p.user_line, "user '" + p.account.name + "' has a '" +
                                          (p.form_line == 0 ? "password" : "form") +
                                          "' line without a '" +
                                          (p.form_line == 0 ? "form" : "password") + "' line");
        // Has to wait until here, since the iterations line may stand above the form line.
        if (p.iterations_line != 0 && p.account.form != Form::kSha256)
            return fault(p.iterations_line,
                         "'iterations' is the count of a sha256 password; user '" + p.account.name +
                             "' has a " + std::string(form_name(p.account.form)) + " one");
        // Likewise, the text can be judged only once the form is known, wherever the two lines
        // stand in the block.
        if (p.password_line != 0 &&
            !stored_text_is_valid(p.account.form, p.account.password.c_str()))
            return fault(p.password_line, "password is not a well-formed " +
                                              std::string(form_name(p.account.form)) + " text");
        // The account is moved from and the block then dropped, so p must not be used past this
        // point.
        accounts_.push_back(std::move(pending_->account));
        pending_.reset();
        return true;
    }

    const std::string &file_name_;
    std::vector<Account> &accounts_;
    std::string &error_;
    bool seen_header_ = false;
    std::optional<PendingAccount> pending_;
};

}  // namespace

// Allows 1 to 32 ASCII characters without spaces, so a name always fits on its user line as one
// word. A leading digit is allowed; a leading '-' or '.' is not.
bool valid_user_name(std::string_view name) {
    if (name.empty() || name.size() > 32 || name[0] == '-' || name[0] == '.') return false;
    for (const char c : name)
        if (!is_alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::string format_time(int64_t seconds) {
    // Moments outside years 0000 to 9999 are pulled to the nearest end, which keeps the text at
    // its fixed 20 characters.
    seconds = seconds < kFirstSecond ? kFirstSecond : seconds > kLastSecond ? kLastSecond : seconds;
    int64_t days = seconds / kSecondsPerDay;
    int64_t in_day = seconds % kSecondsPerDay;
    // Division rounds towards zero, so moments before 1970 need a step back: -1 gives day 0 and -1
    // seconds, corrected to day -1 and 86399, which is 1969-12-31T23:59:59Z.
    if (in_day < 0) {
        in_day += kSecondsPerDay;
        --days;
    }
    const Civil date = civil_from_days(days);
    // Room for any int in each field, though each has its fixed width here.
    char text[96] = {};
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(date.year),
                  static_cast<int>(date.month), static_cast<int>(date.day),
                  static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                  static_cast<int>(in_day % 60));
    return text;
}

std::optional<int64_t> parse_time(std::string_view text) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ, and a real moment: the text must come back
    // unchanged from the number it gives (no 30 February, no 24:00:00).
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size()) return std::nullopt;
    // A 'd' in the shape stands for a digit, and the other characters must match exactly.
    for (size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kShape[i])
            return std::nullopt;
    const auto number = [&](size_t at, size_t digits) {
        return pwd_policy::detail::parse_decimal(text.substr(at, digits), 0, 9999).value_or(0);
    };
    const int64_t month = number(5, 2);
    const int64_t day = number(8, 2);
    // Keeps the month formula within its range. Days are checked loosely here, and the round trip
    // below settles the length of the month.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const int64_t seconds = days_from_civil(number(0, 4), month, day) * kSecondsPerDay +
                            number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
    // 2023-02-30 counts on to 2023-03-02 and a 23:59:60 to the next midnight, so both come back as
    // other texts and are refused.
    if (format_time(seconds) != text) return std::nullopt;
    return seconds;
}

void format_store(const std::vector<Account> &accounts, SecretString &text) {
    static constexpr std::string_view kIntro =
        "\n# Account store of pwd-policy. One block per user; 'history' lines are\n"
        "# one-way texts of the user's past passwords, oldest first.\n";
    // Every line's key and framing, the time, the depth and the counts fit in
    // 192 bytes an account and 16 a history line, besides the values' own
    // lengths.
    size_t size = kHeader.size() + kIntro.size();
    for (const Account &account : accounts) {
        size += 192 + account.name.size() + account.password.size() + account.history_salt.size();
        for (const std::string &entry : account.history) size += 16 + entry.size();
    }
    text.wipe();
    // With the room reserved up front, the appends need not move text that already holds passwords
    // into a larger buffer.
    text.reserve(size);
    const auto add = [&text](std::string_view part) { text.append(part.data(), part.size()); };
    add(kHeader);
    add(kIntro);
    for (const Account &account : accounts) {
        add("\nuser ");
        add(account.name);
        // The form and password lines are written together or not at all, as finish_account()
        // demands.
        if (!account.password.empty()) {
            add("\n  form ");
            add(form_name(account.form));
            add("\n  password ");
            add(account.password);
        }
        add("\n  set ");
        add(format_time(account.pwd_time));
        add("\n  history-salt ");
        add(account.history_salt);
        add("\n  history-depth ");
        add(std::to_string(account.history_depth));
        // A negative uid means not known. It has no line, and the parser would refuse the number.
        if (account.uid >= 0) {
            add("\n  uid ");
            add(std::to_string(account.uid));
        }
        if (account.locked) add("\n  locked yes");
        if (account.listed_at_login) add("\n  listed-at-login yes");
        // Left out at the usual count, so the value an Account starts with must agree with
        // kStoreIterations. For other forms the line is never written, as the parser refuses it
        // there.
        if (!account.password.empty() && account.form == Form::kSha256 &&
            account.iterations != kStoreIterations) {
            add("\n  iterations ");
            add(std::to_string(account.iterations));
        }
        if (account.history_iterations != kStoreIterations) {
            add("\n  history-iterations ");
            add(std::to_string(account.history_iterations));
        }
        // Ends the last field line, as the fields above begin with their newline while history
        // lines end with it. The text thus always ends in the newline that the parser insists on.
        add("\n");
        for (const std::string &entry : account.history) {
            add("  history ");
            add(entry);
            add("\n");
        }
    }
}

// All or nothing: earlier contents of accounts are dropped, and a fault leaves it empty, without
// the blocks read so far. The error text is written only on a fault.
bool parse_store(const std::string &file_name, std::string_view text,
                 std::vector<Account> &accounts, std::string &error) {
    accounts.clear();
    Parser parser(file_name, accounts, error);
    if (parser.parse(text)) return true;
    accounts.clear();
    return false;
}

}  // namespace pwd_policy::store
