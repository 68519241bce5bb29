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
    document/member_sign_test.cpp
    document/non_regular_files_test.cpp
    document/converter_test.cpp
    document/codepage_test.cpp
    document/raw_dump_test.cpp
    controls/settings_file_test.cpp
  LIBS quarvex_core qvx_viewer_test_archives ZLIB::ZLIB)

# A second program writing into one settings file (the settings tests).
add_executable(qvx_settings_writer ${CMAKE_CURRENT_SOURCE_DIR}/controls/settings_writer.cpp)
target_link_libraries(qvx_settings_writer PRIVATE quarvex_core)
set_target_properties(qvx_settings_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
add_dependencies(viewer_core_tests qvx_settings_writer)
target_compile_definitions(viewer_core_tests PRIVATE
  QVX_SETTINGS_WRITER="$<TARGET_FILE:qvx_settings_writer>")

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

# The log of every kit that is installed (the kits of bin/kits), converted by
# the build's host from the kit's sample dump, opened by the viewer core in
# both forms, with the parameter descriptions of bin/SYSTEMS.
get_property(qvx_logs_kits GLOBAL PROPERTY QVX_KIT_TARGETS)
list(SORT qvx_logs_kits)
set(qvx_logs_kit_names)
foreach(kit IN LISTS qvx_logs_kits)
  get_target_property(kit_dir ${kit} LIBRARY_OUTPUT_DIRECTORY)
  if(kit_dir STREQUAL QVX_KIT_OUTPUT_DIR)
    list(APPEND qvx_logs_kit_names ${kit})
  endif()
endforeach()
if(TARGET qvbconv AND TARGET qvbsample AND qvx_logs_kit_names)
  list(JOIN qvx_logs_kit_names "," qvx_logs_kit_text)
  qvx_add_gtest(NAME viewer_kit_logs_tests
    SOURCES document/kit_logs_test.cpp
    LIBS quarvex_core qvx_viewer_test_archives
    TIMEOUT 600)
  target_compile_definitions(viewer_kit_logs_tests PRIVATE QVX_KIT_NAMES="${qvx_logs_kit_text}")
  add_dependencies(viewer_kit_logs_tests qvbconv qvbsample ${qvx_logs_kit_names})
  if(TARGET qvx_systems_folder)
    add_dependencies(viewer_kit_logs_tests qvx_systems_folder)
  endif()

  # Every kit's parameter description for dumps of other device titles, in
  # a log of another producer, against the one of bin/SYSTEMS.
  qvx_add_gtest(NAME viewer_kit_descriptions_tests
    SOURCES document/kit_descriptions_test.cpp
    LIBS quarvex_core qvx_viewer_test_archives qvx_test_support qvx_kit_harness)
  target_compile_definitions(viewer_kit_descriptions_tests PRIVATE QVX_KIT_NAMES="${qvx_logs_kit_text}")
  add_dependencies(viewer_kit_descriptions_tests ${qvx_logs_kit_names})
  if(TARGET qvx_systems_folder)
    add_dependencies(viewer_kit_descriptions_tests qvx_systems_folder)
  endif()
endif()
