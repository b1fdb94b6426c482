# SPDX-License-Identifier: Apache-2.0
# The coverage preset's hook (CMAKE_PROJECT_INCLUDE): once the whole tree is
# configured, the fuzz targets are added as replay programs (support/
# replay_main.cc in place of libFuzzer), so that .ci/coverage runs the
# committed corpora through the same instrumented sources as the unit tests.
set(PWD_POLICY_FUZZ_REPLAY ON)
get_filename_component(pwd_policy_fuzz_list ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt ABSOLUTE)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${pwd_policy_fuzz_list})
