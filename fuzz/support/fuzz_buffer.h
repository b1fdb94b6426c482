// SPDX-License-Identifier: Apache-2.0
// A heap buffer of exactly the size a call is told, so that ASan sees any byte
// written or read beyond it, prefilled with a pattern to tell "untouched".
#ifndef PWD_POLICY_FUZZ_BUFFER_H
#define PWD_POLICY_FUZZ_BUFFER_H

#include <cstddef>
#include <cstring>
#include <memory>

namespace pwd_policy_fuzz {

class ExactBuffer {
  public:
    static constexpr unsigned char kPattern = 0xA5;

    explicit ExactBuffer(size_t size) : size_(size), bytes_(new char[size > 0 ? size : 0]) {
        std::memset(bytes_.get(), kPattern, size_);
    }
    char *data() { return bytes_.get(); }
    const char *data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool untouched() const {
        for (size_t i = 0; i < size_; ++i)
            if (static_cast<unsigned char>(bytes_[i]) != kPattern) return false;
        return true;
    }
    // The length of the text in the buffer, or size() when no NUL is inside it.
    size_t text_length() const {
        const void *nul = std::memchr(bytes_.get(), '\0', size_);
        return nul != nullptr ? static_cast<size_t>(static_cast<const char *>(nul) - bytes_.get())
                              : size_;
    }
    bool terminated() const { return text_length() < size_; }

  private:
    size_t size_;
    std::unique_ptr<char[]> bytes_;
};

}  // namespace pwd_policy_fuzz

#endif
