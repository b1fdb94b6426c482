// The account store: a text file of local accounts (name, stored password
// form, when the password was set, its history of one-way texts), read and
// written under an exclusive lock. Shared by the tool and by any other login
// front end of the host, so it holds no tool policy of its own.
#ifndef PWD_POLICY_TOOL_ACCOUNT_STORE_H
#define PWD_POLICY_TOOL_ACCOUNT_STORE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pwd_policy_store {

// The stored forms a store may hold for a current password.
enum class Form { kSha256, kSecret, kAes };

std::string_view form_name(Form form);
std::optional<Form> form_from_name(std::string_view name);

// Whether text has the frame of its form (the library's own predicates).
bool stored_text_is_valid(Form form, const std::string &text);

// User names the store accepts: 1 to 32 of A-Z a-z 0-9 . _ -, not starting
// with '-' or '.'.
bool valid_user_name(std::string_view name);

struct Account {
    std::string name;
    Form form = Form::kSha256;
    std::string password;              // the stored form of the current password
    int64_t pwd_time = 0;              // when it was set, seconds since the epoch (UTC)
    std::string history_salt;          // 10 letters or digits, this user's own
    int32_t history_depth = 0;         // the depth the history was held at
    std::vector<std::string> history;  // one-way texts, oldest first
};

// A store file opened under its lock. The lock (an flock on FILE.lock, which
// stays in place) is held from open() until the object is destroyed, so a
// load-change-save cycle of one process cannot interleave with another's.
class AccountStore {
  public:
    enum class Access { kRead, kUpdate };

    // Locks (shared for kRead, exclusive for kUpdate) and reads path. A
    // missing file is an empty store when missing_ok, else an error. A
    // damaged file gives an error "FILE:LINE: what is wrong" and no store.
    static std::optional<AccountStore> open(const std::string &path, Access access, bool missing_ok,
                                            std::string &error);

    AccountStore(AccountStore &&other) noexcept;
    AccountStore &operator=(AccountStore &&other) = delete;
    AccountStore(const AccountStore &) = delete;
    AccountStore &operator=(const AccountStore &) = delete;
    ~AccountStore();

    const std::vector<Account> &accounts() const { return accounts_; }
    Account *find(std::string_view name);
    const Account *find(std::string_view name) const;
    // Appends a user; the caller has checked the name and that it is new.
    Account &add(std::string_view name);

    // Replaces the file atomically: a temporary file in the same directory,
    // written, synced and renamed over FILE, mode 0600. Needs kUpdate.
    bool save(std::string &error);

  private:
    AccountStore(std::string path, int lock_fd, Access access);

    std::string path_;
    int lock_fd_;
    Access access_;
    std::vector<Account> accounts_;
};

// The store's text for one account list, and its parser; exposed for tests
// and tools that check a store without locking it.
std::string format_store(const std::vector<Account> &accounts);
bool parse_store(const std::string &file_name, const std::string &text,
                 std::vector<Account> &accounts, std::string &error);

// Timestamps as the store writes them: "2025-06-01T12:00:00Z".
std::string format_time(int64_t seconds);
std::optional<int64_t> parse_time(std::string_view text);

}  // namespace pwd_policy_store

#endif
