# quarvex_core: the viewer's logic without any widget (archive reader, sign
# list, SAX parser, XML documents, log document, settings file, shared
# routines). Links Qt6::Core only; the windows build on top of it.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)
find_package(ZLIB REQUIRED)
# PDF pages of printed reports: overlay and page selection.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET GLOBAL libqpdf)
# Its headers without the old PointerHolder type.
set_property(TARGET PkgConfig::QPDF APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS POINTERHOLDER_TRANSITION=4)
# libqpdf before 11.4 cannot be compiled as C++20 by clang (its JSON type
# keeps a vector of itself while still incomplete): with clang, the sources
# that include its headers are compiled as C++17.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND QPDF_VERSION VERSION_LESS 11.4)
  set(QVX_QPDF_SOURCE_OPTIONS -std=c++17 CACHE INTERNAL "Compile options of sources including libqpdf")
else()
  set(QVX_QPDF_SOURCE_OPTIONS "" CACHE INTERNAL "Compile options of sources including libqpdf")
endif()
set_source_files_properties(report/pdf_overlay.cpp PROPERTIES COMPILE_OPTIONS "${QVX_QPDF_SOURCE_OPTIONS}")

set(QVX_CORE_SOURCES
  document/codepage_qt.cpp
  document/converter.cpp
  document/crc32_fold.cpp
  document/globals.cpp
  document/log_document.cpp
  document/raw_dump.cpp
  document/sign_list.cpp
  document/stitch_sax.cpp
  document/xml_document.cpp
  document/zip_file.cpp
  controls/settings_file.cpp)
# Window-free logic of the tables, charts and reports.
file(GLOB qvx_core_area_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/tables/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/charts/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/report/*.cpp)
list(APPEND QVX_CORE_SOURCES ${qvx_core_area_sources})

add_library(quarvex_core STATIC ${QVX_CORE_SOURCES})
target_include_directories(quarvex_core PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/document
  ${CMAKE_CURRENT_SOURCE_DIR}/controls
  ${CMAKE_CURRENT_SOURCE_DIR}/tables
  ${CMAKE_CURRENT_SOURCE_DIR}/charts
  ${CMAKE_CURRENT_SOURCE_DIR}/report)
target_link_libraries(quarvex_core
  PUBLIC Qt6::Core qvx_shared
  PRIVATE LibXml2::LibXml2 LibXslt::LibXslt ZLIB::ZLIB PkgConfig::QPDF)
set_target_properties(quarvex_core PROPERTIES AUTOMOC OFF)
target_compile_definitions(quarvex_core PRIVATE QT_NO_KEYWORDS)

# The core stays GUI-free: no source of it may include a Qt GUI or Widgets
# header. Checked at configure time over the core's own files.
set(qvx_core_files ${QVX_CORE_SOURCES})
file(GLOB qvx_core_headers CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/document/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controls/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/tables/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/charts/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/report/*.h)
foreach(f IN LISTS qvx_core_files qvx_core_headers)
  if(NOT IS_ABSOLUTE "${f}")
    set(f ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endif()
  file(STRINGS "${f}" gui_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtGui|QtWidgets|QtCharts|QtWebEngine[A-Za-z]*|QtPrintSupport)?/?(Q(Widget|Application|Painter|Pixmap|Image|Color|Font|Icon|Window|Gui[A-Za-z]*|MainWindow|Dialog|Chart[A-Za-z]*))[\">]")
  if(gui_includes)
    message(FATAL_ERROR "quarvex_core must stay GUI-free: ${f} includes ${gui_includes}")
  endif()
endforeach()

# Fuzzing builds instrument the core for coverage; the targets in fuzz/viewer
# link libFuzzer's driver.
if(QVX_FUZZ)
  target_compile_options(quarvex_core PRIVATE -fsanitize=fuzzer-no-link)
endif()

# Installed, the shipped settings and the shared folders are found below the
# prefix relative to the program.
set_property(SOURCE controls/settings_file.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS QVX_SHARE_FROM_BIN="${QVX_SHARE_FROM_BIN}")
