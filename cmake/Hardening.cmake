# Our executables are hardened the way Debian builds its own packages (dpkg-buildflags with
# hardening=+all): position-independent, with a stack protector, fortified libc calls, and a
# relocation table that is resolved at start and then made read-only. The sanitizer builds go
# without: ASan brings its own checks, and fortified calls would hide accesses from it.
option(TAVRELLE_HARDEN "Build position-independent, with stack protector, _FORTIFY_SOURCE and full RELRO" ON)
if(TAVRELLE_HARDEN AND NOT TAVRELLE_SANITIZE)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # glibc fortifies only optimised code and warns in an unoptimised build; a packager who
  # passes their own -D_FORTIFY_SOURCE keeps it, without a redefinition warning from us.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE" AND NOT CMAKE_C_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
