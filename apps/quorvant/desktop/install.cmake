# What `cmake --install` lays out under the prefix: the program, its desktop entry and AppStream
# metadata, the icon at the theme's sizes, the manual page and the licence (quorvant-cli and its
# manual page come from apps/quorvant-cli, the text recognizer's network runner, lib/quorvant/
# quorvant_ocr_onnx.so, from crates/ocr). The same files make
# the Debian package (scripts/package). Nothing is written outside the prefix.
include(GNUInstallDirs)

# One name for the desktop entry, the icon, the metadata and the window's class, so that the
# desktop ties windows to the entry that launched them.
set(QV_APP_ID com.wintermoorsinc.kestrelon.pdf)
target_compile_definitions(quorvant_app PRIVATE QV_DESKTOP_ID="${QV_APP_ID}")
set(QV_DESKTOP_OUT ${CMAKE_CURRENT_BINARY_DIR}/desktop)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/desktop/quorvant.desktop.in
               ${QV_DESKTOP_OUT}/${QV_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/desktop/quorvant.metainfo.xml.in
               ${QV_DESKTOP_OUT}/${QV_APP_ID}.metainfo.xml @ONLY)

# The icon theme's sizes, scaled at build time from the picture the window uses.
pkg_check_modules(QV_APP_STB REQUIRED IMPORTED_TARGET stb)
add_executable(qv-icon-sizes ${CMAKE_CURRENT_SOURCE_DIR}/desktop/icon_sizes.cpp)
target_link_libraries(qv-icon-sizes PRIVATE PkgConfig::QV_APP_STB)
set(QV_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(QV_ICON_PNGS "")
foreach(size IN LISTS QV_ICON_SIZES)
  list(APPEND QV_ICON_PNGS ${QV_DESKTOP_OUT}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${QV_ICON_PNGS}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DESKTOP_OUT}/icons
                   COMMAND qv-icon-sizes ${QV_ICON} ${QV_DESKTOP_OUT}/icons ${QV_ICON_SIZES}
                   DEPENDS qv-icon-sizes ${QV_ICON}
                   COMMENT "Scaling the program's icon")
set(QV_DESKTOP_FILES ${QV_ICON_PNGS})

# The manual page is the program's own --help and --version, so the two never disagree. The help
# text has typographic characters, which help2man keeps only in a UTF-8 locale.
find_program(QV_HELP2MAN help2man)
if(QV_HELP2MAN)
  add_custom_command(OUTPUT ${QV_DESKTOP_OUT}/quorvant.1
                     COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 LC_ALL=C.UTF-8
                             ${QV_HELP2MAN} --no-info --section=1 --locale=C.UTF-8
                             "--name=open-source PDF workbench"
                             --output=${QV_DESKTOP_OUT}/quorvant.1 $<TARGET_FILE:quorvant>
                     DEPENDS quorvant
                     COMMENT "Writing the manual page from quorvant --help")
  list(APPEND QV_DESKTOP_FILES ${QV_DESKTOP_OUT}/quorvant.1)
else()
  message(WARNING "help2man was not found (scripts/setup installs it): no manual page is installed")
endif()
add_custom_target(quorvant_desktop_files ALL DEPENDS ${QV_DESKTOP_FILES})

install(TARGETS quorvant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QV_DESKTOP_OUT}/${QV_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QV_DESKTOP_OUT}/${QV_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS QV_ICON_SIZES)
  install(FILES ${QV_DESKTOP_OUT}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QV_APP_ID}.png)
endforeach()
if(QV_HELP2MAN)
  install(FILES ${QV_DESKTOP_OUT}/quorvant.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(QV_BUILD_TESTS)
  add_test(NAME app.install
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/check_install.sh ${CMAKE_BINARY_DIR}
                   ${QV_APP_ID})
  set_tests_properties(app.install PROPERTIES TIMEOUT 300)
endif()
