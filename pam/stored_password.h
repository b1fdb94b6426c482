// A store account's current password: verifying a clear password against its
// stored form, comparing a new one with it, and making a new stored form.
#ifndef PAM_PWD_POLICY_STORED_PASSWORD_H
#define PAM_PWD_POLICY_STORED_PASSWORD_H

#include <cstddef>
#include <string>

#include "account_store.h"

namespace pam_pwd_policy {

// The longest password the module takes: what the library's decoding
// buffers hold.
constexpr size_t kMaxPasswordLength = 255;

// The store's SHA-256 forms and history texts are made and verified at the
// store's fixed iteration count while an object of this lives; the count the
// host process had is restored afterwards.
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
bool matches_stored(const pwd_policy_store::Account &account, const char *password);

// The same question asked before a change, through the library's comparison
// with the current password where the stored form has a crypt type.
bool same_as_current(const pwd_policy_store::Account &account, const char *password);

// Spends the time of one verification against a text no password matches, so
// that a user missing from the store costs what a wrong password costs.
void verify_for_unknown_user(const char *password);

// The stored form of password; false when the library could not make it.
bool encode_password(pwd_policy_store::Form form, const char *password, std::string &stored);

}  // namespace pam_pwd_policy

#endif
