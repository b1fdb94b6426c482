/*
 * Reads and writes the text file of accounts and guards it with a lock file. AccountStore::open
 * takes the lock first, then read_file loads the text and parse_store hands it to Parser, which
 * builds one Account per user block; a fault in one line discards the whole list. Callers change
 * the loaded accounts in memory through find and add, and save turns them back into text with
 * format_store and renames a new file over the old one. The lock belongs to the AccountStore
 * object, so loading, changing and saving must happen on one object while it lives.
 */
#include "account_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pwd_policy.h"

namespace pwd_policy_store {
namespace {

constexpr std::string_view kHeader = "pwd-policy-store 1";
// A store of a few thousand users stays far below this; anything larger is
// not a store.
constexpr off_t kMaxStoreSize = 16 * 1024 * 1024;
constexpr size_t kHistorySaltLength = 10;

struct FormEntry {
    Form form;
    std::string_view name;
};
// These words are what stands in the file, and both directions of the lookup use this table.
// Changing a word makes existing stores unreadable; a new Form needs a row here and a case in
// stored_text_is_valid.
constexpr FormEntry kForms[] = {
    {Form::kSha256, "sha256"},
    {Form::kSecret, "secret"},
    {Form::kAes, "aes"},
};

// Reads errno at the moment of the call, so nothing that may change errno can come between the
// failure and this.
std::string errno_text() {
    return std::strerror(errno);
}

// Plain ASCII ranges keep the answer independent of the locale, and a byte of 0x80 or above is
// simply refused.
bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One account block while it is read: where each field came from, so that a
// fault found at the end of the block names the right line.
struct PendingAccount {
    Account account;
    // Lines are counted from 1, so 0 in these fields means "not seen yet"; once() and
    // finish_account() both rely on that.
    size_t user_line = 0;
    size_t form_line = 0;
    size_t password_line = 0;
    size_t set_line = 0;
    size_t salt_line = 0;
    size_t depth_line = 0;
};

// Holds references to the caller's name, list and error text, so it must not outlive them. At most
// one block is open at a time, in pending_; it moves to accounts_ only once it is complete.
class Parser {
  public:
    Parser(const std::string &file_name, std::vector<Account> &accounts, std::string &error)
        : file_name_(file_name), accounts_(accounts), error_(error) {}

    bool parse(const std::string &text) {
        size_t start = 0;
        size_t line_number = 0;
        while (start < text.size()) {
            ++line_number;
            // Each line must end in a newline, so a file cut off in the middle of a value is
            // refused instead of being read with a shortened value.
            const size_t end = text.find('\n', start);
            if (end == std::string::npos)
                return fault(line_number, "the last line has no line end (the file is cut short)");
            if (!line(line_number, std::string_view(text).substr(start, end - start))) return false;
            start = end + 1;
        }
        if (!seen_header_)
            return fault(line_number == 0 ? 1 : line_number,
                         "no '" + std::string(kHeader) + "' line (an empty file?)");
        // No further "user" line follows the last block, so it has to be closed here or it would
        // be lost.
        return finish_account();
    }

  private:
    // Returns false in every case, so that callers can report and stop in one statement.
    bool fault(size_t line_number, const std::string &what) {
        error_ = file_name_ + ":" + std::to_string(line_number) + ": " + what;
        return false;
    }

    bool line(size_t number, std::string_view text) {
        // The cast keeps bytes from 0x80 up out of this test where char is signed. A carriage
        // return is 0x0D, so a file with CRLF line ends fails on its first line; a NUL fails too,
        // so later c_str() calls see the whole value.
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return fault(number, "control character in the line");
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        // Tested before the header, so blank lines and comments may precede it. A '#' further
        // along a line is part of the value.
        if (text.empty() || text.front() == '#') return true;
        if (!seen_header_) {
            if (text != kHeader)
                return fault(number,
                             "not an account store: expected '" + std::string(kHeader) + "'");
            seen_header_ = true;
            return true;
        }
        // The key ends at the first space and the rest is the value, inner spaces included: "user
        // bob" with two spaces gives the value " bob", which is then refused as a name.
        const size_t space = text.find(' ');
        const std::string_view key = text.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (value.empty()) return fault(number, "'" + std::string(key) + "' needs a value");
        if (key == "user") return start_account(number, value);
        if (!pending_) return fault(number, "'" + std::string(key) + "' outside a user block");
        return field(number, key, value);
    }

