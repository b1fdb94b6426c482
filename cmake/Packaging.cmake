# cpack -G DEB: one Debian package with the library, the pwd-policy tool (when
# built) and the development files (header, pwd_policy.pc, CMake package).
# The OpenSSL runtime dependency comes from dpkg-shlibdeps when it is present,
# else it is named explicitly.
set(CPACK_PACKAGE_NAME pwd-policy)
set(CPACK_PACKAGE_VENDOR "pwd_policy developers")
set(CPACK_PACKAGE_CONTACT "pwd_policy developers <pwd-policy@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "password policy checks and stored login password encodings")
set(CPACK_PACKAGE_DESCRIPTION
    "A shared library with a plain C interface that enforces a password policy on
local accounts (minimum size, character classes, user name, reuse, life cycle)
and encodes the login passwords that a device stores; with its header,
pkg-config file, CMake package and the pwd-policy tool.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Install for /usr with DESTDIR pointing at the staging directory, so that
# pwd_policy.pc names /usr and not the staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

find_program(PWD_POLICY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PWD_POLICY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-shlibdeps: what the library needs at run time on Debian 12.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libssl3 (>= 3.0.0), libstdc++6 (>= 12)")
endif()

include(CPack)
