find_package(ZLIB REQUIRED)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)

add_executable(tavrelle_app_tests
  app/bridge/bridge_frame_test.cpp
  app/bridge/bridge_message_test.cpp
  app/bridge/page_event_test.cpp
  app/bridge/posted_message_test.cpp
  app/calls/acl_test.cpp
  app/calls/fake_handlers.cpp
  app/desktop/desktop_commands_test.cpp
  app/desktop/desktop_files_test.cpp
  app/diagnostics/diagnostics_file_test.cpp
  app/diagnostics/diagnostics_report_test.cpp
  app/diagnostics/system_facts_test.cpp
  app/health/failure_reason_test.cpp
  app/health/plain_text_test.cpp
  app/health/status_item_test.cpp
  app/health/sync_health_test.cpp
  app/health/tray_menu_test.cpp
  app/health/tray_pixmap_test.cpp
  app/hosting/csp_test.cpp
  app/hosting/deflated.cpp
  app/hosting/embedded_page_test.cpp
  app/hosting/navigation_test.cpp
  app/hosting/page_names_test.cpp
  app/hosting/page_restart_test.cpp
  app/hosting/page_server_test.cpp
  app/hosting/page_sources.cpp
  app/hosting/resources_test.cpp
  app/proxy/proxy_choice_test.cpp
  app/recovery/recovery_triggers_test.cpp
  app/secrets/secret_queue_test.cpp
  app/secrets/token_rules_test.cpp
  app/journal/journal_files_test.cpp
  app/journal/journal_test.cpp
  app/journal/redaction_test.cpp
  app/startup/config_test.cpp
  app/startup/launch_options_test.cpp
  app/startup/session_environment_test.cpp
  app/startup/startup_test.cpp
  app/startup/translations_dir_test.cpp
  app/supervision/descendant_process_test.cpp
  app/supervision/memory_watch_test.cpp
  app/supervision/restart_cap_test.cpp
  app/texts/filled_test.cpp
  data/icons_test.cpp
  tools/embed-page/embed_tool_test.cpp
  tools/embed-page/module_references_test.cpp
  tools/embed-page/page_rewrite_test.cpp
  tools/embed-page/stored_modules_test.cpp)
target_link_libraries(tavrelle_app_tests PRIVATE
  tavrelle_startup tavrelle_bridge tavrelle_desktop tavrelle_proxy tavrelle_recovery
  tavrelle_diagnostics tavrelle_journal tavrelle_health tavrelle_supervision
  tavrelle_page_rewrite tavrelle_test_support
  ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(tavrelle_app_tests PRIVATE
  TAVRELLE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TAVRELLE_PAGE_DIR="${PROJECT_SOURCE_DIR}/page"
  TAVRELLE_EMBED_TOOL="$<TARGET_FILE:tavrelle-embed-page>"
  TAVRELLE_DEV_SERVER_BUILD=$<BOOL:${TAVRELLE_DEV_SERVER}>
  TAVRELLE_DESKTOP_FILE_VALIDATE="${DESKTOP_FILE_VALIDATE}")
add_dependencies(tavrelle_app_tests tavrelle-embed-page)
# The executable itself, started where no display can be opened (so no virtual display needed).
if(TAVRELLE_SHELL)
  target_sources(tavrelle_app_tests PRIVATE app/shell/executable_test.cpp data/desktop_data_test.cpp)
  target_compile_definitions(tavrelle_app_tests PRIVATE
    TAVRELLE_APP_EXECUTABLE="$<TARGET_FILE:tavrelle-desktop-assistant>"
    TAVRELLE_DATA_DIR="${PROJECT_BINARY_DIR}/data")
  # The desktop entry and AppStream metadata, translated from po/ (cmake/Install.cmake).
  add_dependencies(tavrelle_app_tests tavrelle-desktop-assistant tavrelle_desktop_data)
endif()
tavrelle_strict(tavrelle_app_tests)
tavrelle_test_build(tavrelle_app_tests)
# Their fixtures and helpers share names with page_server_test.cpp's and embedded_page_test.cpp's.
set_source_files_properties(app/hosting/resources_test.cpp app/hosting/page_names_test.cpp
  tools/embed-page/page_rewrite_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

gtest_discover_tests(tavrelle_app_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS app TIMEOUT 30)
