// SPDX-License-Identifier: Apache-2.0
// The words for an error number, in a buffer of the caller's frame: no
// static buffer shared between threads, no allocation.
#ifndef PWD_POLICY_UTIL_ERRNO_TEXT_H
#define PWD_POLICY_UTIL_ERRNO_TEXT_H

namespace pwd_policy::detail {

class ErrnoText {
  public:
    // The words for error (strerror_r's), or "error N" for a number the C
    // library does not know.
    explicit ErrnoText(int error) noexcept;
    const char *c_str() const noexcept { return text_; }

  private:
    char buffer_[128];
    const char *text_;
};

}  // namespace pwd_policy::detail

#endif
