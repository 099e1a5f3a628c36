# The exe's resources, made at configure time from the project's own facts:
# the version from project(), the description from project(), the copyright
# line and its holder (the publisher) from LICENSE. Sets QUORRIN_MANIFEST_RC
# (the .rc to compile into an executable) and QUORRIN_MANIFEST (its manifest,
# for OBJECT_DEPENDS), and the names the installer and the ZIP share.
include_guard(GLOBAL)

set(QUORRIN_PRODUCT_NAME Quorrin)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE QUORRIN_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT QUORRIN_COPYRIGHT MATCHES "^Copyright \\([cC]\\) [0-9]+(-[0-9]+)? (.+)$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(QUORRIN_PUBLISHER "${CMAKE_MATCH_2}")

# Windows wants four numbers; the project has three.
set(QUORRIN_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," QUORRIN_VERSION_COMMAS "${QUORRIN_VERSION_QUAD}")

set(QUORRIN_RESOURCE_DIR ${PROJECT_BINARY_DIR}/windows)
set(QUORRIN_MANIFEST ${QUORRIN_RESOURCE_DIR}/quorrin.manifest)
set(QUORRIN_MANIFEST_RC ${QUORRIN_RESOURCE_DIR}/quorrin.rc)
set(QUORRIN_ICON ${QUORRIN_RESOURCE_DIR}/quorrin.ico)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorrin.manifest.in ${QUORRIN_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorrin.rc.in ${QUORRIN_MANIFEST_RC} @ONLY)

# The icon is drawn by a script of ours at build time; the installer shows it too.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${QUORRIN_ICON}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/make-icon.py ${QUORRIN_ICON}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-icon.py
  COMMENT "Drawing quorrin.ico" VERBATIM)
add_custom_target(quorrin_icon DEPENDS ${QUORRIN_ICON})
set_source_files_properties(${QUORRIN_MANIFEST_RC} PROPERTIES OBJECT_DEPENDS "${QUORRIN_MANIFEST};${QUORRIN_ICON}")
