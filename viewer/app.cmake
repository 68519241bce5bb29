# Quarvex3: the viewer program. Its windows live in forms/ui, controls/ui,
# tables/ui and charts/ui, the small platform layers in platform/; the
# window-free logic of the forms beside them. Everything but main.cpp goes
# into quarvex_app, which the tests drive offscreen.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Charts WebEngineWidgets PrintSupport Pdf PdfWidgets)

set(QVX_APP_SOURCES
  controls/ui/colormgmt.cpp
  controls/ui/qt_color.cpp
  controls/ui/my_string_grid.cpp
  controls/ui/draw_panel.cpp
  controls/ui/my_page_control.cpp
  controls/ui/date_time_picker.cpp
  controls/ui/ini_param_controls.cpp
  controls/ui/paint_splitter.cpp
  platform/message_boxes.cpp
  platform/modal_runner.cpp
  platform/file_associations.cpp
  platform/explorer_drop.cpp
  platform/plain_text.cpp
  platform/termination_signals.cpp
  platform/dialog_locale.cpp
  forms/startup.cpp
  forms/history_list.cpp
  forms/main_window_logic.cpp
  forms/open_preview.cpp
  forms/ui/app_icons.cpp
  forms/ui/about_box.cpp
  forms/ui/dump_conversion.cpp
  forms/ui/settings_dialog.cpp
  forms/ui/open_log_dialog.cpp
  forms/ui/history_files.cpp
  forms/ui/main_window.cpp)
# The windows of the tables, charts and reports: every source of their ui/.
file(GLOB qvx_app_area_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/tables/ui/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/charts/ui/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/report/ui/*.cpp)
list(APPEND QVX_APP_SOURCES ${qvx_app_area_sources})

file(GLOB QVX_APP_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/controls/ui/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/charts/ui/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/tables/ui/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/report/ui/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/forms/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/forms/ui/*.h)

add_library(quarvex_app STATIC ${QVX_APP_SOURCES} ${QVX_APP_HEADERS})
set_target_properties(quarvex_app PROPERTIES AUTOMOC ON)
# The program's version (the project's and the package's): qvx_version.h.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/forms/version.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/qvx_version.h @ONLY)
target_include_directories(quarvex_app PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_include_directories(quarvex_app PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/controls/ui
  ${CMAKE_CURRENT_SOURCE_DIR}/platform
  ${CMAKE_CURRENT_SOURCE_DIR}/charts/ui
  ${CMAKE_CURRENT_SOURCE_DIR}/tables/ui
  ${CMAKE_CURRENT_SOURCE_DIR}/report/ui
  ${CMAKE_CURRENT_SOURCE_DIR}/forms
  ${CMAKE_CURRENT_SOURCE_DIR}/forms/ui)
target_link_libraries(quarvex_app PUBLIC quarvex_core Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Charts
  Qt6::WebEngineWidgets Qt6::PrintSupport Qt6::Pdf Qt6::PdfWidgets)

add_executable(Quarvex3 main.cpp)
target_link_libraries(Quarvex3 PRIVATE quarvex_app)

# The shipped settings beside the program (the converter host as the
# external converter); an existing file is the user's and is kept.
add_custom_command(TARGET Quarvex3 POST_BUILD
  COMMAND ${CMAKE_COMMAND}
    -DSRC=${CMAKE_CURRENT_SOURCE_DIR}/forms/shipped/Quarvex3.ini
    -DDST=$<TARGET_FILE_DIR:Quarvex3>/Quarvex3.ini
    -P ${CMAKE_CURRENT_SOURCE_DIR}/forms/shipped/copy_if_missing.cmake
  VERBATIM)

# The files for the desktop (desktop entry, MIME package of the archive type,
# program and archive icons in the hicolor sizes), written by a small tool of
# the program's own from its icon art.
add_executable(qvx_desktop_files desktop/desktop_files.cpp)
target_link_libraries(qvx_desktop_files PRIVATE quarvex_app)
set_target_properties(qvx_desktop_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(QVX_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
add_custom_command(OUTPUT ${QVX_DESKTOP_DIR}/applications/quarvex3.desktop
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QVX_DESKTOP_DIR}
  COMMAND qvx_desktop_files ${QVX_DESKTOP_DIR} $<TARGET_FILE:Quarvex3>
  DEPENDS qvx_desktop_files
  COMMENT "Writing the desktop entry, the MIME package and the icons"
  VERBATIM)
add_custom_target(qvx_desktop ALL DEPENDS ${QVX_DESKTOP_DIR}/applications/quarvex3.desktop)

install(TARGETS Quarvex3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry runs the program by its full path, known only when it is
# installed (the prefix of cmake --install or the package's /usr): written
# then, the build's own one left out.
install(DIRECTORY ${QVX_DESKTOP_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}
  PATTERN quarvex3.desktop EXCLUDE)
install(CODE "
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/quarvex3.desktop\")
  message(STATUS \"Installing: \${entry}\")
  execute_process(COMMAND \"$<TARGET_FILE:qvx_desktop_files>\" --entry \"\${entry}\"
                          \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Quarvex3\"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"cannot write the desktop entry \${entry}\")
  endif()")
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/forms/shipped/Quarvex3.ini DESTINATION ${QVX_INSTALL_SHAREDIR})
