# SPDX-License-Identifier: Apache-2.0
# One switch for the whole tree: every target is built and linked with ASan and
# UBSan, and any UBSan finding stops the program so that a test fails on it.
if(PWD_POLICY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz targets: the whole build (the library's objects among it) carries
# libFuzzer's coverage instrumentation beside ASan and UBSan; each target adds
# the fuzzer's main when it links.
if(PWD_POLICY_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: use the fuzz preset (cmake --preset fuzz)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
