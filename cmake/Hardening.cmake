# Our executables are hardened the way Debian builds its own packages (dpkg-buildflags with
# hardening=+all): position-independent, with a stack protector, stack clash protection,
# control-flow protection where the processor has it, fortified libc calls, and a relocation
# table that is resolved at start and then made read-only. The sanitizer builds go
# without: ASan brings its own checks, and fortified calls would hide accesses from it.
option(TAVRELLE_HARDEN "Build position-independent, with stack protector, stack clash and control-flow protection, _FORTIFY_SOURCE and full RELRO" ON)
if(TAVRELLE_HARDEN AND NOT TAVRELLE_SANITIZE)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # Each where the compiler knows it (-fcf-protection only for x86): probing every page of a
  # large stack frame, so a deep stack cannot jump over the guard page into other memory; and
  # marking the valid targets of indirect jumps and returns for the processor to check.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fstack-clash-protection TAVRELLE_HAS_STACK_CLASH_PROTECTION)
  if(TAVRELLE_HAS_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
  endif()
  check_cxx_compiler_flag(-fcf-protection TAVRELLE_HAS_CF_PROTECTION)
  if(TAVRELLE_HAS_CF_PROTECTION)
    add_compile_options(-fcf-protection)
    # The linker marks an executable as protected only when every object in it is, and the C
    # library's start files on Debian 12 carry no mark: state it for the executable as a whole.
    # Their code is plain calls and returns, which keep a shadow stack intact; _init and _fini
    # lack only the landing pads of indirect-branch tracking, which Linux does not enforce in
    # user space.
    include(CheckLinkerFlag)
    check_linker_flag(CXX "LINKER:-z,ibt,-z,shstk" TAVRELLE_HAS_CET_MARK)
    if(TAVRELLE_HAS_CET_MARK)
      add_link_options(LINKER:-z,ibt LINKER:-z,shstk)
    endif()
  endif()
  # glibc fortifies only optimised code and warns in an unoptimised build; a packager who
  # passes their own -D_FORTIFY_SOURCE keeps it, without a redefinition warning from us.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE" AND NOT CMAKE_C_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
