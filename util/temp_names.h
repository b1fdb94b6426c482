// SPDX-License-Identifier: Apache-2.0
// Temporary file names, shared by the replace that makes them and the sweep
// that removes those of writers that are gone.
#ifndef PWD_POLICY_UTIL_TEMP_NAMES_H
#define PWD_POLICY_UTIL_TEMP_NAMES_H

#include <limits.h>

#include <cstddef>
#include <string_view>

#include "atomic_replace.h"

namespace pwd_policy::detail {

// The part of a temporary name of base before what makes it unique, in out:
// its length, or -1 when it does not fit.
int temp_name_prefix(std::string_view base, TempNames names, char *out, size_t size) noexcept;

// A new temporary name of base, drawn as names says. false when it does not
// fit a file name.
bool make_temp_name(std::string_view base, TempNames names, char (&temp)[NAME_MAX + 1]) noexcept;

// rest, what follows the prefix of a name, is one that a writer made and
// left: a kWriterId name whose writer is gone, or the random tail of the
// other kinds.
bool is_stale_temp(std::string_view rest, TempNames names) noexcept;

}  // namespace pwd_policy::detail

#endif
