# Install layout and the Debian package. Included at the end of the top-level
# CMakeLists.txt, once the quorrin target exists.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The page is written by hand; only its version comes from the project.
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorrin.1
               ${CMAKE_CURRENT_BINARY_DIR}/quorrin.1 @ONLY)

install(TARGETS quorrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorrin.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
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
