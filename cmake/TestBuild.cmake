# How the test executables are compiled. A test file is small, but each one parses GoogleTest and
# nlohmann-json again, which costs several times the file's own code; compiled a few files
# together (a unity build) they parse them once per batch. Batches of sixteen: the test script
# builds three trees at once, which keeps the cores busy without smaller batches. Files that define
# the same helper names in their anonymous namespaces would clash in one batch: such a file sets
# SKIP_UNITY_BUILD_INCLUSION.
#
# In an optimised build the tests' own code is compiled with -O1: what ships, the libraries the
# tests link, keeps the build type's optimisation, and -O3 on GoogleTest's expansions costs a
# third more compile time for nothing the tests check.
function(tavrelle_test_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
endfunction()
