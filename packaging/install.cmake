# Install layout and the Debian package. Included at the end of the top-level
# CMakeLists.txt, once the quorrin target exists.
include_guard(GLOBAL)
include(GNUInstallDirs)

# Debian ships manual pages and changelogs compressed, without a name or a
# time in the gzip header, so the same sources give the same package.
find_program(QUORRIN_GZIP gzip REQUIRED)
set(quorrin_compressed)
foreach(file quorrin.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/${file} ${CMAKE_CURRENT_BINARY_DIR}/${file}
    COMMAND ${QUORRIN_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${file}
    COMMENT "Compressing ${file}" VERBATIM)
  list(APPEND quorrin_compressed ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(quorrin_docs ALL DEPENDS ${quorrin_compressed})

# The copyright file in Debian's machine-readable form, its notice and
# license text taken from LICENSE, so the two never disagree.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quorrin_license)
if(NOT quorrin_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <years> <holders>\" before its text")
endif()
set(quorrin_holders "${CMAKE_MATCH_1}")
# Continuation lines begin with a space; an empty line is " .".
string(REPLACE "\n\n" "\n.\n" quorrin_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " quorrin_license_text "${quorrin_license_text}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: quorrin\n"
  "\n"
  "Files: *\n"
  "Copyright: ${quorrin_holders}\n"
  "License: Expat\n"
  " ${quorrin_license_text}\n")

install(TARGETS quorrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# bash-completion loads a command's file by the command's name.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorrin.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quorrin)

set(QUORRIN_PACKAGE_MAINTAINER "The Quorrin developers <maintainers@quorrin.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorrin developers")
set(CPACK_PACKAGE_CONTACT ${QUORRIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "embed files into one HTML page as data: URIs")
# Debian wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Quorrin takes the files of the current directory chosen by a name or a"
       "wildcard mask and writes one HTML page in which every chosen file is"
       "embedded whole as a data: URI: one image element per file, or one"
       "JavaScript string variable per file. Contents are encoded in Base64 or"
       "as percent-hex.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORRIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is read off the binary's shared libraries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# quorrin_<version>_<arch>.deb, as Debian names its packages.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# Values reach CPackConfig.cmake as written, regular expressions included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/\\.cache/")

include(CPack)
