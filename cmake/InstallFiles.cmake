# SPDX-License-Identifier: Apache-2.0
# Install helpers shared by the tool, the PAM module and the packages.
#
# pwd_policy_install_manual(PAGE COMPONENT)
#   Installs the manual page PAGE (a roff file named NAME.SECTION) into
#   <mandir>/manSECTION, compressed as Debian wants it (gzip -9n: no name, no
#   time stamp, so the package is reproducible).
#
# pwd_policy_install_conffile(FILE DESTINATION COMPONENT)
#   Installs FILE into the system configuration directory's DESTINATION
#   (e.g. pwd-policy: /etc/pwd-policy under the prefix /usr,
#   <prefix>/etc/pwd-policy elsewhere) and marks it as a conffile of
#   COMPONENT's Debian package, so that dpkg keeps an administrator's edits
#   on upgrade and removes it only on purge.
include_guard(GLOBAL)
include(GNUInstallDirs)

find_program(PWD_POLICY_GZIP gzip REQUIRED)

function(pwd_policy_install_manual page component)
  get_filename_component(page_path "${page}" ABSOLUTE)
  get_filename_component(page_name "${page}" NAME)
  string(REGEX MATCH "[0-9]$" section "${page_name}")
  if(NOT section)
    message(FATAL_ERROR "pwd_policy_install_manual: ${page} does not end in its section")
  endif()
  set(compressed "${PROJECT_BINARY_DIR}/man/${page_name}.gz")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND ${PWD_POLICY_GZIP} -9n -c "${page_path}" > "${compressed}"
    DEPENDS "${page_path}"
    COMMENT "Compressing the manual page ${page_name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "man_${page_name}" target)
  add_custom_target(${target} ALL DEPENDS "${compressed}")
  install(FILES "${compressed}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endfunction()

function(pwd_policy_install_conffile file destination component)
  get_filename_component(file_name "${file}" NAME)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(dir "/etc/${destination}")
  else()
    set(dir "${CMAKE_INSTALL_SYSCONFDIR}/${destination}")
  endif()
  install(FILES "${file}" DESTINATION "${dir}" COMPONENT ${component})
  set_property(GLOBAL APPEND PROPERTY PWD_POLICY_CONFFILES_${component} "/etc/${destination}/${file_name}")
endfunction()
