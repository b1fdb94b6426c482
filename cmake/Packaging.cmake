# SPDX-License-Identifier: Apache-2.0
# cpack -G DEB: one Debian package per install component (cmake/Install.cmake
# names them), built from a tree configured for the prefix /usr:
#
#   cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release \
#         -DCMAKE_INSTALL_PREFIX=/usr -DPWD_POLICY_BUILD_PAM=ON
#   cmake --build build/package && (cd build/package && cpack -G DEB)
#
# (.ci/packages does this, runs lintian and installs and purges the packages.)
# Only components that have files become packages: the blocklist's package
# appears once its library installs into the blocklist component.
#
# Every package ships /usr/share/doc/<package>/copyright and
# changelog.Debian.gz; manual pages come compressed (InstallFiles.cmake);
# Depends come from dpkg-shlibdeps, plus the exact version of this build's
# own packages, which dpkg-shlibdeps cannot know about.
set(PWD_POLICY_PACKAGE_CONTACT "pwd_policy developers <pwd-policy@example.org>" CACHE STRING
    "Maintainer of the Debian packages (name <address>)")
set(PWD_POLICY_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")
set(_pkg_dir ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_version "${PROJECT_VERSION}-${PWD_POLICY_PACKAGE_RELEASE}")

# component, package name, section
set(_pkg_components
  "runtime|libpwd-policy1|libs"
  "blocklist|libpwd-policy-blocklist1|libs"
  "dev|libpwd-policy-dev|libdevel"
  "tool|pwd-policy|admin"
  "pam|libpam-pwd-policy|admin"
  "ppolicy|slapd-pwd-policy|net")

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"password policy checks and stored login password encodings
The shared library, with a plain C interface, that a network device's
management processes load to enforce a password policy on local accounts
(minimum size, character classes, user name, reuse, life cycle) and to encode
the login passwords the device stores.")
set(CPACK_COMPONENT_BLOCKLIST_DESCRIPTION
"password blocklist of the pwd_policy password policy
The shared library that looks a new password up in a list of refused
passwords, for the account store's password changes.")
set(CPACK_COMPONENT_DEV_DESCRIPTION
"development files of the pwd_policy password policy library
The header pwd_policy.h, the link to the shared library, the pkg-config file
pwd_policy.pc and the CMake package (find_package(pwd_policy)), with the
account store's static library and header and the blocklist's development
files when they are built.")
set(CPACK_COMPONENT_TOOL_DESCRIPTION
"administrator's tool of the pwd_policy password policy
pwd-policy sets and shows the policy settings, checks passwords against the
policy, encodes and verifies stored password forms and manages the account
store that the PAM module shares.")
set(CPACK_COMPONENT_PAM_DESCRIPTION
"PAM module enforcing the pwd_policy password policy
pam_pwd_policy.so puts the policy into the system's PAM stacks, so that
passwd, login, su and sshd follow it. The package ships a pam-auth-update
profile, off until an administrator enables it with
'pam-auth-update --enable pwd-policy pwd-policy-save'; removing it takes the module
out of the stacks first.")

set(CPACK_COMPONENT_PPOLICY_DESCRIPTION
"pwd_policy password checks for slapd's password-policy overlay
pwd_policy_ppolicy.so is a check module (pwdCheckModule) of slapd's ppolicy
overlay: a directory's password changes get the pwd_policy library's checks,
its texts for a refusal and its blocklist, with the settings of the policy
entry's pwdCheckModuleArg. The directory keeps the history, the age and the
forced changes, and replicates them.")

set(CPACK_PACKAGE_NAME pwd-policy)
set(CPACK_PACKAGE_VENDOR "pwd_policy developers")
set(CPACK_PACKAGE_CONTACT "${PWD_POLICY_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PWD_POLICY_PACKAGE_RELEASE})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)
# Install for the configured prefix with DESTDIR pointing at the staging
# directory, so that pwd_policy.pc, the CMake package and /etc name the real
# paths.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Directories holding the project's shared libraries: dpkg-shlibdeps reads
# them to follow the programs' needs through them (the dependencies on their
# packages are named explicitly below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(_pkg_library IN ITEMS pwd_policy pwd_policy_blocklist)
  if(TARGET ${_pkg_library})
    get_target_property(_pkg_library_dir ${_pkg_library} BINARY_DIR)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_pkg_library_dir})
  endif()
endforeach()

set(_pkg_runtime_depends "libpwd-policy1 (= ${_pkg_version})")
# The account store's static library links libcrypto.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${_pkg_runtime_depends}, libssl-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${_pkg_runtime_depends}")
# pam-auth-update comes with libpam-runtime.
set(CPACK_DEBIAN_PAM_PACKAGE_DEPENDS "${_pkg_runtime_depends}, pwd-policy (= ${_pkg_version}), libpam-runtime (>= 1.0.1-6)")
# The module uses slapd's own structures and symbols: the 2.5 series only.
set(CPACK_DEBIAN_PPOLICY_PACKAGE_DEPENDS "${_pkg_runtime_depends}, slapd (>= 2.5.13), slapd (<< 2.6)")
find_program(PWD_POLICY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PWD_POLICY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-shlibdeps (dpkg-dev): what the binaries need on Debian 12.
  message(STATUS "Packaging: no dpkg-shlibdeps (dpkg-dev); the packages' Depends are fixed ones")
  set(_pkg_system_depends "libc6 (>= 2.34), libssl3 (>= 3.0.0), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${_pkg_system_depends}")
  set(CPACK_DEBIAN_BLOCKLIST_PACKAGE_DEPENDS "${_pkg_system_depends}")
  string(APPEND CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS ", ${_pkg_system_depends}")
  string(APPEND CPACK_DEBIAN_PAM_PACKAGE_DEPENDS ", ${_pkg_system_depends}, libpam0g (>= 1.5)")
  string(APPEND CPACK_DEBIAN_PPOLICY_PACKAGE_DEPENDS ", ${_pkg_system_depends}")
endif()

# Per package: name, section, the documents every package carries and the
# control files (maintainer scripts, triggers, conffiles).
set(_pkg_control_dir ${PROJECT_BINARY_DIR}/packaging)
foreach(entry IN LISTS _pkg_components)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 package)
  list(GET entry 2 section)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
  set(CPACK_DEBIAN_${upper}_FILE_NAME DEB-DEFAULT)

  # changelog.Debian.gz, compressed as Debian wants it (gzip -9n).
  set(PACKAGE ${package})
  set(VERSION ${_pkg_version})
  set(MAINTAINER "${PWD_POLICY_PACKAGE_CONTACT}")
  configure_file(${_pkg_dir}/changelog.in ${_pkg_control_dir}/${package}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${_pkg_control_dir}/${package}/changelog.Debian.gz
    COMMAND ${PWD_POLICY_GZIP} -9n -c ${_pkg_control_dir}/${package}/changelog.Debian
            > ${_pkg_control_dir}/${package}/changelog.Debian.gz
    DEPENDS ${_pkg_control_dir}/${package}/changelog.Debian VERBATIM)
  add_custom_target(changelog_${component} ALL DEPENDS ${_pkg_control_dir}/${package}/changelog.Debian.gz)
  # Only a component that installs something becomes a package: the
  # documents are added to the components that exist.
  set(_pkg_doc_rules_${component}
    "${_pkg_dir}/copyright;${_pkg_control_dir}/${package}/changelog.Debian.gz;share/doc/${package}")

  # Control files: the package's own maintainer scripts and triggers from
  # packaging/debian/<package>/, and the conffiles recorded by
  # pwd_policy_install_conffile().
  set(control "")
  foreach(script IN ITEMS preinst postinst prerm postrm triggers)
    if(EXISTS ${_pkg_dir}/debian/${package}/${script})
      list(APPEND control ${_pkg_dir}/debian/${package}/${script})
    endif()
  endforeach()
  get_property(conffiles GLOBAL PROPERTY PWD_POLICY_CONFFILES_${component})
  if(conffiles)
    list(JOIN conffiles "\n" conffiles_text)
    file(WRITE ${_pkg_control_dir}/${package}/conffiles "${conffiles_text}\n")
    list(APPEND control ${_pkg_control_dir}/${package}/conffiles)
  endif()
  # The check module is no library the loader's cache should know: no
  # ldconfig for it either.
  if(section STREQUAL "libs" OR component STREQUAL "ppolicy")
    # A shared library's package runs no ldconfig of its own: its triggers
    # file activates libc's ldconfig trigger once per dpkg run. CPack writes
    # postinst and postrm scripts calling ldconfig unless the package has
    # its own; naming them here (they do not exist, so nothing is added)
    # keeps them out.
    list(APPEND control ${_pkg_control_dir}/${package}/no-ldconfig/postinst
                        ${_pkg_control_dir}/${package}/no-ldconfig/postrm)
  endif()
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA "${control}")
endforeach()
# The maintainer scripts must be executable in the package whatever the
# checkout's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The documents go with every component that has other files; the set of
# components is known only now, after every directory added its rules.
get_cmake_property(_pkg_all_components COMPONENTS)
foreach(entry IN LISTS _pkg_components)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 component)
  if(component IN_LIST _pkg_all_components)
    list(GET _pkg_doc_rules_${component} 0 copyright)
    list(GET _pkg_doc_rules_${component} 1 changelog)
    list(GET _pkg_doc_rules_${component} 2 docdir)
    install(FILES ${copyright} ${changelog} DESTINATION ${docdir} COMPONENT ${component})
  endif()
endforeach()
set(CPACK_COMPONENTS_ALL ${_pkg_all_components})
# The packages built with the blocklist's library need this build's copy of
# it, as they need libpwd-policy1.
if(blocklist IN_LIST _pkg_all_components)
  foreach(_pkg_depends_var DEV TOOL PAM PPOLICY)
    string(APPEND CPACK_DEBIAN_${_pkg_depends_var}_PACKAGE_DEPENDS
           ", libpwd-policy-blocklist1 (= ${_pkg_version})")
  endforeach()
endif()

# A tree for another prefix would put the files under /usr/local (or
# wherever) and give them RUNPATHs: cpack stops with a message instead.
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackagingCheck.cmake.in
               ${PROJECT_BINARY_DIR}/PackagingCheck.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackagingCheck.cmake)

include(CPack)
