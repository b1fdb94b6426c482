// SPDX-License-Identifier: Apache-2.0
// One fixed buffer that holds a text alone: every byte of it before and past
// the text is poisoned for ASan, so that a call given the text is caught
// reading or writing one byte outside it, as with an exact heap copy, with
// no allocation (and no stack recorded) per call. The text starts on an
// 8-byte boundary, where ASan tracks its end to the byte.
#ifndef PWD_POLICY_FUZZ_FENCED_TEXT_H
#define PWD_POLICY_FUZZ_FENCED_TEXT_H

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pwd_policy_fuzz {

class FencedText {
  public:
    static constexpr size_t kMost = 8192;

    // The text's copy, valid until the next put(); up to kMost bytes.
    const char *put(std::string_view text) {
        if (text.size() > kMost) std::abort();
        ASAN_UNPOISON_MEMORY_REGION(storage_, sizeof storage_);
        if (!text.empty()) std::memcpy(storage_ + kFence, text.data(), text.size());
        ASAN_POISON_MEMORY_REGION(storage_, kFence);
        ASAN_POISON_MEMORY_REGION(storage_ + kFence + text.size(),
                                  sizeof storage_ - kFence - text.size());
        return storage_ + kFence;
    }

  private:
    static constexpr size_t kFence = 64;
    alignas(64) char storage_[kFence + kMost + kFence];
};

}  // namespace pwd_policy_fuzz

#endif
