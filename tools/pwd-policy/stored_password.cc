/*
 * Checks clear passwords against an account's stored form and makes new stored forms, choosing the
 * library call by that form. SHA-256 and secret texts are compared by the library, while
 * matches_stored decodes an AES text into a wiped buffer and compares it here. The SHA-256
 * iteration count is a variable shared by the whole process, so callers keep a StoreIterations
 * object alive around this work.
 */
#include "stored_password.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string_view>

#include "account_history.h"
#include "pwd_policy.h"

namespace pwd_policy_store {
namespace {

// Well formed as a SHA-256 form, yet no password derives to it.
constexpr char kNoUserText[] = "$1c$NoSuchUser$!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!$";

// A decoded reversible text: held on the stack and wiped on every way out.
class DecodedPassword {
  public:
    // Zero filling keeps the buffer a terminated, empty string until decode writes to it.
    DecodedPassword() : text_{} {}
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to go out of scope.
    ~DecodedPassword() { OPENSSL_cleanse(text_, sizeof text_); }
    DecodedPassword(const DecodedPassword &) = delete;
    DecodedPassword &operator=(const DecodedPassword &) = delete;

    bool decode(const std::string &stored) {
        return login_password_decrypt(stored.c_str(), text_, static_cast<int>(sizeof text_)) ==
               PWD_CRYPT_CIPHER;
    }
    // Equal lengths are established first, since CRYPTO_memcmp reads that many bytes from both
    // texts.
    bool equals(const char *password) const {
        const size_t length = std::strlen(text_);
        return length == std::strlen(password) && CRYPTO_memcmp(text_, password, length) == 0;
    }

  private:
    char text_[kMaxPasswordLength + 1];
};

}  // namespace

// The old count is saved before the body overwrites it, so nested objects unwind to the original
// value.
StoreIterations::StoreIterations() : saved_(pwd_sha256_iter) {
    pwd_sha256_iter = kStoreIterations;
}

StoreIterations::~StoreIterations() {
    pwd_sha256_iter = saved_;
}

// Only a result of 1 counts as a match; a library error is therefore treated like a wrong
// password.
bool matches_stored(const Account &account, const char *password) {
    switch (account.form) {
        case Form::kSha256:
            return login_chk_password(password, account.password.c_str(), PWD_ENCRYPT_SHA256) == 1;
        case Form::kSecret:
            // The secret form has no text for the empty password.
            return password[0] != '\0' &&
                   login_chk_secret_equal(password, account.password.c_str()) == 1;
        case Form::kAes: {
            DecodedPassword decoded;
            // A text that fails to decode is never compared, so it cannot match an empty password
            // through the zeroed buffer.
            return decoded.decode(account.password) && decoded.equals(password);
        }
    }
    return false;
}

// The SHA-256 form is verified by derivation; the other two are passed with their crypt type, the
// stored text first and the clear candidate second.
bool same_as_current(const Account &account, const char *password) {
    switch (account.form) {
        case Form::kSha256:
            return matches_stored(account, password);
        case Form::kSecret:
            return pwd_policy_chk_pwd_is_equal_to_curr(account.password.c_str(), PWD_CRYPT_SECRET,
                                                       password, PWD_CRYPT_CLEAR) == 1;
        case Form::kAes:
            return pwd_policy_chk_pwd_is_equal_to_curr(account.password.c_str(), PWD_CRYPT_CIPHER,
                                                       password, PWD_CRYPT_CLEAR) == 1;
    }
    return false;
}

// The result is dropped because only the work matters. Run it under the same StoreIterations as a
// real check, or the costs may differ.
void verify_for_unknown_user(const char *password) {
    login_chk_password(password, kNoUserText, PWD_ENCRYPT_SHA256);
}

// Leading blanks are kept and trailing ones dropped: "\r\nToo short. \r\n" becomes "Too short.",
// and a text of line ends alone becomes empty.
std::string plain_line(const char *text) {
    std::string_view view(text);
    while (!view.empty() && (view.front() == '\r' || view.front() == '\n')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == '\r' || view.back() == '\n' || view.back() == ' '))
        view.remove_suffix(1);
    return std::string(view);
}

std::string result_text(int result, int proc_type) {
    char text[512] = {};
    if (pwd_policy_format_proc_string(result, proc_type, text, sizeof text) != 1) return "";
    return plain_line(text);
}

// The library calls signal success differently: 0 for the first two forms, the crypt type for AES.
// On failure stored keeps its old value.
bool encode_password(Form form, const char *password, std::string &stored) {
    // Large enough for the AES form of the longest password.
    char text[512] = {};
    bool made = false;
    switch (form) {
        case Form::kSha256:
            made = login_sha256_encrypt(password, text, nullptr) == 0;
            break;
        case Form::kSecret:
            made = login_secret_encrypt(password, text, nullptr) == 0;
            break;
        case Form::kAes:
            made = login_password_encrypt(password, text, nullptr, sizeof text) == PWD_CRYPT_CIPHER;
            break;
    }
    if (made) stored = text;
    // The AES form is reversible: the buffer held the password in a
    // recoverable form.
    OPENSSL_cleanse(text, sizeof text);
    return made;
}

}  // namespace pwd_policy_store
