# SPDX-License-Identifier: Apache-2.0
# Key material of the stored password forms: the priv key, the AES key and IV
# tables and the secret suffix. Without PWD_POLICY_KEY_FILE the built-in
# defaults (src/login/default_key_material.inc) are used; texts stored under
# them keep decoding and verifying. With it, the file's values are checked
# and turned into <binary dir>/generated/login/key_material.inc, which the
# library includes in place of the defaults.
#
# The key file holds one name=value line per field, no spaces around '=';
# empty lines and lines starting with '#' are skipped:
#   priv_key=<62 printable characters, 0x21..0x7E>
#   aes_key_table=<1088 printable characters, 0x21..0x7E>
#   aes_iv_table=<1088 printable characters, 0x21..0x7E>
#   secret_suffix=<64 letters and digits>
#
# Also runs as a script, to check a file without configuring the project:
#   cmake -DKEY_FILE=<file> -DOUTPUT=<inc file> -P cmake/KeyMaterial.cmake

# The fields and their character classes, set in the calling function's
# scope (variables do not reach other directories; functions do).
macro(_pwd_policy_key_fields_define)
  # name, macro, length, character class
  set(_pwd_policy_key_fields
    "priv_key:PWD_POLICY_PRIV_KEY:62:printable"
    "aes_key_table:PWD_POLICY_AES_KEY_TABLE:1088:printable"
    "aes_iv_table:PWD_POLICY_AES_IV_TABLE:1088:printable"
    "secret_suffix:PWD_POLICY_SECRET_SUFFIX:64:alnum")
  # Character classes on lower-case hex pairs: each alternative is one byte.
  set(_pwd_policy_class_printable "^(2[1-9a-f]|[3-6][0-9a-f]|7[0-9a-e])*$")
  set(_pwd_policy_class_alnum "^(3[0-9]|4[1-9a-f]|5[0-9a]|6[1-9a-f]|7[0-9a])*$")
  set(_pwd_policy_class_printable_text "printable characters 0x21..0x7E (no space)")
  set(_pwd_policy_class_alnum_text "letters and digits")
endmacro()

