find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)

add_executable(tavrelle_app_tests
  app/bridge/bridge_frame_test.cpp
  app/bridge/bridge_message_test.cpp
  app/bridge/posted_message_test.cpp
  app/calls/acl_test.cpp
  app/calls/fake_handlers.cpp
  app/desktop/close_policy_test.cpp
  app/desktop/desktop_commands_test.cpp
  app/desktop/desktop_files_test.cpp
  app/hosting/csp_test.cpp
  app/hosting/deflated.cpp
  app/hosting/embedded_page_test.cpp
  app/hosting/navigation_test.cpp
  app/hosting/page_names_test.cpp
  app/hosting/page_restart_test.cpp
  app/hosting/page_server_test.cpp
  app/hosting/resources_test.cpp
  app/startup/config_test.cpp
  app/startup/session_environment_test.cpp
  app/startup/startup_test.cpp
  app/startup/translations_dir_test.cpp
  app/supervision/descendant_process_test.cpp
  app/supervision/memory_watch_test.cpp
  app/supervision/restart_cap_test.cpp
  data/icons_test.cpp
  tools/embed-page/embed_tool_test.cpp
  tools/embed-page/module_references_test.cpp
  tools/embed-page/page_rewrite_test.cpp
  tools/embed-page/stored_modules_test.cpp)
target_link_libraries(tavrelle_app_tests PRIVATE
  tavrelle_startup tavrelle_bridge tavrelle_desktop tavrelle_supervision tavrelle_page_rewrite
  tavrelle_test_support
  OpenSSL::Crypto ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(tavrelle_app_tests PRIVATE
  TAVRELLE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TAVRELLE_PAGE_DIR="${PROJECT_SOURCE_DIR}/page"
  TAVRELLE_EMBED_TOOL="$<TARGET_FILE:tavrelle-embed-page>"
  TAVRELLE_DEV_SERVER_BUILD=$<BOOL:${TAVRELLE_DEV_SERVER}>
  TAVRELLE_DESKTOP_FILE_VALIDATE="${DESKTOP_FILE_VALIDATE}")
add_dependencies(tavrelle_app_tests tavrelle-embed-page)
# The executable itself, started where no display can be opened (so no virtual display needed).
if(TAVRELLE_SHELL)
  target_sources(tavrelle_app_tests PRIVATE app/shell/executable_test.cpp)
  target_compile_definitions(tavrelle_app_tests PRIVATE
    TAVRELLE_APP_EXECUTABLE="$<TARGET_FILE:tavrelle-desktop-assistant>")
  add_dependencies(tavrelle_app_tests tavrelle-desktop-assistant)
endif()
tavrelle_strict(tavrelle_app_tests)
tavrelle_test_build(tavrelle_app_tests)
# Their fixtures and helpers share names with page_server_test.cpp's and embedded_page_test.cpp's.
set_source_files_properties(app/hosting/resources_test.cpp app/hosting/page_names_test.cpp
  tools/embed-page/page_rewrite_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

gtest_discover_tests(tavrelle_app_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS app TIMEOUT 30)
