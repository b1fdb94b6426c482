// An account's current password, shared by every front end of the store (the
// tool and the PAM module): verifying a clear password against its stored
// form, comparing a new one with it, and making a new stored form.
#ifndef PWD_POLICY_STORE_STORED_PASSWORD_H
#define PWD_POLICY_STORE_STORED_PASSWORD_H

#include <cstddef>
#include <string>

#include "account_store.h"

namespace pwd_policy_store {

// The longest password the front ends take: what the library's decoding
// buffers hold.
constexpr size_t kMaxPasswordLength = 255;

// The store's SHA-256 forms and history texts are made and verified at the
// store's fixed iteration count while an object of this lives; the count the
// process had is restored afterwards.
class StoreIterations {
  public:
    StoreIterations();
    ~StoreIterations();
    StoreIterations(const StoreIterations &) = delete;
    StoreIterations &operator=(const StoreIterations &) = delete;

  private:
    int saved_;
};

// True when password is the account's current password.
bool matches_stored(const Account &account, const char *password);

// The same question asked before a change, through the library's comparison
// with the current password where the stored form has a crypt type.
bool same_as_current(const Account &account, const char *password);

// Spends the time of one verification against a text no password matches, so
// that a user missing from the store costs what a wrong password costs.
void verify_for_unknown_user(const char *password);

// The stored form of password; false when the library could not make it.
bool encode_password(Form form, const char *password, std::string &stored);

// A library text with its terminal framing (CR LF before and after, a blank
// before the end) removed, ready to show as one line.
std::string plain_line(const char *text);

// The library's text of a check result in a message family, framing removed,
// or "" when the family has none.
std::string result_text(int result, int proc_type);

}  // namespace pwd_policy_store

#endif
