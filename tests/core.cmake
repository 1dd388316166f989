add_executable(tavrelle_core_tests
  base/base64_test.cpp
  base/file_status_test.cpp
  base/new_file_test.cpp
  base/os_error_test.cpp
  base/read_whole_test.cpp
  base/remove_file_test.cpp
  base/utf8_test.cpp
  base/wall_clock_test.cpp
  commands/account_key_test.cpp
  commands/account_workspaces_test.cpp
  commands/idle_test.cpp
  commands/recipe_cache_test.cpp
  commands/recipe_save_safety_test.cpp
  commands/video_check_test.cpp
  commands/workspace_root_test.cpp
  app/calls/arguments_test.cpp
  app/calls/dispatch_test.cpp
  app/calls/reply_json_test.cpp
  support/child_process_test.cpp
  support/temp_dir_test.cpp
  tools/invoke/corpus_test.cpp
  tools/invoke/invoke_tool_test.cpp)
target_link_libraries(tavrelle_core_tests PRIVATE tavrelle_calls tavrelle_test_support GTest::gtest_main)
target_compile_definitions(tavrelle_core_tests PRIVATE
  TAVRELLE_INVOKE_PATH="$<TARGET_FILE:tavrelle-invoke>")
add_dependencies(tavrelle_core_tests tavrelle-invoke)
tavrelle_strict(tavrelle_core_tests)
tavrelle_test_build(tavrelle_core_tests)

# The shared test data sits beside the checkout, on developer machines and in CI alike.
get_filename_component(default_corpus
  "${PROJECT_SOURCE_DIR}/../shared/corpora/json-test-suite/test_parsing" ABSOLUTE)
if(NOT EXISTS "${default_corpus}")
  set(default_corpus "")
endif()
set(TAVRELLE_JSON_CORPUS "${default_corpus}" CACHE PATH
    "Directory of JSON documents that the corpus test sends to every command (empty: skip)")

# The corpus test starts tavrelle-invoke once per document, which under the sanitizers takes half
# a minute alone and twice that beside other tests on two cores.
set(core_test_timeout 60)
if(TAVRELLE_SANITIZE)
  set(core_test_timeout 180)
endif()
gtest_discover_tests(tavrelle_core_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES
    LABELS core
    TIMEOUT ${core_test_timeout}
    ENVIRONMENT "TAVRELLE_JSON_CORPUS=${TAVRELLE_JSON_CORPUS}")
