# The viewer's SYSTEMS folder: the parameter description of every kit format,
# named "%03d-%02d.xml" from the format id and version of the kit (the name
# root.xml refers to), each written by the built kit itself for the sample
# dump of its format (qvx_systems). They land in bin/SYSTEMS, where a viewer
# of the build folder looks, and are installed into share/quarvex/SYSTEMS.
# Only the kits of bin/kits take part (not the second build of qvb002_041).
if(NOT TARGET Quarvex3 OR NOT TARGET qvx_systems)
  return()
endif()

set(QVX_SYSTEMS_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/SYSTEMS)
get_property(qvx_systems_kits GLOBAL PROPERTY QVX_KIT_TARGETS)
list(SORT qvx_systems_kits)
set(qvx_systems_args)
set(QVX_SYSTEMS_FILES)
set(qvx_systems_kit_targets)
foreach(kit IN LISTS qvx_systems_kits)
  get_target_property(kit_dir ${kit} LIBRARY_OUTPUT_DIRECTORY)
  if(NOT kit_dir STREQUAL QVX_KIT_OUTPUT_DIR)
    continue()
  endif()
  if(NOT kit MATCHES "^qvb([0-9]+)_([0-9]+)")
    message(FATAL_ERROR "kit ${kit}: no format id and version in its name")
  endif()
  math(EXPR id "${CMAKE_MATCH_1}")
  math(EXPR ver "${CMAKE_MATCH_2}")
  if(id LESS 10)
    set(id 00${id})
  elseif(id LESS 100)
    set(id 0${id})
  endif()
  if(ver LESS 10)
    set(ver 0${ver})
  endif()
  set(file ${QVX_SYSTEMS_DIR}/${id}-${ver}.xml)
  if(file IN_LIST QVX_SYSTEMS_FILES)
    message(FATAL_ERROR "kit ${kit}: a second kit of format ${id}-${ver}")
  endif()
  list(APPEND qvx_systems_args $<TARGET_FILE:${kit}> ${file})
  list(APPEND QVX_SYSTEMS_FILES ${file})
  list(APPEND qvx_systems_kit_targets ${kit})
endforeach()

add_custom_command(OUTPUT ${QVX_SYSTEMS_FILES}
  COMMAND qvx_systems ${qvx_systems_args}
  DEPENDS qvx_systems ${qvx_systems_kit_targets}
  COMMENT "Writing the parameter descriptions of SYSTEMS"
  VERBATIM)
add_custom_target(qvx_systems_folder ALL DEPENDS ${QVX_SYSTEMS_FILES})
install(FILES ${QVX_SYSTEMS_FILES} DESTINATION ${QVX_INSTALL_SHAREDIR}/SYSTEMS)
