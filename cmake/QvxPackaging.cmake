# Install rules of what is not installed with its target, and the Debian
# package (cpack -G DEB in the build folder).

# The kits: every kit library built into bin/kits/ goes to the kits folder.
# A build placed elsewhere (the second build of qvb002_041_VTK500_40) is not
# installed: the host must never find two kits for one format.
# qvx_binaries: the installed programs and kits, relative to the prefix.
set(qvx_binaries)
foreach(program IN ITEMS Quarvex3 qvbconv)
  if(TARGET ${program})
    list(APPEND qvx_binaries "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>")
  endif()
endforeach()
if(TARGET quarvex-xslt)
  list(APPEND qvx_binaries "${QVX_INSTALL_XSLTDIR}/$<TARGET_FILE_NAME:quarvex-xslt>")
endif()
get_property(qvx_kits GLOBAL PROPERTY QVX_KIT_TARGETS)
foreach(kit IN LISTS qvx_kits)
  get_target_property(kit_dir ${kit} LIBRARY_OUTPUT_DIRECTORY)
  if(kit_dir STREQUAL QVX_KIT_OUTPUT_DIR)
    install(TARGETS ${kit} LIBRARY DESTINATION ${QVX_INSTALL_KITSDIR})
    list(APPEND qvx_binaries "${QVX_INSTALL_KITSDIR}/$<TARGET_FILE_NAME:${kit}>")
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QVX_INSTALL_DOCDIR})

# The manual pages and the changelog, compressed as Debian wants them: gzip
# -9 without the file's name and time stamp (the same bytes on every build).
find_program(QVX_GZIP gzip REQUIRED)
set(qvx_gzipped)
function(qvx_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(out ${CMAKE_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gzipped
    COMMAND ${QVX_GZIP} -9n -c ${source} > ${out}
    DEPENDS ${source} VERBATIM)
  install(FILES ${out} DESTINATION ${destination})
  set(qvx_gzipped ${qvx_gzipped} ${out} PARENT_SCOPE)
endfunction()
qvx_install_gzipped(${CMAKE_SOURCE_DIR}/host/qvbconv.1 ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET Quarvex3)
  qvx_install_gzipped(${CMAKE_SOURCE_DIR}/viewer/Quarvex3.1 ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The version is native to Debian (no Debian revision): its changelog is
# changelog.gz, and its top entry must name the project's version.
set(QVX_DEBIAN_CHANGELOG ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
file(STRINGS ${QVX_DEBIAN_CHANGELOG} qvx_changelog_top LIMIT_COUNT 1)
if(NOT qvx_changelog_top MATCHES "^${QVX_FOLDER} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${QVX_DEBIAN_CHANGELOG}: the top entry \"${qvx_changelog_top}\" "
                      "is not version ${PROJECT_VERSION}; add an entry for it")
endif()
qvx_install_gzipped(${QVX_DEBIAN_CHANGELOG} ${QVX_INSTALL_DOCDIR})
add_custom_target(qvx_gzipped_docs ALL DEPENDS ${qvx_gzipped})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QVX_DEBIAN_CHANGELOG})

# A stripped install (cpack, cmake --install --strip) also drops the .comment
# sections (the compilers' version strings) from the programs and the kits.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file IN ITEMS ${qvx_binaries})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                      RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"cannot remove the .comment section of \${file}\")
      endif()
    endforeach()
  endif()")

# ---- Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QVX_FOLDER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarvex")
set(QVX_PACKAGE_MAINTAINER "Quarvex developers <quarvex@example.org>" CACHE STRING
  "Maintainer of the Debian package: a name and a mail address in angle brackets")
set(CPACK_PACKAGE_CONTACT "${QVX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Converts black-box dumps of crane and lift devices and shows the logs")
# One line of the control file each (at most 80 columns).
set(CPACK_PACKAGE_DESCRIPTION [[
qvbconv turns the memory dumps (.qvb) of crane safety devices and lift
control systems into signed log archives (.qvd), with one conversion kit
per device model. The viewer Quarvex3 opens and checks the archives, shows
their information, tables and charts, and builds reports from them.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries the programs link: Qt's Russian catalogues, which
# the viewer's standard dialogs (open, print, page setup, colour) speak, and
# the font the kits' reports are made for, Arial, whose widths Liberation
# Sans has: the reports show and print as they were laid out.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Maintainer scripts refreshing the MIME and desktop databases and the icon cache.
foreach(script postinst postrm)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/refresh-databases.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst ${CMAKE_BINARY_DIR}/debian/postrm)
include(CPack)
