# SPDX-License-Identifier: Apache-2.0
# Release builds (Release, RelWithDebInfo, MinSizeRel) of every target:
# fortified libc calls, stack protector on functions with arrays or address
# taken locals, and full RELRO (-z relro with -z now: the GOT is read-only
# after start-up). Debug builds keep plain code for the debugger; sanitizer
# and fuzz builds leave them out (ASan checks the same calls itself, and its
# interceptors do not see the fortified variants).
option(PWD_POLICY_HARDENING "Hardening flags in release builds" ON)
if(PWD_POLICY_HARDENING AND NOT PWD_POLICY_SANITIZE AND NOT PWD_POLICY_BUILD_FUZZ)
  set(_pwdp_release_configs "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options(
    "$<${_pwdp_release_configs}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
  add_link_options("$<${_pwdp_release_configs}:LINKER:-z,relro;LINKER:-z,now>")
endif()