# The file is read as hex so that every byte, ';', '\\' and '"' included,
# passes through CMake unchanged.
function(_pwd_policy_read_key_file key_file)
  _pwd_policy_key_fields_define()
  if(NOT EXISTS "${key_file}" OR IS_DIRECTORY "${key_file}")
    message(FATAL_ERROR "PWD_POLICY_KEY_FILE: ${key_file} is not a readable file")
  endif()
  file(READ "${key_file}" hex HEX)
  string(TOLOWER "${hex}" hex)
  string(REGEX REPLACE "(..)" " \\1" spaced "${hex}")
  # Lines end at LF; a CR before it is dropped.
  string(REPLACE " 0d 0a" " 0a" spaced "${spaced}")
  string(REPLACE " 0a" ";" lines "${spaced}")

  foreach(entry IN LISTS _pwd_policy_key_fields)
    string(REPLACE ":" ";" field "${entry}")
    list(GET field 0 name)
    string(HEX "${name}" name_hex)
    set(name_hex_${name} "${name_hex}")
    unset(value_${name})
  endforeach()

  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    string(REPLACE " " "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "^23")  # empty or '#'
      continue()
    endif()
    # The name ends at the first '=' (the pair 3d).
    set(offset 0)
    string(LENGTH "${line}" line_length)
    while(offset LESS line_length)
      string(SUBSTRING "${line}" ${offset} 2 pair)
      if(pair STREQUAL "3d")
        break()
      endif()
      math(EXPR offset "${offset} + 2")
    endwhile()
    if(offset EQUAL line_length)
      message(FATAL_ERROR "PWD_POLICY_KEY_FILE ${key_file}, line ${number}: expected name=value")
    endif()
    string(SUBSTRING "${line}" 0 ${offset} name_part)
    math(EXPR value_start "${offset} + 2")
    string(SUBSTRING "${line}" ${value_start} -1 value_part)

    set(known "")
    foreach(entry IN LISTS _pwd_policy_key_fields)
    string(REPLACE ":" ";" field "${entry}")
      list(GET field 0 name)
      if(name_part STREQUAL name_hex_${name})
        set(known "${name}")
      endif()
    endforeach()
    if(known STREQUAL "")
      message(FATAL_ERROR "PWD_POLICY_KEY_FILE ${key_file}, line ${number}: unknown name "
                          "(expected priv_key, aes_key_table, aes_iv_table or secret_suffix, "
                          "with no space before '=')")
    endif()
    if(DEFINED value_${known})
      message(FATAL_ERROR "PWD_POLICY_KEY_FILE ${key_file}, line ${number}: ${known} given twice")
    endif()
    set(value_${known} "${value_part}")
  endforeach()

  foreach(entry IN LISTS _pwd_policy_key_fields)
    string(REPLACE ":" ";" field "${entry}")
    list(GET field 0 name)
    list(GET field 2 length)
    list(GET field 3 class)
    if(NOT DEFINED value_${name})
      message(FATAL_ERROR "PWD_POLICY_KEY_FILE ${key_file}: ${name} is missing")
    endif()
    string(LENGTH "${value_${name}}" hex_length)
    math(EXPR found "${hex_length} / 2")
    if(NOT found EQUAL length)
      message(FATAL_ERROR "PWD_POLICY_KEY_FILE ${key_file}: ${name} must be ${length} characters, "
                          "found ${found}")
    endif()
    if(NOT value_${name} MATCHES "${_pwd_policy_class_${class}}")
      # Name the first character outside the class.
      set(position 0)
      while(position LESS length)
        math(EXPR offset "${position} * 2")
        string(SUBSTRING "${value_${name}}" ${offset} 2 pair)
        if(NOT pair MATCHES "${_pwd_policy_class_${class}}")
          break()
        endif()
        math(EXPR position "${position} + 1")
      endwhile()
      math(EXPR shown "${position} + 1")
      message(FATAL_ERROR "PWD_POLICY_KEY_FILE ${key_file}: ${name} must hold only "
                          "${_pwd_policy_class_${class}_text}; character ${shown} is 0x${pair}")
    endif()
    set(value_${name} "${value_${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Writes the .inc for key_file (or the forwarder to the defaults when empty)
# to output, touching it only when its content changes.
function(pwd_policy_key_material key_file output)
  _pwd_policy_key_fields_define()
  if(key_file STREQUAL "")
    set(content "// No key file: the built-in defaults.\n#include \"login/default_key_material.inc\"\n")
  else()
    _pwd_policy_read_key_file("${key_file}")
    set(content "// Key material from the key file given to configure. Generated: do not edit.\n")
    foreach(entry IN LISTS _pwd_policy_key_fields)
    string(REPLACE ":" ";" field "${entry}")
      list(GET field 0 name)
      list(GET field 1 macro)
      string(APPEND content "\n#define ${macro}")
      # Every character as a hex escape: no character needs quoting, and an
      # escape always ends at the next backslash or quote.
      string(LENGTH "${value_${name}}" hex_length)
      set(offset 0)
      while(offset LESS hex_length)
        string(SUBSTRING "${value_${name}}" ${offset} 32 chunk)
        string(REGEX REPLACE "(..)" "\\\\x\\1" chunk "${chunk}")
        string(APPEND content " \\\n    \"${chunk}\"")
        math(EXPR offset "${offset} + 32")
      endwhile()
      string(APPEND content "\n")
    endforeach()
  endif()
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED KEY_FILE OR NOT DEFINED OUTPUT)
    message(FATAL_ERROR "usage: cmake -DKEY_FILE=<file> -DOUTPUT=<inc file> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  pwd_policy_key_material("${KEY_FILE}" "${OUTPUT}")
endif()
