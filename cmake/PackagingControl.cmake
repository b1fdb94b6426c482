# SPDX-License-Identifier: Apache-2.0
# Run by cpack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS):
# what CPack of CMake 3.25 cannot write into a package's control files.
# - The Multi-Arch field (CPACK_PWD_POLICY_MULTI_ARCH: package|same or
#   package|foreign).
# - No ldconfig scripts: CPack gives a package with a shared library in
#   /usr/lib a postinst and postrm that run ldconfig unless the package has
#   its own; a package whose triggers file activates libc's ldconfig trigger
#   needs neither, and Debian's checks refuse them; nor does a package of
#   plugins that no program links (CPACK_PWD_POLICY_NO_LDCONFIG).
# Each package is unpacked with dpkg-deb -R and built again with dpkg-deb;
# its files and their owners, modes and checksums stay as CPack made them.
find_program(_ctl_dpkg_deb dpkg-deb REQUIRED)
foreach(_ctl_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _ctl_deb MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND ${_ctl_dpkg_deb} -f ${_ctl_deb} Package
                  OUTPUT_VARIABLE _ctl_package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(_ctl_tree ${_ctl_deb}.control-tree)
  file(REMOVE_RECURSE ${_ctl_tree})
  execute_process(COMMAND ${_ctl_dpkg_deb} -R ${_ctl_deb} ${_ctl_tree} COMMAND_ERROR_IS_FATAL ANY)
  set(_ctl_changed OFF)
  foreach(_ctl_entry IN LISTS CPACK_PWD_POLICY_MULTI_ARCH)
    if(_ctl_entry MATCHES "^${_ctl_package}\\|(.+)$")
      set(_ctl_multi_arch "${CMAKE_MATCH_1}")
      file(READ ${_ctl_tree}/DEBIAN/control _ctl_control)
      if(NOT _ctl_control MATCHES "\nMulti-Arch:")
        string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: ${_ctl_multi_arch}\n"
               _ctl_control "${_ctl_control}")
        file(WRITE ${_ctl_tree}/DEBIAN/control "${_ctl_control}")
        set(_ctl_changed ON)
      endif()
    endif()
  endforeach()
  set(_ctl_triggers "")
  if(EXISTS ${_ctl_tree}/DEBIAN/triggers)
    file(READ ${_ctl_tree}/DEBIAN/triggers _ctl_triggers)
  endif()
  if(_ctl_triggers MATCHES "activate-noawait ldconfig" OR _ctl_package IN_LIST CPACK_PWD_POLICY_NO_LDCONFIG)
    foreach(_ctl_script postinst postrm)
      if(EXISTS ${_ctl_tree}/DEBIAN/${_ctl_script})
        file(READ ${_ctl_tree}/DEBIAN/${_ctl_script} _ctl_text)
        # Only CPack's own script, which runs ldconfig and nothing else.
        string(REGEX REPLACE "#[^\n]*\n|set -e\n|if \\[[^\n]*\n|then\n|fi\n|[ \t]*ldconfig\n|\n" ""
               _ctl_rest "${_ctl_text}")
        string(STRIP "${_ctl_rest}" _ctl_rest)
        if(NOT _ctl_rest STREQUAL "")
          message(FATAL_ERROR "${_ctl_deb}: its ${_ctl_script} does more than run ldconfig:\n${_ctl_text}")
        endif()
        file(REMOVE ${_ctl_tree}/DEBIAN/${_ctl_script})
        set(_ctl_changed ON)
      endif()
    endforeach()
  endif()
  if(_ctl_changed)
    execute_process(COMMAND ${_ctl_dpkg_deb} --root-owner-group --build ${_ctl_tree} ${_ctl_deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "Control files completed: ${_ctl_deb}")
  endif()
  file(REMOVE_RECURSE ${_ctl_tree})
endforeach()
