# SPDX-License-Identifier: Apache-2.0
# Runs inside cmake --install (see Install.cmake): writes pwd_policy.pc (or
# PWD_POLICY_PC_NAME.pc) for the prefix of this installation into the
# destination (DESTDIR honoured) and records it in the install manifest.
foreach(_pc_kind LIBDIR INCLUDEDIR DIR)
  set(_pc_path "${PWD_POLICY_PC_${_pc_kind}}")
  if(NOT IS_ABSOLUTE "${_pc_path}")
    set(_pc_path "${CMAKE_INSTALL_PREFIX}/${_pc_path}")
  endif()
  set(_pc_full_${_pc_kind} "${_pc_path}")
endforeach()

# The template's variables; paths under the prefix are written as ${prefix}/...
set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
string(LENGTH "${CMAKE_INSTALL_PREFIX}/" _pc_prefix_length)
foreach(_pc_kind LIBDIR INCLUDEDIR)
  set(PC_${_pc_kind} "${_pc_full_${_pc_kind}}")
  string(FIND "${PC_${_pc_kind}}" "${CMAKE_INSTALL_PREFIX}/" _pc_at)
  if(_pc_at EQUAL 0)
    string(SUBSTRING "${PC_${_pc_kind}}" ${_pc_prefix_length} -1 _pc_rest)
    set(PC_${_pc_kind} "\${prefix}/${_pc_rest}")
  endif()
endforeach()
set(PC_VERSION "${PWD_POLICY_PC_VERSION}")

if(NOT PWD_POLICY_PC_NAME)
  set(PWD_POLICY_PC_NAME pwd_policy)
endif()
set(_pc_file "$ENV{DESTDIR}${_pc_full_DIR}/${PWD_POLICY_PC_NAME}.pc")
message(STATUS "Installing: ${_pc_file}")
configure_file("${PWD_POLICY_PC_TEMPLATE}" "${_pc_file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_pc_file}")
# The next package's file takes its own name.
unset(PWD_POLICY_PC_NAME)
