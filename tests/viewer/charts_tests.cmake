# Tests of the parameter chart: its data without widgets, and the chart tab
# and chart pictures offscreen.
qvx_add_gtest(NAME viewer_charts_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/charts/data_chart_model_test.cpp
  LIBS quarvex_core)

if(TARGET qvx_viewer_test_support)
  qvx_add_gtest(NAME viewer_charts_tests GUI
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/charts/chart_page_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/charts/chart_window_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tables/table_logs.cpp
    LIBS qvx_viewer_test_support qvx_viewer_test_archives)
  # The three-day log of the table tests.
  target_include_directories(viewer_charts_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tables ${CMAKE_SOURCE_DIR}/tests/support)
endif()
