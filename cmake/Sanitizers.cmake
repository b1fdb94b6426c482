# One switch for the whole tree: every target is built and linked with ASan and
# UBSan, and any UBSan finding stops the program so that a test fails on it.
if(PWD_POLICY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
