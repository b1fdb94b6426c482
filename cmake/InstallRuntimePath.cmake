# SPDX-License-Identifier: Apache-2.0
# Runs inside cmake --install (see RuntimePath.cmake), after the file was
# copied: replaces the build tree's RUNPATH of the installed file with one
# relative to its own place, or removes it when the library directory is one
# the dynamic loader searches by default.
foreach(_pwdp_kind file libdir)
  if(NOT IS_ABSOLUTE "${_pwdp_${_pwdp_kind}}")
    set(_pwdp_${_pwdp_kind} "${CMAKE_INSTALL_PREFIX}/${_pwdp_${_pwdp_kind}}")
  endif()
  cmake_path(NORMAL_PATH _pwdp_${_pwdp_kind})
  string(REGEX REPLACE "(.)/$" "\\1" _pwdp_${_pwdp_kind} "${_pwdp_${_pwdp_kind}}")
endforeach()

set(_pwdp_loader_dirs /lib /usr/lib)
if(_pwdp_multiarch)
  list(APPEND _pwdp_loader_dirs /lib/${_pwdp_multiarch} /usr/lib/${_pwdp_multiarch})
endif()

set(_pwdp_installed "$ENV{DESTDIR}${_pwdp_file}")
list(FIND _pwdp_loader_dirs "${_pwdp_libdir}" _pwdp_loader_dir_index)
if(_pwdp_loader_dir_index GREATER -1)
  message(STATUS "Runtime path: none for ${_pwdp_installed}")
  file(RPATH_REMOVE FILE "${_pwdp_installed}")
else()
  get_filename_component(_pwdp_dir "${_pwdp_file}" DIRECTORY)
  file(RELATIVE_PATH _pwdp_relative "${_pwdp_dir}" "${_pwdp_libdir}")
  string(REGEX REPLACE "/$" "" _pwdp_relative "${_pwdp_relative}")
  if(_pwdp_relative STREQUAL "")
    set(_pwdp_runpath "$ORIGIN")
  else()
    set(_pwdp_runpath "$ORIGIN/${_pwdp_relative}")
  endif()
  message(STATUS "Runtime path: ${_pwdp_runpath} for ${_pwdp_installed}")
  string(LENGTH "${_pwdp_runpath}" _pwdp_new_length)
  string(LENGTH "${_pwdp_build_runpath}" _pwdp_old_length)
  if(_pwdp_new_length GREATER _pwdp_old_length)
    message(FATAL_ERROR "${_pwdp_installed}: its RUNPATH ${_pwdp_runpath} for this prefix is "
                        "${_pwdp_new_length} characters; the build tree kept room for "
                        "${_pwdp_old_length}. Configure again with a larger "
                        "-DPWD_POLICY_RUNPATH_RESERVE=, or a shorter prefix")
  endif()
  file(RPATH_CHANGE FILE "${_pwdp_installed}"
       OLD_RPATH "${_pwdp_build_runpath}" NEW_RPATH "${_pwdp_runpath}")
endif()
