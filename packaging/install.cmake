# Install layout, which `cmake --install` gives and from which the Debian
# package (debian/rules) and the RPM (quorrin.spec) take their files.
# Included at the end of the top-level CMakeLists.txt, once the quorrin
# target exists.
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
