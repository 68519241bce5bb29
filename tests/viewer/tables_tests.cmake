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
