// SPDX-License-Identifier: Apache-2.0
#include "errno_text.h"

#include <cstdio>
#include <cstring>

namespace pwd_policy::detail {
namespace {

// strerror_r comes in two forms; each overload takes one, so that the code
// builds against either C library.
[[maybe_unused]] const char *chosen(int result, const char *buffer) noexcept {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char *chosen(const char *result, const char *) noexcept {
    return result;
}

}  // namespace

ErrnoText::ErrnoText(int error) noexcept : buffer_{}, text_(buffer_) {
    const char *text = chosen(::strerror_r(error, buffer_, sizeof buffer_), buffer_);
    if (text == nullptr || *text == '\0') {
        std::snprintf(buffer_, sizeof buffer_, "error %d", error);
        text = buffer_;
    }
    text_ = text;
}

}  // namespace pwd_policy::detail