    bool start_account(size_t number, std::string_view name) {
        // Closing the previous block first puts it into accounts_, so the search for duplicates
        // below covers it as well.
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

    // Records the line of a field on first sight and refuses a second one. "history" does not pass
    // through here because it may repeat.
    bool once(size_t &seen_at, size_t number, std::string_view key) {
        if (seen_at != 0)
            return fault(number, "'" + std::string(key) + "' given twice for user '" +
                                     pending_->account.name + "'");
        seen_at = number;
        return true;
    }

    // Checks each value on its own as it arrives. Fields may come in any order, so the password,
    // whose check depends on the form, waits for finish_account().
    bool field(size_t number, std::string_view key, std::string_view value) {
        Account &account = pending_->account;
        if (key == "form") {
            if (!once(pending_->form_line, number, key)) return false;
            const auto form = form_from_name(value);
            if (!form) return fault(number, "unknown form '" + std::string(value) + "'");
            account.form = *form;
        } else if (key == "password") {
            if (!once(pending_->password_line, number, key)) return false;
            account.password = std::string(value);
        } else if (key == "set") {
            if (!once(pending_->set_line, number, key)) return false;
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
            // Ten digits at most keep strtoll far from overflow: 2147483647 passes, 2147483648 is
            // converted correctly and then refused by the INT32_MAX test.
            bool good = !value.empty() && value.size() <= 10;
            for (const char c : value) good = good && c >= '0' && c <= '9';
            const long long depth =
                good ? std::strtoll(std::string(value).c_str(), nullptr, 10) : -1;
            if (!good || depth > INT32_MAX)
                return fault(number, "bad history-depth '" + std::string(value) + "'");
            account.history_depth = static_cast<int32_t>(depth);
        } else if (key == "history") {
            // Past passwords are kept only as this user's SHA-256 texts.
            const std::string text(value);
            if (login_chk_isgood_password(text.c_str(), PWD_ENCRYPT_SHA256) != 1)
                return fault(number, "history entry is not a sha256 text");
            // Appending keeps the order of the file, which is oldest first.
            account.history.push_back(text);
        } else {
            return fault(number, "unknown field '" + std::string(key) + "'");
        }
        return true;
    }

    // Does nothing when no block is open, which is the case at the first "user" line and in a
    // store without users.
    bool finish_account() {
        if (!pending_) return true;
        const PendingAccount &p = *pending_;
        // A missing field has no line of its own, so the fault points at the "user" line.
        // "history" is not required, as a user may have no past passwords.
        const struct {
            size_t line;
            const char *key;
        } required[] = {{p.form_line, "form"},
                        {p.password_line, "password"},
                        {p.set_line, "set"},
                        {p.salt_line, "history-salt"},
                        {p.depth_line, "history-depth"}};
        for (const auto &r : required)
            if (r.line == 0)
                return fault(p.user_line,
                             "user '" + p.account.name + "' has no '" + r.key + "' line");
        if (!stored_text_is_valid(p.account.form, p.account.password))
            return fault(p.password_line, "password is not a well-formed " +
                                              std::string(form_name(p.account.form)) + " text");
        // p refers to the account being moved, so it must not be used after this line.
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

// Examines the open descriptor and not the path, so the size and type belong to the very file that
// is read.
bool read_file(int fd, const std::string &path, std::string &text, std::string &error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = "cannot examine " + path + ": " + errno_text();
        return false;
    }
    // A size of exactly 16 MiB still passes. The limit comes before the resize, so it also bounds
    // the memory taken.
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxStoreSize) {
        error = path + ": not an account store (not a regular file of at most 16 MiB)";
        return false;
    }
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + path + ": " + errno_text();
            return false;
        }
        // The file got shorter after fstat; the resize below then drops the unread tail of zero
        // bytes.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    return true;
}

// write may accept only part of the data, so the loop goes on from where it stopped; a result of 0
// counts as failure and prevents an endless loop.
bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// "a/b/store" gives "a/b", "/store" gives "/" and a bare "store" gives ".".
std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string_view form_name(Form form) {
    for (const FormEntry &entry : kForms)
        if (entry.form == form) return entry.name;
    // Reached only for a value outside the table; form_from_name does not accept "?" on reading.
    return "?";
}

std::optional<Form> form_from_name(std::string_view name) {
    for (const FormEntry &entry : kForms)
        if (entry.name == name) return entry.form;
    return std::nullopt;
}

// The library predicates count as a yes only when they return exactly 1; a value outside the enum
// is invalid.
bool stored_text_is_valid(Form form, const std::string &text) {
    switch (form) {
        case Form::kSha256:
            return login_chk_isgood_password(text.c_str(), PWD_ENCRYPT_SHA256) == 1;
        case Form::kSecret:
            return login_chk_isgood_secret(text.c_str()) == 1;
        case Form::kAes:
            return login_chk_isvalid_aes_pwd(text.c_str()) == 1;
    }
    return false;
}

// The allowed characters exclude spaces and line ends, so a name fits on its "user" line without
// any quoting.
bool valid_user_name(std::string_view name) {
    if (name.empty() || name.size() > 32 || name[0] == '-' || name[0] == '.') return false;
    for (const char c : name)
        if (!is_alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::string format_time(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    char text[32] = {};
    // gmtime_r fails when the year does not fit in an int; the epoch stands in so that the result
    // always has the form of a time.
    if (::gmtime_r(&t, &utc) == nullptr) return "1970-01-01T00:00:00Z";
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<int64_t> parse_time(std::string_view text) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ, and a real moment: the text must come back
    // unchanged from the number it gives.
    if (text.size() != 20) return std::nullopt;
    const std::string copy(text);
    struct tm utc {};
    char tail = 0;
    // Six conversions are wanted: fewer means a missing part, and a seventh means text after the
    // Z. A wrong last character still gives six, and is caught by the comparison below.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%c", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &tail) != 6)
        return std::nullopt;
    // struct tm counts years from 1900 and months from 0, so 2025-06 becomes 125 and 5.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const time_t seconds = ::timegm(&utc);
    // timegm normalises impossible dates: 2025-02-30 becomes 2025-03-02, which differs from the
    // input and is refused. 2025-06-01T12:00:00Z gives 1748779200 and comes back unchanged.
    if (format_time(seconds) != copy) return std::nullopt;
    return static_cast<int64_t>(seconds);
}

// Writes what Parser reads. Values go out as they are, so each account must be complete: an empty
// password or salt would leave a key without a value, which the parser refuses.
std::string format_store(const std::vector<Account> &accounts) {
    std::string text;
    text += kHeader;
    text +=
        "\n# Account store of pwd-policy. One block per user; 'history' lines are\n"
        "# one-way texts of the user's past passwords, oldest first.\n";
    for (const Account &account : accounts) {
        text += "\nuser " + account.name + "\n";
        text += "  form " + std::string(form_name(account.form)) + "\n";
        text += "  password " + account.password + "\n";
        text += "  set " + format_time(account.pwd_time) + "\n";
        text += "  history-salt " + account.history_salt + "\n";
        text += "  history-depth " + std::to_string(account.history_depth) + "\n";
        for (const std::string &entry : account.history) text += "  history " + entry + "\n";
    }
    return text;
}

// On failure the list is emptied, so a caller never sees the accounts that came before the fault.
bool parse_store(const std::string &file_name, const std::string &text,
                 std::vector<Account> &accounts, std::string &error) {
    accounts.clear();
    Parser parser(file_name, accounts, error);
    if (parser.parse(text)) return true;
    accounts.clear();
    return false;
}

std::optional<AccountStore> AccountStore::open(const std::string &path, Access access,
                                               bool missing_ok, std::string &error) {
    const std::string lock_path = path + ".lock";
    // The lock sits on a separate file because save() replaces the store by rename, and a lock on
    // the store itself would stay with the replaced file. Readers create this file too if it is
    // not there.
    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        error = "cannot open the lock file " + lock_path + ": " + errno_text();
        return std::nullopt;
    }
    // From here on the object owns the descriptor, so each return below closes it or passes it on
    // with the store.
    AccountStore store(path, lock_fd, access);
    int locked = -1;
    do {
        // Waits until the lock is free. The store is opened only afterwards, so it is the file
        // left by the last writer.
        locked = ::flock(lock_fd, access == Access::kUpdate ? LOCK_EX : LOCK_SH);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error = "cannot lock " + lock_path + ": " + errno_text();
        return std::nullopt;
    }

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT && missing_ok) return store;
        // Kept in a variable because building the message may change errno.
        const bool missing = errno == ENOENT;
        error = "cannot open " + path + ": " + errno_text();
        if (missing) error += " (a user's first 'pwd-policy passwd' creates the store)";
        return std::nullopt;
    }
    std::string text;
    const bool read = read_file(fd, path, text, error);
    ::close(fd);
    if (!read) return std::nullopt;
    if (!parse_store(path, text, store.accounts_, error)) {
        error += " (the store is left as it is: correct that line or restore a copy)";
        return std::nullopt;
    }
    return store;
}

AccountStore::AccountStore(std::string path, int lock_fd, Access access)
    : path_(std::move(path)), lock_fd_(lock_fd), access_(access) {}

AccountStore::AccountStore(AccountStore &&other) noexcept
    : path_(std::move(other.path_)),
      lock_fd_(other.lock_fd_),
      access_(other.access_),
      accounts_(std::move(other.accounts_)) {
    // Only one object may close the descriptor; otherwise destroying the moved-from one would
    // release the lock early.
    other.lock_fd_ = -1;
}

AccountStore::~AccountStore() {
    if (lock_fd_ >= 0) ::close(lock_fd_);  // closing releases the lock
}

// The pointer leads into accounts_, so a later add() can invalidate it.
Account *AccountStore::find(std::string_view name) {
    for (Account &account : accounts_)
        if (account.name == name) return &account;
    return nullptr;
}

const Account *AccountStore::find(std::string_view name) const {
    for (const Account &account : accounts_)
        if (account.name == name) return &account;
    return nullptr;
}

// The new account has only its name; the caller fills in the other fields before save(). The
// reference holds until the next add().
Account &AccountStore::add(std::string_view name) {
    accounts_.emplace_back();
    accounts_.back().name = std::string(name);
    return accounts_.back();
}

bool AccountStore::save(std::string &error) {
    if (access_ != Access::kUpdate) {
        error = path_ + ": opened for reading only";
        return false;
    }
    const std::string dir = directory_of(path_);
    const size_t slash = path_.rfind('/');
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // The temporary file shares the store's directory because rename replaces a file atomically
    // only within one file system. mkostemp overwrites the X characters in this string.
    std::string temp = dir + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a temporary file in " + dir + ": " + errno_text();
        return false;
    }
    const std::string text = format_store(accounts_);
    // The data is synced before the rename, so that after a crash the store's name does not lead
    // to contents that never reached the disk.
    const bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    const int saved_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path_.c_str()) != 0) {
        errno = written && closed ? errno : saved_errno;
        error = "cannot write " + path_ + ": " + errno_text() + " (the store is unchanged)";
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened does not fail the save, since the new store is already in
    // place.
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

}  // namespace pwd_policy_store
