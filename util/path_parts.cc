// SPDX-License-Identifier: Apache-2.0
#include "path_parts.h"

namespace pwd_policy::detail {

// Both functions cut at the last '/' and normalize nothing: "a/b/" gives "a/b" and "". The views
// borrow path's bytes, except the literal ".".
std::string_view directory_of(std::string_view path) noexcept {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view base_name_of(std::string_view path) noexcept {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace pwd_policy::detail
