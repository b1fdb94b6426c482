# A target for which no OpenSSL is packaged here (the device's mips64) builds
# against a stand-in for OpenSSL 3 of the same version and word size:
#
# - headers: the architecture-independent /usr/include/openssl plus the two
#   configuration headers of PWD_POLICY_OPENSSL_CONFIG_DIR (e.g. s390x's,
#   64-bit big-endian like the device); the configure step checks that their
#   word size matches the target's.
# - libcrypto.so.3: a link-only library generated from the dynamic symbol
#   table of PWD_POLICY_OPENSSL_REFERENCE_LIB, with the same symbol versions.
#   Every reference then resolves to a function that libcrypto exports, and
#   the library links with --no-undefined and records libcrypto.so.3 and the
#   OPENSSL_3.0.0 versions as on the device. The stand-in only links: it is
#   never installed, packaged or run.
set(PWD_POLICY_OPENSSL_CONFIG_DIR "" CACHE PATH
    "Directory holding openssl/configuration.h and openssl/opensslconf.h for the target's word size")
set(PWD_POLICY_OPENSSL_REFERENCE_LIB "" CACHE FILEPATH
    "A libcrypto.so.3 of the same OpenSSL version whose exports stand in for the target's")

foreach(file openssl/configuration.h openssl/opensslconf.h)
  if(NOT EXISTS ${PWD_POLICY_OPENSSL_CONFIG_DIR}/${file})
    message(FATAL_ERROR "PWD_POLICY_OPENSSL_CONFIG_DIR: no ${file} in '${PWD_POLICY_OPENSSL_CONFIG_DIR}'")
  endif()
endforeach()
if(NOT EXISTS "${PWD_POLICY_OPENSSL_REFERENCE_LIB}")
  message(FATAL_ERROR "PWD_POLICY_OPENSSL_REFERENCE_LIB: no such file '${PWD_POLICY_OPENSSL_REFERENCE_LIB}'")
endif()

set(_stub_dir ${CMAKE_BINARY_DIR}/openssl-link-stub)
file(COPY ${PWD_POLICY_OPENSSL_CONFIG_DIR}/openssl/configuration.h
          ${PWD_POLICY_OPENSSL_CONFIG_DIR}/openssl/opensslconf.h
     DESTINATION ${_stub_dir}/include/openssl)

# The configuration must describe the target: OpenSSL's BN_ULONG follows it.
include(CheckCSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${_stub_dir}/include)
set(CMAKE_REQUIRED_QUIET ON)
check_c_source_compiles([=[
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#if OPENSSL_VERSION_MAJOR < 3
#error OpenSSL 3 is needed
#endif
#if defined(SIXTY_FOUR_BIT_LONG) != (__SIZEOF_LONG__ == 8)
#error the configuration's word size is not the target's
#endif
int main(void) { return 0; }
]=] PWD_POLICY_OPENSSL_CONFIG_FITS)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_QUIET)
if(NOT PWD_POLICY_OPENSSL_CONFIG_FITS)
  unset(PWD_POLICY_OPENSSL_CONFIG_FITS CACHE)
  message(FATAL_ERROR "the OpenSSL headers with ${PWD_POLICY_OPENSSL_CONFIG_DIR} do not fit the target "
                      "(OpenSSL 3 with the target's word size); see CMakeFiles/CMakeError.log")
endif()

# One function per exported name, each in its version node.
execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${PWD_POLICY_OPENSSL_REFERENCE_LIB}
                OUTPUT_VARIABLE _exports RESULT_VARIABLE _nm_status ERROR_VARIABLE _nm_error)
if(NOT _nm_status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_NM} cannot read ${PWD_POLICY_OPENSSL_REFERENCE_LIB}: ${_nm_error}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z0-9_]+@@?[A-Za-z0-9_.]+" _functions "${_exports}")
if(NOT _functions)
  message(FATAL_ERROR "no exported functions in ${PWD_POLICY_OPENSSL_REFERENCE_LIB}")
endif()
set(_source "/* Generated from ${PWD_POLICY_OPENSSL_REFERENCE_LIB}: link-only, never run. */\n")
set(_nodes "")
foreach(line IN LISTS _functions)
  string(REGEX REPLACE "^[0-9a-f]+ T ([A-Za-z0-9_]+)@@?([A-Za-z0-9_.]+)$" "\\1;\\2" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 node)
  string(APPEND _source "void ${name}(void) {}\n")
  list(APPEND _nodes ${node})
  string(MAKE_C_IDENTIFIER "${node}" node_id)
  list(APPEND _names_${node_id} ${name})
endforeach()
list(REMOVE_DUPLICATES _nodes)
list(SORT _nodes)
set(_map "")
set(_local " local:\n  *;\n")
foreach(node IN LISTS _nodes)
  string(MAKE_C_IDENTIFIER "${node}" node_id)
  list(JOIN _names_${node_id} ";\n  " names)
  string(APPEND _map "${node} {\n global:\n  ${names};\n${_local}};\n")
  set(_local "")
endforeach()
file(CONFIGURE OUTPUT ${_stub_dir}/libcrypto_stub.c CONTENT "${_source}" @ONLY)
file(CONFIGURE OUTPUT ${_stub_dir}/libcrypto_stub.map CONTENT "${_map}" @ONLY)

# Built now, with the target's compiler, so that OpenSSL::Crypto is an
# imported library like the one find_package(OpenSSL) gives.
file(MAKE_DIRECTORY ${_stub_dir}/lib)
execute_process(
  COMMAND ${CMAKE_C_COMPILER} -shared -fPIC -w -fno-builtin -o ${_stub_dir}/lib/libcrypto.so.3
          -Wl,-soname,libcrypto.so.3 -Wl,--version-script=${_stub_dir}/libcrypto_stub.map
          ${_stub_dir}/libcrypto_stub.c
  RESULT_VARIABLE _stub_status ERROR_VARIABLE _stub_error)
if(NOT _stub_status EQUAL 0)
  message(FATAL_ERROR "cannot build the OpenSSL link stand-in: ${_stub_error}")
endif()
add_library(OpenSSL::Crypto SHARED IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION ${_stub_dir}/lib/libcrypto.so.3
  IMPORTED_SONAME libcrypto.so.3
  INTERFACE_INCLUDE_DIRECTORIES ${_stub_dir}/include)
set(OPENSSL_FOUND TRUE)
list(LENGTH _functions _count)
message(STATUS "OpenSSL: link-only stand-in with ${_count} functions of ${PWD_POLICY_OPENSSL_REFERENCE_LIB}")
