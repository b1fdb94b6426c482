// Holders for clear passwords and for texts that decode to one: fixed
// buffers on the stack, and strings whose every heap block is wiped before it
// is released (a string that grows leaves no copy behind).
#ifndef PWD_POLICY_STORE_SECRET_H
#define PWD_POLICY_STORE_SECRET_H

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>
#include <string>

namespace pwd_policy::store {

// The longest password the front ends take: what the library's decoding
// buffers hold.
constexpr size_t kMaxPasswordLength = 255;

// An allocator that wipes each block before it goes back to the heap.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U> &) noexcept {}
    T *allocate(size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T *block, size_t count) noexcept {
        OPENSSL_cleanse(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U> &) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const WipingAllocator<U> &) const noexcept {
        return false;
    }
};

// A string that held, or may hold, a password or a text that decodes to one.
// Its heap blocks are wiped on release; the destructor wipes the in-object
// buffer of a short string too.
class SecretString : public std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
  public:
    using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
    using Base::Base;
    SecretString() = default;
    SecretString(const SecretString &) = default;
    SecretString(SecretString &&) noexcept = default;
    SecretString &operator=(const SecretString &) = default;
    SecretString &operator=(SecretString &&) noexcept = default;
    SecretString(const Base &other) : Base(other) {}
    ~SecretString() { wipe(); }
    // Clears the contents in place, leaving the capacity.
    void wipe() noexcept {
        OPENSSL_cleanse(Base::data(), Base::capacity());
        Base::clear();
    }
};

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

// The iteration count of a SHA-256 text or history whose user records none
// (the store's texts before counts were recorded): the library's default. A
// text verifies only at the count it was made with, so the count is taken
// from the store, never from the host's pwd_sha256_iter.
constexpr int kStoreIterations = 1000;

// Holds pwd_sha256_iter at count while it lives and restores the count the
// process had. The variable is process-wide: another thread of the host must
// not change it meanwhile.
class StoreIterations {
  public:
    explicit StoreIterations(int count = kStoreIterations);
    ~StoreIterations();
    StoreIterations(const StoreIterations &) = delete;
    StoreIterations &operator=(const StoreIterations &) = delete;

  private:
    int saved_;
};

}  // namespace pwd_policy::store

#endif
