# SPDX-License-Identifier: Apache-2.0
# Where an installed program or module finds the project's own shared
# libraries (RUNPATH):
#
# - in the build tree: the absolute build directories of those libraries,
#   nothing else. CMake's own scheme pads the build RUNPATH of every installed
#   target with a trailing ':' (room for the install-time edit), and an empty
#   entry means the current directory to the dynamic loader: a libcrypto.so.3
#   in the directory someone runs the program from would be loaded.
#   The build RUNPATH is padded (with '/.' components) to the length the
#   installed one may need, so that any prefix fits: the install step edits
#   the file in place and cannot make the string longer.
# - installed: '$ORIGIN/<path to the library directory>', computed from the
#   prefix given at install time (cmake --install --prefix, CPack's /usr), so
#   a tree installed anywhere finds its own library and never another copy;
#   no RUNPATH at all when the libraries go to a directory the dynamic loader
#   searches anyway (/usr/lib/<multiarch>, /usr/lib, /lib/<multiarch>, /lib).
#
# pwd_policy_install_runtime_path(TARGET DESTINATION LIBRARIES lib...)
#   Call after install(TARGETS TARGET ... DESTINATION ...) with the same
#   DESTINATION and COMPONENT; LIBRARIES are the project's shared libraries
#   that TARGET links.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(PWD_POLICY_RUNPATH_RESERVE 256 CACHE STRING
    "Room kept in the build tree's RUNPATH for an absolute install or library directory, whose "
    "'$ORIGIN/...' depends on the prefix given to cmake --install")

function(pwd_policy_install_runtime_path target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION;COMPONENT" "LIBRARIES")
  if(NOT arg_DESTINATION OR NOT arg_COMPONENT OR NOT arg_LIBRARIES)
    message(FATAL_ERROR "pwd_policy_install_runtime_path(${target}): DESTINATION, COMPONENT and LIBRARIES are needed")
  endif()
  set(build_dirs "")
  foreach(library IN LISTS arg_LIBRARIES)
    get_target_property(dir ${library} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT dir)
      get_target_property(dir ${library} BINARY_DIR)
    endif()
    list(APPEND build_dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES build_dirs)
  # The install step edits the RUNPATH in place, so the build tree's must be
  # at least as long as the one it is replaced with. Relative DESTINATION and
  # library directory give the same '$ORIGIN/...' for every prefix; an
  # absolute one gives a path that depends on the prefix of cmake --install,
  # which gets PWD_POLICY_RUNPATH_RESERVE more characters.
  set(install_dir "${arg_DESTINATION}")
  set(library_dir "${CMAKE_INSTALL_LIBDIR}")
  set(reserve 0)
  foreach(kind install_dir library_dir)
    if(IS_ABSOLUTE "${${kind}}")
      set(reserve ${PWD_POLICY_RUNPATH_RESERVE})
    else()
      set(${kind} "/prefix/${${kind}}")
    endif()
  endforeach()
  file(RELATIVE_PATH relative "${install_dir}" "${library_dir}")
  string(LENGTH "$ORIGIN/${relative}" needed)
  math(EXPR needed "${needed} + ${reserve}")
  # The last build directory is padded with '/.' components: the same
  # directory to the dynamic loader, and no empty entry (which would be the
  # current directory, as CMake's own ':' padding gives).
  string(REPLACE ";" ":" build_runpath "${build_dirs}")
  string(LENGTH "${build_runpath}" length)
  while(length LESS needed)
    string(APPEND build_runpath "/.")
    math(EXPR length "${length} + 2")
  endwhile()
  string(REPLACE ":" ";" padded_dirs "${build_runpath}")
  # The build tree's RUNPATH is linked in as it is and installed unchanged;
  # the install step below replaces it.
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${padded_dirs}")
  install(CODE "
    set(_pwdp_file \"${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>\")
    set(_pwdp_libdir \"${CMAKE_INSTALL_LIBDIR}\")
    set(_pwdp_multiarch \"${CMAKE_LIBRARY_ARCHITECTURE}\")
    set(_pwdp_build_runpath \"${build_runpath}\")
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallRuntimePath.cmake\")
  " COMPONENT ${arg_COMPONENT})
endfunction()
