# Project-wide compile options: warnings, and the sanitizer build.
add_compile_options(-Wall -Wextra)
if(KORVO_WERROR)
  add_compile_options(-Werror)
endif()
if(KORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
