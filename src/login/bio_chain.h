// Owns an OpenSSL BIO chain and frees all of it on every path out of scope.
#ifndef PWD_POLICY_LOGIN_BIO_CHAIN_H
#define PWD_POLICY_LOGIN_BIO_CHAIN_H

#include <openssl/bio.h>

namespace pwd_policy::detail {

class BioChain {
  public:
    explicit BioChain(BIO *top) noexcept : top_(top) {}
    BioChain(const BioChain &) = delete;
    BioChain &operator=(const BioChain &) = delete;
    ~BioChain() { BIO_free_all(top_); }

    BIO *get() const noexcept { return top_; }
    explicit operator bool() const noexcept { return top_ != nullptr; }

    // Puts next behind the chain. The chain owns next from here on; when
    // either is missing, next is freed at once and the result is false.
    bool push(BIO *next) noexcept {
        if (top_ == nullptr || next == nullptr) {
            BIO_free_all(next);
            return false;
        }
        BIO_push(top_, next);
        return true;
    }

  private:
    BIO *top_;
};

}  // namespace pwd_policy::detail

#endif
