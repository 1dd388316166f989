# What `cmake --install` puts under the prefix (GNUInstallDirs, so any prefix and DESTDIR): the
# two programs a user runs, and what the desktop needs to show the app in its menu, dock and
# software centre. The development cloud, the page embedder, benchmarks and tests stay behind.
set(data_dir ${PROJECT_BINARY_DIR}/data)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})

install(TARGETS tavrelle-invoke RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TAVRELLE_SHELL)
  install(TARGETS tavrelle-desktop-assistant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The desktop entry and the AppStream metadata are named by the application id, which is also
  # the window's application id: that is how the dock matches the window to its entry and icon.
  # Their templates hold the English texts; msgfmt adds each language's translations from the
  # catalogues in po/ (LINGUAS), which po/update-pot collects the templates' texts into.
  # msgfmt picks the AppStream rules by the template's name, so the configured templates keep
  # the final names, in a folder of their own.
  set(templates_dir ${data_dir}/templates)
  configure_file(data/app.desktop.in ${templates_dir}/${TAVRELLE_APP_ID}.desktop @ONLY)
  configure_file(data/app.metainfo.xml.in ${templates_dir}/${TAVRELLE_APP_ID}.metainfo.xml @ONLY)
  file(STRINGS po/LINGUAS languages REGEX "^[^#]")
  list(TRANSFORM languages PREPEND ${PROJECT_SOURCE_DIR}/po/ OUTPUT_VARIABLE catalogues)
  list(TRANSFORM catalogues APPEND .po)
  foreach(kind IN ITEMS "desktop=desktop" "xml=metainfo.xml")
    string(REPLACE "=" ";" kind "${kind}")
    list(GET kind 0 mode)
    list(GET kind 1 suffix)
    add_custom_command(
      OUTPUT ${data_dir}/${TAVRELLE_APP_ID}.${suffix}
      COMMAND ${MSGFMT} --${mode} --template=${templates_dir}/${TAVRELLE_APP_ID}.${suffix}
              -d ${PROJECT_SOURCE_DIR}/po --output-file=${data_dir}/${TAVRELLE_APP_ID}.${suffix}
      DEPENDS ${templates_dir}/${TAVRELLE_APP_ID}.${suffix} ${PROJECT_SOURCE_DIR}/po/LINGUAS
              ${catalogues}
      COMMENT "Translating ${TAVRELLE_APP_ID}.${suffix}"
      VERBATIM)
  endforeach()
  add_custom_target(tavrelle_desktop_data ALL DEPENDS ${data_dir}/${TAVRELLE_APP_ID}.desktop
                                                      ${data_dir}/${TAVRELLE_APP_ID}.metainfo.xml)
  install(FILES ${data_dir}/${TAVRELLE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${data_dir}/${TAVRELLE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Every size we draw, in the hicolor theme, and the drawing itself as the scalable icon. The
  # 256-pixel file is the 128 x 128 icon at scale 2, which the icon theme keeps in a directory
  # of its own named with "@2".
  install(FILES icons/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${TAVRELLE_APP_ID}.svg)
  foreach(icon IN ITEMS "32x32.png=32x32" "48x48.png=48x48" "64x64.png=64x64"
                        "128x128.png=128x128" "128x128@2x.png=128x128@2" "icon.png=512x512")
    string(REPLACE "=" ";" icon "${icon}")
    list(GET icon 0 file)
    list(GET icon 1 size)
    install(FILES icons/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
            RENAME ${TAVRELLE_APP_ID}.png)
  endforeach()
endif()

# Manual pages, and the licence terms that go with the executables, compressed as Debian
# ships them (gzip -9 -n: no name or time stamp, so the package is reproducible).
find_program(GZIP gzip REQUIRED)
set(compressed_docs)
foreach(page IN ITEMS tavrelle-desktop-assistant.1 tavrelle-invoke.1)
  if(page STREQUAL "tavrelle-desktop-assistant.1" AND NOT TAVRELLE_SHELL)
    continue()
  endif()
  configure_file(data/${page}.in ${data_dir}/${page} @ONLY)
  list(APPEND compressed_docs ${data_dir}/${page})
endforeach()
configure_file(data/changelog.in ${data_dir}/changelog @ONLY)
list(APPEND compressed_docs ${data_dir}/changelog)
set(compressed_outputs)
foreach(doc IN LISTS compressed_docs)
  add_custom_command(
    OUTPUT ${doc}.gz
    COMMAND ${GZIP} -9 -n -k -f ${doc}
    DEPENDS ${doc}
    VERBATIM)
  list(APPEND compressed_outputs ${doc}.gz)
endforeach()
add_custom_target(tavrelle_install_docs ALL DEPENDS ${compressed_outputs})
foreach(doc IN LISTS compressed_outputs)
  if(doc MATCHES "\\.1\\.gz$")
    install(FILES ${doc} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${doc} DESTINATION ${doc_dir})
  endif()
endforeach()
configure_file(data/copyright.in ${data_dir}/copyright @ONLY)
install(FILES ${data_dir}/copyright DESTINATION ${doc_dir})
