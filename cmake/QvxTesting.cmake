find_package(GTest REQUIRED)
include(GoogleTest)

# qvx_add_gtest(NAME <target> SOURCES <files...> [LIBS <libs...>] [GUI] [TIMEOUT s])
#
# One GoogleTest program, its cases registered with CTest. GUI tests run on
# Qt's offscreen platform, so no display is needed.
function(qvx_add_gtest)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "QVX_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "QVX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_DISABLE_SANDBOX=1"
         "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu")
  endif()
  # The environment goes in through a launcher: a list-valued ENVIRONMENT
  # property does not survive the discovery script (only its first entry
  # would arrive), and the launcher also serves the discovery run itself.
  set_target_properties(${T_NAME} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
