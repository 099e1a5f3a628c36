# The Windows ZIP: quorrin.exe (static, needs no DLL), the README and the
# license, in one folder. Included by the top-level CMakeLists.txt on Windows
# instead of the Debian install rules, once the quorrin target exists:
#
#   cmake --build build/windows && (cd build/windows && cpack)
include_guard(GLOBAL)

install(TARGETS quorrin RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorrin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "embed files into one HTML page as data: URIs")
# quorrin-0.1.0-windows-x86_64.zip, unpacking into a folder of the same name.
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

include(CPack)
