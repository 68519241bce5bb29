# Tests of the viewer core: no display needed.
add_library(qvx_viewer_test_archives STATIC document/test_archives.cpp)
target_include_directories(qvx_viewer_test_archives PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/document)
find_package(ZLIB REQUIRED)
target_link_libraries(qvx_viewer_test_archives PUBLIC quarvex_core PRIVATE ZLIB::ZLIB)

qvx_add_gtest(NAME viewer_core_tests
  SOURCES
    document/zip_file_test.cpp
    document/stitch_sax_test.cpp
    document/sign_list_test.cpp
    document/globals_test.cpp
    document/log_document_test.cpp
    document/converter_test.cpp
    document/codepage_test.cpp
    controls/settings_file_test.cpp
  LIBS quarvex_core qvx_viewer_test_archives ZLIB::ZLIB)

# A second program writing into one settings file (the settings tests).
add_executable(qvx_settings_writer ${CMAKE_CURRENT_SOURCE_DIR}/controls/settings_writer.cpp)
target_link_libraries(qvx_settings_writer PRIVATE quarvex_core)
set_target_properties(qvx_settings_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
add_dependencies(viewer_core_tests qvx_settings_writer)
target_compile_definitions(viewer_core_tests PRIVATE
  QVX_SETTINGS_WRITER="$<TARGET_FILE:qvx_settings_writer>")

# The archive tests also run the converter host on generated dumps when it
# and the kits are part of this build.
foreach(dep qvbconv qvbsample qvb004_01_VTK500_14 qvb004_02_VTK500_14)
  if(TARGET ${dep})
    add_dependencies(viewer_core_tests ${dep})
  endif()
endforeach()
