// SPDX-License-Identifier: Apache-2.0
// A path's directory and last component, as views into the path.
#ifndef PWD_POLICY_UTIL_PATH_PARTS_H
#define PWD_POLICY_UTIL_PATH_PARTS_H

#include <string_view>

namespace pwd_policy::detail {

// The directory part of a path: up to its last '/' ("/" for a file at the
// root), "." for a bare name.
std::string_view directory_of(std::string_view path) noexcept;

// The last component: what follows the last '/', the whole path when it has
// none ("" for a path that ends in '/').
std::string_view base_name_of(std::string_view path) noexcept;

}  // namespace pwd_policy::detail

#endif
