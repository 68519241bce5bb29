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

# The converter host reads the sign settings as the viewer does.
qvx_add_gtest(NAME viewer_host_sign_settings_tests
  SOURCES document/sign_settings_host_test.cpp
  LIBS quarvex_core qvx_host)

# The archive tests also run the converter host on generated dumps when it
# and the kits are part of this build.
foreach(dep qvbconv qvbsample qvb004_01_VTK500_14 qvb004_02_VTK500_14)
  if(TARGET ${dep})
    add_dependencies(viewer_core_tests ${dep})
  endif()
endforeach()
