// Wiping of buffers that held a clear or decoded password or key material.
#ifndef PWD_POLICY_LOGIN_WIPE_H
#define PWD_POLICY_LOGIN_WIPE_H

#include <openssl/crypto.h>

#include <array>
#include <cstddef>

namespace pwd_policy::detail {

// OPENSSL_cleanse, not memset: a plain store before release may be dropped by
// the compiler.
inline void wipe(void *data, size_t size) noexcept {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

// A zero-filled fixed buffer that is wiped on every path out of its scope.
template <size_t N>
class WipedBuffer {
  public:
    WipedBuffer() noexcept : bytes_{} {}
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;
    ~WipedBuffer() { wipe(bytes_.data(), bytes_.size()); }

    char *data() noexcept { return bytes_.data(); }
    const char *data() const noexcept { return bytes_.data(); }
    unsigned char *bytes() noexcept { return reinterpret_cast<unsigned char *>(bytes_.data()); }
    static constexpr size_t size() noexcept { return N; }

  private:
    std::array<char, N> bytes_;
};

// Wipes a caller-chosen range when it leaves scope (a heap copy, a struct).
class WipeOnExit {
  public:
    WipeOnExit(void *data, size_t size) noexcept : data_(data), size_(size) {}
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;
    ~WipeOnExit() { wipe(data_, size_); }

  private:
    void *data_;
    size_t size_;
};

}  // namespace pwd_policy::detail

#endif
