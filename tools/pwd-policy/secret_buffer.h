// Fixed buffers for clear passwords and decoded texts: never on the heap,
// wiped on every path out of their scope.
#ifndef PWD_POLICY_TOOL_SECRET_BUFFER_H
#define PWD_POLICY_TOOL_SECRET_BUFFER_H

#include <openssl/crypto.h>

#include <cstddef>

#include "stored_password.h"

namespace pwd_policy_tool {

// The longest password the tool takes, as every front end of the store.
using pwd_policy_store::kMaxPasswordLength;

template <size_t N>
class SecretBuffer {
  public:
    SecretBuffer() noexcept : bytes_{} {}
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;
    // OPENSSL_cleanse, not memset: a plain store before the end of the scope
    // may be dropped by the compiler.
    ~SecretBuffer() { clear(); }

    char *data() noexcept { return bytes_; }
    const char *c_str() const noexcept { return bytes_; }
    static constexpr size_t capacity() noexcept { return N; }
    size_t length() const noexcept { return length_; }
    void set_length(size_t length) noexcept { length_ = length; }
    void clear() noexcept {
        OPENSSL_cleanse(bytes_, N);
        length_ = 0;
    }

  private:
    char bytes_[N];
    size_t length_ = 0;
};

// A password of up to kMaxPasswordLength bytes and its terminator.
using PasswordBuffer = SecretBuffer<kMaxPasswordLength + 1>;

}  // namespace pwd_policy_tool

#endif
