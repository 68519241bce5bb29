# Tests of the reports: the engine without windows, and the report window
# and wizard offscreen.
if(NOT TARGET quarvex_core)
  return()
endif()

# The printed form of reports without a window.
qvx_add_gtest(NAME viewer_report_print_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/report/report_print_core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report/report_sheets_test.cpp
  LIBS quarvex_core PkgConfig::QPDF)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/report/report_print_core_test.cpp
  PROPERTIES COMPILE_OPTIONS "${QVX_QPDF_SOURCE_OPTIONS}")

# The wait for the browser while a report is printed.
qvx_add_gtest(NAME viewer_report_wait_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/report/browser_wait_test.cpp
  LIBS quarvex_core)

# The print preview's arithmetic without a window.
qvx_add_gtest(NAME viewer_report_preview_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/report/preview_layout_test.cpp
  LIBS quarvex_core)

if(TARGET qvx_viewer_test_archives)
  qvx_add_gtest(NAME viewer_report_core_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/report/report_core_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/report/report_trust_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/report/report_members_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/report/report_xsl_process_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/report/xslt_main_test.cpp
    LIBS quarvex_core qvx_viewer_test_archives)
  target_compile_definitions(viewer_report_core_tests PRIVATE QVX_VERSION="${PROJECT_VERSION}")
  # Files that cannot grow (a report that cannot be written).
  target_include_directories(viewer_report_core_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # The whole-report test runs the converter host on a generated dump.
  foreach(dep qvbconv qvbsample qvb004_02_VTK500_14)
    if(TARGET ${dep})
      add_dependencies(viewer_report_core_tests ${dep})
    endif()
  endforeach()
endif()

if(TARGET qvx_viewer_test_support)
  find_package(Qt6 REQUIRED COMPONENTS Test Pdf PdfWidgets Quick QuickWidgets)
  qvx_add_gtest(NAME viewer_report_window_tests GUI TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/report/report_window_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/report/report_support_test.cpp
    LIBS qvx_viewer_test_support qvx_viewer_test_archives Qt6::Test Qt6::Pdf Qt6::PdfWidgets Qt6::QuickWidgets
      Qt6::Quick)
  # Reports of logs converted by the host: the kit of the new-report test
  # and the kits with the widest tables, printed.
  foreach(dep qvbconv qvbsample qvb004_01_VTK500_14 qvb003_01_MRDA610_20 qvb011_06_MRDA621 qvb016_01_VTK500_16)
    if(TARGET ${dep})
      add_dependencies(viewer_report_window_tests ${dep})
    endif()
  endforeach()
endif()

# Reports printed in parts against the same printed in one go.
if(TARGET qvx_viewer_test_support)
  qvx_add_gtest(NAME viewer_report_parts_tests GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/report/report_parts_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/report/report_print_page_test.cpp
    LIBS qvx_viewer_test_support Qt6::Test Qt6::Pdf)
  # Every kit's own report: its log converted by the host from a sample dump.
  get_property(qvx_parts_kits GLOBAL PROPERTY QVX_KIT_TARGETS)
  foreach(dep qvbconv qvbsample qvx_systems_folder ${qvx_parts_kits})
    if(TARGET ${dep})
      add_dependencies(viewer_report_parts_tests ${dep})
    endif()
  endforeach()
endif()

# The print preview window offscreen.
if(TARGET qvx_viewer_test_support)
  qvx_add_gtest(NAME viewer_report_preview_tests GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/report/report_preview_test.cpp
    LIBS qvx_viewer_test_support Qt6::Test Qt6::Pdf Qt6::PdfWidgets)
endif()
