# Tests of the viewer program's windows and their logic (offscreen).
if(NOT TARGET quarvex_app)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Charts)

# A screen grab for looking at the program under a virtual display.
add_executable(qvx_grab_screen ${CMAKE_CURRENT_LIST_DIR}/ui/grab_screen.cpp)
target_link_libraries(qvx_grab_screen PRIVATE Qt6::Gui)
set_target_properties(qvx_grab_screen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

add_library(qvx_viewer_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/ui/viewer_test_support.cpp)
target_include_directories(qvx_viewer_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/ui)
target_link_libraries(qvx_viewer_test_support PUBLIC quarvex_app Qt6::Widgets GTest::gtest)

qvx_add_gtest(NAME viewer_forms_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/forms/forms_logic_test.cpp
  LIBS qvx_viewer_test_support)
# Files that cannot grow (association files that cannot be written).
target_include_directories(viewer_forms_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)

qvx_add_gtest(NAME viewer_window_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/main_window_test.cpp
  LIBS qvx_viewer_test_support)

# Opening a raw dump: the converter's failures, its window and its end.
find_package(Qt6 REQUIRED COMPONENTS Test)
qvx_add_gtest(NAME viewer_conversion_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/dump_conversion_test.cpp
  LIBS qvx_viewer_test_support qvx_viewer_test_archives Qt6::Test)
foreach(dep Quarvex3 qvbconv)
  if(TARGET ${dep})
    add_dependencies(viewer_conversion_tests ${dep})
  endif()
endforeach()

# The program started with a log whose name is not UTF-8.
# ... and started without a display, or with a log that is not there.
qvx_add_gtest(NAME viewer_startup_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/startup_names_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ui/startup_display_test.cpp
  LIBS qvx_viewer_test_archives)
target_include_directories(viewer_startup_tests PRIVATE ${CMAKE_SOURCE_DIR}/viewer/forms)
if(TARGET Quarvex3)
  add_dependencies(viewer_startup_tests Quarvex3)
endif()

qvx_add_gtest(NAME viewer_controls_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/controls_test.cpp
  LIBS qvx_viewer_test_support)

# A real drop under a virtual X display with a window manager, from a drag
# source of the test's own that speaks XDND (python3-xlib, which only the
# system's python3 sees). Ends with 77, counted as skipped, when Xvfb,
# openbox or python3-xlib are not installed.
find_program(QVX_SYSTEM_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT QVX_SYSTEM_PYTHON3)
  find_program(QVX_SYSTEM_PYTHON3 NAMES python3)
endif()
if(QVX_SYSTEM_PYTHON3)
  add_test(NAME viewer_xdnd_drop
    COMMAND ${QVX_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/ui/xdnd_drop_test.py ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(viewer_xdnd_drop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()

# A log whose every text holds markup: no widget renders it.
find_package(Qt6 REQUIRED COMPONENTS Charts)
qvx_add_gtest(NAME viewer_plain_text_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/log_text_plain_test.cpp
  LIBS qvx_viewer_test_support Qt6::Charts)
