// SPDX-License-Identifier: Apache-2.0
// Holders for clear passwords and for texts that decode to one: strings whose
// every heap block is wiped before it is released (a string that grows leaves
// no copy behind). Fixed buffers on the stack are the common WipedBuffer.
#ifndef PWD_POLICY_STORE_SECRET_H
#define PWD_POLICY_STORE_SECRET_H

#include <cstddef>
#include <memory>
#include <string>

#include "wipe.h"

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
        pwd_policy::detail::wipe(block, count * sizeof(T));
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
        pwd_policy::detail::wipe(Base::data(), Base::capacity());
        Base::clear();
    }
};

// The iteration count of a SHA-256 text or history whose user records none
// (the store's texts before counts were recorded): the library's default. A
// text verifies only at the count it was made with, so the count is taken
// from the store, never from the host's pwd_sha256_iter.
constexpr int kStoreIterations = 1000;

}  // namespace pwd_policy::store

#endif
