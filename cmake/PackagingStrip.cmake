# SPDX-License-Identifier: Apache-2.0
# Run by cpack after it installed the components into its staging directory
# and before it makes the packages (CPACK_PRE_BUILD_SCRIPTS): strips the ELF
# files as Debian's dh_strip does, which CPack's own stripping (the symbols
# only) does not: the .comment and .note sections go from programs and
# shared objects, and static libraries lose their debugging information and
# those sections, with deterministic archive headers.
set(_strip "${CPACK_PWD_POLICY_STRIP}")
if(NOT _strip)
  message(FATAL_ERROR "PackagingStrip.cmake: no strip program (CMAKE_STRIP) was found at configure time")
endif()
file(GLOB_RECURSE _strip_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_strip_file IN LISTS _strip_files)
  if(IS_SYMLINK "${_strip_file}")
    continue()
  endif()
  file(READ "${_strip_file}" _strip_magic LIMIT 8 HEX)
  if(_strip_magic MATCHES "^7f454c46")
    execute_process(COMMAND "${_strip}" --remove-section=.comment --remove-section=.note "${_strip_file}"
                    COMMAND_ERROR_IS_FATAL ANY)
  elseif(_strip_magic STREQUAL "213c617263683e0a" AND _strip_file MATCHES "\\.a$")
    execute_process(COMMAND "${_strip}" --strip-debug --remove-section=.comment --remove-section=.note
                            --enable-deterministic-archives "${_strip_file}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
