# SPDX-License-Identifier: Apache-2.0
# The Debian symbols file of each shared library's package, made from the
# library's version script, so that dpkg-shlibdeps gives a package built
# against it the version that brought the symbols it uses:
#
#   libpwd_policy.so.1 libpwd-policy1 #MINVER#
#   * Build-Depends-Package: libpwd-policy-dev
#    PWD_POLICY_1@PWD_POLICY_1 1.0.0
#    login_chk_get_aes_len@PWD_POLICY_1 1.0.0
#
# _pkg_symbols (cmake/Packaging.cmake) lists package|library|version script;
# PWD_POLICY_SYMBOL_NODES the version of each node (NODE|VERSION): a node
# that is not there stops the configure step, so a new node cannot ship
# without the version it came with. The files go to
# ${PROJECT_BINARY_DIR}/packaging/<package>/symbols; the packages step checks
# them against the built library with dpkg-gensymbols.
include_guard(GLOBAL)

foreach(_sym_entry IN LISTS _pkg_symbols)
  string(REPLACE "|" ";" _sym_entry "${_sym_entry}")
  list(GET _sym_entry 0 _sym_package)
  list(GET _sym_entry 1 _sym_library)
  list(GET _sym_entry 2 _sym_script)
  set(_sym_script ${PROJECT_SOURCE_DIR}/${_sym_script})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sym_script})
  file(READ ${_sym_script} _sym_text)
  # Comments out, and no ';' left to split CMake lists.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" _sym_text "${_sym_text}")
  string(REPLACE ";" " " _sym_text "${_sym_text}")
  string(REGEX MATCHALL "[A-Za-z0-9_.]+[ \t\r\n]*{[^}]*}" _sym_nodes "${_sym_text}")
  if(NOT _sym_nodes)
    message(FATAL_ERROR "${_sym_script}: no version node")
  endif()
  set(_sym_lines "")
  foreach(_sym_node_text IN LISTS _sym_nodes)
    string(REGEX MATCH "^[A-Za-z0-9_.]+" _sym_node "${_sym_node_text}")
    set(_sym_version "")
    foreach(_sym_known IN LISTS PWD_POLICY_SYMBOL_NODES)
      if(_sym_known MATCHES "^${_sym_node}\\|(.+)$")
        set(_sym_version "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(NOT _sym_version)
      message(FATAL_ERROR "${_sym_script}: the version node ${_sym_node} has no first version in "
                          "PWD_POLICY_SYMBOL_NODES (cmake/Packaging.cmake): add ${_sym_node}|<version>")
    endif()
    string(REGEX REPLACE "^[^{]*{" "" _sym_body "${_sym_node_text}")
    string(REGEX REPLACE "local:.*$" "" _sym_body "${_sym_body}")
    string(REPLACE "global:" "" _sym_body "${_sym_body}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" _sym_names "${_sym_body}")
    # The node's own name is a symbol of the library too.
    list(APPEND _sym_lines " ${_sym_node}@${_sym_node} ${_sym_version}")
    foreach(_sym_name IN LISTS _sym_names)
      list(APPEND _sym_lines " ${_sym_name}@${_sym_node} ${_sym_version}")
    endforeach()
  endforeach()
  list(SORT _sym_lines)
  list(JOIN _sym_lines "\n" _sym_lines)
  # The shlibs file, for tools that do not read symbols files.
  string(REGEX REPLACE "\\.so\\.([0-9]+)$" " \\1" _sym_shlibs "${_sym_library}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/${_sym_package}/shlibs
       "${_sym_shlibs} ${_sym_package} (>= ${PROJECT_VERSION})\n")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/${_sym_package}/symbols
       "${_sym_library} ${_sym_package} #MINVER#\n* Build-Depends-Package: libpwd-policy-dev\n${_sym_lines}\n")
endforeach()
