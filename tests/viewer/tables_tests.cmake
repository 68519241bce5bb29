# Tests of the data and overload tables: the row model, the loader and the
# filter rules without a display, the filter frame and its dialogs offscreen.
qvx_add_gtest(NAME viewer_tables_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tables/frame_loader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tables/frame_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tables/table_logs.cpp
  LIBS quarvex_core qvx_viewer_test_archives)
foreach(dep qvbconv qvbsample qvb004_02_VTK500_14)
  if(TARGET ${dep})
    add_dependencies(viewer_tables_core_tests ${dep})
  endif()
endforeach()

if(TARGET qvx_viewer_test_support)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  qvx_add_gtest(NAME viewer_tables_ui_tests GUI
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tables/tables_ui_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tables/table_logs.cpp
    LIBS qvx_viewer_test_support qvx_viewer_test_archives Qt6::Test)
endif()

# The filter panel's layout once more under a virtual X server, where
# xvfb-run is installed (the same cases as offscreen).
if(TARGET viewer_tables_ui_tests)
  find_program(QVX_XVFB_RUN xvfb-run)
  if(QVX_XVFB_RUN)
    add_test(NAME viewer_filter_panel_xvfb
      COMMAND ${QVX_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -dpi 96"
              ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb QVX_BIN_DIR=${CMAKE_BINARY_DIR}/bin
              $<TARGET_FILE:viewer_tables_ui_tests> --gtest_filter=Fonts/FilterPanelTest.*)
    set_tests_properties(viewer_filter_panel_xvfb PROPERTIES TIMEOUT 300)
  endif()
endif()

# A box shown during a load, under a virtual X display with a window manager:
# it stands above the progress window, and «Отмена» clicked with the pointer
# still ends the load (the display side of tests/viewer/ui/xdnd_drop_test.py).
# Ends with 77, counted as skipped, when Xvfb, openbox or python3-xlib are
# not installed.
if(TARGET qvx_viewer_test_support)
  add_executable(qvx_load_box_helper ${CMAKE_CURRENT_LIST_DIR}/tables/load_box_helper.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/tables/table_logs.cpp)
  target_include_directories(qvx_load_box_helper PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tables)
  target_link_libraries(qvx_load_box_helper PRIVATE qvx_viewer_test_support qvx_viewer_test_archives)
  set_target_properties(qvx_load_box_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  find_program(QVX_SYSTEM_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT QVX_SYSTEM_PYTHON3)
    find_program(QVX_SYSTEM_PYTHON3 NAMES python3)
  endif()
  if(QVX_SYSTEM_PYTHON3)
    add_test(NAME viewer_load_box_x11
      COMMAND ${QVX_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/ui/load_box_x11_test.py
              $<TARGET_FILE:qvx_load_box_helper>)
    set_tests_properties(viewer_load_box_x11 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
  endif()
endif()
