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
    "LINKER:--version-script=${CMAKE_SOURCE_DIR}/kits/common/exports.map"
    "LINKER:--no-undefined")
  set_property(GLOBAL APPEND PROPERTY QVX_KIT_TARGETS ${K_NAME})
endfunction()
