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
  qvx_add_gtest(NAME viewer_tables_ui_tests GUI
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tables/tables_ui_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tables/table_logs.cpp
    LIBS qvx_viewer_test_support qvx_viewer_test_archives)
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
