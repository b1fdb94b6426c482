// SPDX-License-Identifier: Apache-2.0
// Buffers that held a clear or decoded password or key material: wiped with
// OPENSSL_cleanse on every path out of their scope.
#ifndef PWD_POLICY_UTIL_WIPED_BUFFER_H
#define PWD_POLICY_UTIL_WIPED_BUFFER_H

#include "wipe.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pwd_policy::detail {

// A zero-filled fixed buffer on the stack. Where it holds a text, the text
// ends at its first NUL byte.
template <size_t N>
class WipedBuffer {
  public:
    WipedBuffer() noexcept : bytes_{} {}
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;
    ~WipedBuffer() { wipe(bytes_.data(), bytes_.size()); }

    char *data() noexcept { return bytes_.data(); }
    const char *data() const noexcept { return bytes_.data(); }
    const char *c_str() const noexcept { return bytes_.data(); }
    unsigned char *bytes() noexcept { return reinterpret_cast<unsigned char *>(bytes_.data()); }
    static constexpr size_t size() noexcept { return N; }
    // The length of the text held: the bytes before the first NUL, N when
    // there is none.
    size_t length() const noexcept { return ::strnlen(bytes_.data(), N); }
    // Wipes now, for a secret whose use ends before the scope does.
    void clear() noexcept { wipe(bytes_.data(), bytes_.size()); }

  private:
    std::array<char, N> bytes_;
};

// A heap buffer, wiped before it goes back with std::free. Empty (data() is
// nullptr) when the memory could not be had; callers test valid().
class WipedHeapBuffer {
  public:
    // size bytes from malloc, not cleared: for a buffer the caller fills
    // before it reads (calloc skips the allocator's fast path).
    explicit WipedHeapBuffer(size_t size) noexcept : WipedHeapBuffer(std::malloc(size), size) {}
    // Adopts size bytes that std::free releases (or nullptr), as they are.
    WipedHeapBuffer(void *memory, size_t size) noexcept
        : data_(static_cast<char *>(memory)), size_(memory != nullptr ? size : 0) {}
    WipedHeapBuffer(WipedHeapBuffer &&other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    WipedHeapBuffer(const WipedHeapBuffer &) = delete;
    WipedHeapBuffer &operator=(const WipedHeapBuffer &) = delete;
    WipedHeapBuffer &operator=(WipedHeapBuffer &&) = delete;
    ~WipedHeapBuffer() {
        if (data_ == nullptr) return;
        wipe(data_, size_);
        std::free(data_);
    }

    bool valid() const noexcept { return data_ != nullptr; }
    char *data() noexcept { return data_; }
    const char *data() const noexcept { return data_; }
    unsigned char *bytes() noexcept { return reinterpret_cast<unsigned char *>(data_); }
    size_t size() const noexcept { return size_; }
    // Trades buffers: each is still wiped and freed once, by its new owner.
    void swap(WipedHeapBuffer &other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

  private:
    char *data_;
    size_t size_;
};

}  // namespace pwd_policy::detail

#endif
