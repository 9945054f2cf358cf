# Installing the tools, their man pages and the README, and packaging them
# as a Debian package and a tarball with CPack.
include(GNUInstallDirs)

option(KALMIDO_COMPRESS_MAN "Install the man pages gzip-compressed, as Debian packages carry them"
       OFF)
set(KALMIDO_PACKAGE_MAINTAINER "kalmido-extract developers <kalmido-extract@invalid>" CACHE STRING
    "The Maintainer field of the Debian package")

install(TARGETS kalmido-extract kalmido-info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The pages carry the project's version; compressed, they are made the way
# Debian expects (gzip -9n: no name or time stamp, so the build repeats).
set(man_pages "")
foreach(page kalmido-extract.1 kalmido-info.1)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  if(KALMIDO_COMPRESS_MAN)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
      COMMAND sh -c "gzip -9n -c '${page}' > '${page}.gz'"
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
      DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
      VERBATIM)
    list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page}.gz)
  else()
    list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page})
  endif()
endforeach()
add_custom_target(man-pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the files of the KALMIDO II set out of D88 disk images")
set(CPACK_PACKAGE_CONTACT ${KALMIDO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KALMIDO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above is the synopsis; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kalmido-extract recognises the four disks of the KALMIDO II set in a D88\n\
disk image, by a boot-sector signature or byte sum, and writes the\n\
catalogued files of each into the current directory. kalmido-info shows\n\
what an image holds and why each disk is or is not recognised.")
include(CPack)
