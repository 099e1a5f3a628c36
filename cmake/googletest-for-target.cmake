# Included at the end of project() by the cross toolchain files: builds
# GoogleTest for the target from source, so that the tests' find_package(GTest)
# finds these targets instead of the host's libraries.

set(QUORRIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for the target (Debian package googletest)")

if(QUORRIN_BUILD_TESTS OR NOT DEFINED QUORRIN_BUILD_TESTS)
  if(NOT EXISTS ${QUORRIN_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QUORRIN_GTEST_SOURCE_DIR}: "
                        "install the googletest package or set QUORRIN_GTEST_SOURCE_DIR")
  endif()
  include(FetchContent)
  # Nothing is downloaded: the sources are already on disk. OVERRIDE_FIND_PACKAGE
  # makes a later find_package(GTest) take these targets.
  FetchContent_Declare(GTest SOURCE_DIR ${QUORRIN_GTEST_SOURCE_DIR} OVERRIDE_FIND_PACKAGE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "")
  FetchContent_MakeAvailable(GTest)
endif()
