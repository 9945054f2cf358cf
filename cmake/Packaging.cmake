# Installing the tools, their man pages, the README, the changelog and the
# licence, and packaging them as a Debian package and a tarball with CPack.
# GNUInstallDirs is included at the top, before the tools, which name the
# README's installed path in their help.

option(KALMIDO_DEBIAN_DOCS
       "Install the documents as Debian packages carry them: man pages and changelog gzip-compressed, the licence as a copyright file"
       OFF)
set(KALMIDO_PACKAGE_MAINTAINER "kalmido-extract developers <kalmido-extract@invalid>" CACHE STRING
    "The Maintainer field of the Debian package, and the signer of its changelog")

set(kalmido_docs_dir ${PROJECT_BINARY_DIR}/doc)

install(TARGETS kalmido-extract kalmido-info kalmido-merge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripping install (cmake --install --strip, and CPack) also drops the
# sections that only name the compiler, as Debian's own packages do.
if(CMAKE_OBJCOPY)
  foreach(tool kalmido-extract kalmido-info kalmido-merge)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(
          COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${tool}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The JSON Schemas of the --json documents, which the README points to.
install(FILES ${PROJECT_SOURCE_DIR}/schema/kalmido-common.schema.json
              ${PROJECT_SOURCE_DIR}/schema/kalmido-info.schema.json
              ${PROJECT_SOURCE_DIR}/schema/kalmido-merge.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/schema)

# gzip -9n: the way Debian compresses documents (no name or time stamp, so
# the build repeats).
function(kalmido_gzip source result)
  get_filename_component(name ${source} NAME)
  get_filename_component(dir ${source} DIRECTORY)
  add_custom_command(
    OUTPUT ${source}.gz
    COMMAND sh -c "gzip -9n -c '${name}' > '${name}.gz'"
    WORKING_DIRECTORY ${dir}
    DEPENDS ${source}
    VERBATIM)
  set(${result} ${source}.gz PARENT_SCOPE)
endfunction()

# The pages carry the project's version and the installed paths of the
# README and of the JSON Schemas.
set(man_pages "")
foreach(page kalmido-extract.1 kalmido-info.1 kalmido-merge.1)
  set(VERSION ${PROJECT_VERSION})
  set(README ${CMAKE_INSTALL_FULL_DOCDIR}/README.md)
  set(SCHEMA ${CMAKE_INSTALL_FULL_DOCDIR}/schema)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  set(installed ${PROJECT_BINARY_DIR}/man/${page})
  if(KALMIDO_DEBIAN_DOCS)
    kalmido_gzip(${installed} installed)
  endif()
  list(APPEND man_pages ${installed})
endforeach()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(KALMIDO_DEBIAN_DOCS)
  # The changelog in Debian's format, made from CHANGELOG.md.
  add_custom_command(
    OUTPUT ${kalmido_docs_dir}/changelog
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${kalmido_docs_dir}/changelog -DPACKAGE=${PROJECT_NAME}
            -DVERSION=${PROJECT_VERSION}
            -DMAINTAINER=${KALMIDO_PACKAGE_MAINTAINER}
            -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    VERBATIM)
  kalmido_gzip(${kalmido_docs_dir}/changelog changelog)

  # The licence as a machine-readable copyright file (DEP-5): the text
  # after LICENSE's copyright line, a space before each line and "." for
  # a blank one.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${kalmido_docs_dir}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PROJECT_NAME}\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 the kalmido-extract authors\n"
       "License: Expat\n"
       " ${licence}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

  set(documents ${changelog} ${kalmido_docs_dir}/copyright)
else()
  set(documents ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(documents ALL DEPENDS ${man_pages} ${documents})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the files of the KALMIDO II set out of D88 disk images")
set(CPACK_PACKAGE_CONTACT ${KALMIDO_PACKAGE_MAINTAINER})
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
what an image holds and why each disk is or is not recognised.\n\
kalmido-merge weighs several dumps of the set sector by sector and writes\n\
one image of the best copies, with the tracks to read again.")
include(CPack)
