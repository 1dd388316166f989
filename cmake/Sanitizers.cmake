# One switch turns on AddressSanitizer and UndefinedBehaviorSanitizer for everything we build,
# so a sanitizer run exercises exactly the code of the ordinary build.
if(TAVRELLE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
