# Strict warnings for the targets we write; system and third-party headers stay quiet.
# They are errors only where we control the compiler (scripts/test and CI turn the option on):
# a user's or packager's build must not fail because a newer compiler warns about something new.
option(TAVRELLE_WARNINGS_AS_ERRORS "Treat warnings in our own targets as errors" OFF)

function(tavrelle_strict target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic
    -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough -Wformat=2 -Wundef)
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ${TAVRELLE_WARNINGS_AS_ERRORS})
endfunction()
