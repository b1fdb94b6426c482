# SPDX-License-Identifier: Apache-2.0
# cmake --install: the library with its SONAME links, the header, pwd_policy.pc,
# the CMake package (find_package(pwd_policy) -> pwd_policy::pwd_policy) and,
# when they are part of the build, the pwd-policy tool and its manual page.
# Included from the top CMakeLists.txt after the tools, so that the tool's
# target is known here.
#
# Every rule names its component; each component is one Debian package
# (cmake/Packaging.cmake):
#   runtime    libpwd-policy1            the shared library
#   blocklist  libpwd-policy-blocklist1  the blocklist's shared library
#   dev        libpwd-policy-dev         headers, .so links, static libraries,
#                                        pwd_policy.pc, CMake packages
#   tool       pwd-policy                the tool, its manual page, its
#                                        systemd unit and configuration
#   pam        libpam-pwd-policy         the PAM module, its manual page and
#                                        its pam-auth-update profile
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(RuntimePath)
include(InstallFiles)

set(PWD_POLICY_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/pwd_policy
    CACHE STRING "Where the CMake package goes, relative to the prefix")
set(PWD_POLICY_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where pwd_policy.pc goes, relative to the prefix")

# The library needs no RUNPATH, built or installed: libcrypto comes from the
# loader's own search (or, for an emulated cross build, its library path).
# Without this a libcrypto outside the system directories would give it a
# build RUNPATH padded with an empty entry, the current directory.
set_target_properties(pwd_policy PROPERTIES SKIP_BUILD_RPATH ON)
install(TARGETS pwd_policy EXPORT pwd_policy-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/pwd_policy.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT pwd_policy-targets NAMESPACE pwd_policy::
  DESTINATION ${PWD_POLICY_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pwd_policyConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pwd_policyConfig.cmake
  INSTALL_DESTINATION ${PWD_POLICY_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pwd_policyConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pwd_policyConfig.cmake
              ${PROJECT_BINARY_DIR}/pwd_policyConfigVersion.cmake
  DESTINATION ${PWD_POLICY_INSTALL_CMAKEDIR} COMPONENT dev)

# pwd_policy.pc names the prefix given at install time (cmake --install
# --prefix, CPack's /usr), not the one of the configure step, so it is written
# at install time (cmake/InstallPkgConfig.cmake).
# pwd_policy_install_pkgconfig(NAME): NAME.pc from cmake/NAME.pc.in, written
# at install time for the prefix of that installation.
function(pwd_policy_install_pkgconfig name)
  install(CODE "
    set(PWD_POLICY_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in\")
    set(PWD_POLICY_PC_NAME ${name})
    set(PWD_POLICY_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(PWD_POLICY_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PWD_POLICY_PC_DIR \"${PWD_POLICY_INSTALL_PKGCONFIGDIR}\")
    set(PWD_POLICY_PC_VERSION \"${PROJECT_VERSION}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallPkgConfig.cmake\")
  " COMPONENT dev)
endfunction()
pwd_policy_install_pkgconfig(pwd_policy)

# The tool and its manual page come with the tools directory when it is built.
set(PWD_POLICY_INSTALLS_TOOL OFF)
set(PWD_POLICY_INSTALLS_MANUAL OFF)
if(TARGET pwd-policy)
  install(TARGETS pwd-policy RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  pwd_policy_install_runtime_path(pwd-policy DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool
                                  LIBRARIES pwd_policy)
  set(PWD_POLICY_INSTALLS_TOOL ON)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tools/pwd-policy/pwd-policy.1)
    pwd_policy_install_manual(${PROJECT_SOURCE_DIR}/tools/pwd-policy/pwd-policy.1 tool)
    set(PWD_POLICY_INSTALLS_MANUAL ON)
  endif()
  # The persistent policy (a conffile of the package) and the oneshot unit
  # that applies it at boot. PWD_POLICY_POLICY_FILE comes from the tool's
  # directory, which compiles the same path in as the default FILE.
  pwd_policy_install_conffile(${PROJECT_SOURCE_DIR}/tools/pwd-policy/policy.conf pwd-policy tool)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(PWD_POLICY_SYSTEMD_UNIT_DEFAULT "/lib/systemd/system")
  else()
    set(PWD_POLICY_SYSTEMD_UNIT_DEFAULT "lib/systemd/system")
  endif()
  set(PWD_POLICY_SYSTEMD_UNIT_DIR "${PWD_POLICY_SYSTEMD_UNIT_DEFAULT}" CACHE STRING
      "Where pwd-policy-settings.service is installed (relative: under the prefix)")
  get_directory_property(PWD_POLICY_POLICY_FILE DIRECTORY ${PROJECT_SOURCE_DIR}/tools/pwd-policy
                         DEFINITION PWD_POLICY_POLICY_FILE)
  configure_file(${PROJECT_SOURCE_DIR}/tools/pwd-policy/pwd-policy-settings.service.in
                 ${PROJECT_BINARY_DIR}/systemd/pwd-policy-settings.service @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/systemd/pwd-policy-settings.service
          DESTINATION ${PWD_POLICY_SYSTEMD_UNIT_DIR} COMPONENT tool)
  # The settings root for root, made by systemd-tmpfiles at boot (before the
  # unit runs) and by the package's postinst.
  set(PWD_POLICY_TMPFILES_DIR "lib/tmpfiles.d" CACHE STRING
      "Where the tmpfiles.d file pwd-policy.conf is installed (relative: under the prefix)")
  install(FILES ${PROJECT_SOURCE_DIR}/tools/pwd-policy/pwd-policy.tmpfiles
          DESTINATION ${PWD_POLICY_TMPFILES_DIR} RENAME pwd-policy.conf COMPONENT tool)
endif()

# The blocklist library: the shared library in an install component of its
# own ("blocklist", its runtime package); its .so link, header,
# pwd_policy_blocklist.pc and its part of the CMake package
# (pwd_policy::blocklist, which pwd_policyConfig.cmake loads when it is
# installed) with the other development files.
set_target_properties(pwd_policy_blocklist PROPERTIES SKIP_BUILD_RPATH ON)
install(TARGETS pwd_policy_blocklist EXPORT pwd_policy-blocklist-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT blocklist NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/pwd_policy_blocklist.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT pwd_policy-blocklist-targets NAMESPACE pwd_policy::
  DESTINATION ${PWD_POLICY_INSTALL_CMAKEDIR} COMPONENT dev)
pwd_policy_install_pkgconfig(pwd_policy_blocklist)
