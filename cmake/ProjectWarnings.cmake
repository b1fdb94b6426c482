# SPDX-License-Identifier: Apache-2.0
# Warnings for the project's own targets only; third-party headers come in as
# SYSTEM includes through their imported targets and stay quiet.
function(pwd_policy_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wcast-align -Wnull-dereference
    -Wundef -Wvla -Wconversion -Wsign-conversion -Wmissing-declarations
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
    $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes -Wmissing-prototypes>)
  if(PWD_POLICY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
