# quarvex-xslt: the style sheet process of the viewer's reports
# (report/xslt/). A small program of its own, linked with libxml2 and
# libxslt only: the viewer starts it for each report within the kernel's
# limits. It lives beside the programs in the build folder (and beside the
# test and bench programs, which look for it beside themselves as the viewer
# does) and in the program's library folder when installed.
find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)

add_executable(quarvex-xslt report/xslt/xslt_main.cpp report/xslt/xslt_transform.cpp)
target_include_directories(quarvex-xslt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/report)
target_link_libraries(quarvex-xslt PRIVATE LibXml2::LibXml2 LibXslt::LibXslt)
target_compile_definitions(quarvex-xslt PRIVATE QVX_VERSION="${PROJECT_VERSION}")

set(QVX_INSTALL_XSLTDIR lib/${QVX_FOLDER} CACHE PATH "The style sheet process, relative to the prefix")
file(RELATIVE_PATH QVX_XSLT_FROM_BIN /qvx/${CMAKE_INSTALL_BINDIR} /qvx/${QVX_INSTALL_XSLTDIR})
set_property(SOURCE report/xsl_producer.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS QVX_XSLT_FROM_BIN="${QVX_XSLT_FROM_BIN}")
install(TARGETS quarvex-xslt RUNTIME DESTINATION ${QVX_INSTALL_XSLTDIR})

foreach(dir tests/bin bench/bin)
  add_custom_command(TARGET quarvex-xslt POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quarvex-xslt> ${CMAKE_BINARY_DIR}/${dir}/
    VERBATIM)
endforeach()
add_dependencies(quarvex_core quarvex-xslt)
