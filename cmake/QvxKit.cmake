# qvx_add_kit(NAME <kit name> SOURCES <files...> [LIBS <static libs...>])
#
# Builds one conversion kit: a shared library named exactly "<kit name>.so"
# (no "lib" prefix) in bin/kits/, linked with the kit layer, exporting the
# four _dll_ functions with C linkage and nothing else.
function(qvx_add_kit)
  cmake_parse_arguments(K "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${K_NAME} MODULE ${K_SOURCES})
  set_target_properties(${K_NAME} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${QVX_KIT_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${K_NAME} PRIVATE ${K_LIBS} qvx_kit_common)
  target_link_options(${K_NAME} PRIVATE
    "LINKER:--version-script=${CMAKE_SOURCE_DIR}/kits/common/exports.map")
  # A kit must resolve every symbol when it is linked. Sanitized clang builds
  # are the exception: clang links the sanitizer runtime into programs only
  # (they export it to what they load), so a kit's references to it stay
  # open until the sanitized program that loads it supplies them. gcc links
  # its shared sanitizer runtime into the kit and keeps the check.
  if(NOT ((QVX_SANITIZE OR QVX_FUZZ) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${K_NAME} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(GLOBAL APPEND PROPERTY QVX_KIT_TARGETS ${K_NAME})
endfunction()
