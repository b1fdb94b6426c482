// The history operations that other history functions call internally.
#ifndef PWD_POLICY_HISTORY_HISTORY_OPS_H
#define PWD_POLICY_HISTORY_HISTORY_OPS_H

#include "pwd_policy.h"

namespace pwd_policy::detail {

// Appends text whatever the depth (the recover path): 1 when recorded, else 0.
int record_for_recover(pwd_pri_info *info, const char *text) noexcept;
// Trims the oldest entries down to the configured depth and adopts it.
void reform_recording(pwd_pri_info *info) noexcept;

}  // namespace pwd_policy::detail

#endif
