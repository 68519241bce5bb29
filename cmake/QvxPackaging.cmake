# Install rules of what is not installed with its target, and the Debian
# package (cpack -G DEB in the build folder).

# The kits: every kit library built into bin/kits/ goes to the kits folder.
# A build placed elsewhere (the second build of qvb002_041_VTK500_40) is not
# installed: the host must never find two kits for one format.
get_property(qvx_kits GLOBAL PROPERTY QVX_KIT_TARGETS)
foreach(kit IN LISTS qvx_kits)
  get_target_property(kit_dir ${kit} LIBRARY_OUTPUT_DIRECTORY)
  if(kit_dir STREQUAL QVX_KIT_OUTPUT_DIR)
    install(TARGETS ${kit} LIBRARY DESTINATION ${QVX_INSTALL_KITSDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QVX_INSTALL_DOCDIR})

# ---- Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QVX_FOLDER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarvex")
set(CPACK_PACKAGE_CONTACT "Quarvex developers <quarvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Converts black-box dumps of crane and lift devices and shows the logs")
set(CPACK_PACKAGE_DESCRIPTION
  "qvbconv turns the memory dumps (.qvb) of crane safety devices and lift control systems into signed log archives (.qvd) with one conversion kit per device model; the viewer Quarvex3 opens, checks and shows the archives and builds reports from them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Maintainer scripts refreshing the MIME and desktop databases and the icon cache.
foreach(script postinst postrm)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/refresh-databases.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst ${CMAKE_BINARY_DIR}/debian/postrm)
include(CPack)
