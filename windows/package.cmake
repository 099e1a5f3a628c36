# What a Windows user gets: quorrin.exe (static, needs no DLL), README.txt
# and LICENSE.txt with CR LF line ends, as a ZIP (target `zip`, see
# make-zip.py) and as an installer (target `msi`, see make-msi.sh), each the
# same bytes for the same commit (see source-stamp.sh). Included by the
# top-level CMakeLists.txt on Windows instead of the Debian install rules,
# once the quorrin target exists; windows/release.sh makes the whole release.
include_guard(GLOBAL)

set(QUORRIN_PACKAGE_NAME quorrin-${PROJECT_VERSION}-windows-x86_64)
set(QUORRIN_DOCS_DIR ${PROJECT_BINARY_DIR}/windows)
string(LENGTH "${QUORRIN_PRODUCT_NAME} ${PROJECT_VERSION} for Windows" title_length)
string(REPEAT "=" ${title_length} QUORRIN_README_RULE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${QUORRIN_DOCS_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${QUORRIN_DOCS_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS quorrin RUNTIME DESTINATION .)
install(FILES ${QUORRIN_DOCS_DIR}/README.txt ${QUORRIN_DOCS_DIR}/LICENSE.txt DESTINATION .)

# quorrin-0.1.0-windows-x86_64.zip, unpacking into a folder of the same name.
# Not part of the build: the release may sign the exe first.
set(zip ${PROJECT_BINARY_DIR}/${QUORRIN_PACKAGE_NAME}.zip)
add_custom_command(OUTPUT ${zip}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/source-stamp.sh ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make-zip.py
          ${zip} $<TARGET_FILE:quorrin> ${QUORRIN_DOCS_DIR}/README.txt ${QUORRIN_DOCS_DIR}/LICENSE.txt
  DEPENDS quorrin ${QUORRIN_DOCS_DIR}/README.txt ${QUORRIN_DOCS_DIR}/LICENSE.txt
          ${CMAKE_CURRENT_LIST_DIR}/make-zip.py ${CMAKE_CURRENT_LIST_DIR}/source-stamp.sh
  COMMENT "Packing ${QUORRIN_PACKAGE_NAME}.zip" VERBATIM)
add_custom_target(zip DEPENDS ${zip})

# The package-manager manifests, everything in them but the ZIP's hash, which
# windows/manifests.py puts in once the ZIP is made. They name where the
# project lives and where the ZIP is published, which nothing here knows: with
# no homepage given (here or in the environment) there are no manifests, and
# windows/release.sh says so. The ZIP's address is the homepage's releases
# unless it is given too.
set(QUORRIN_HOMEPAGE "$ENV{QUORRIN_HOMEPAGE}" CACHE STRING "Where the manifests say the project lives")
set(QUORRIN_DOWNLOAD_URL "$ENV{QUORRIN_DOWNLOAD_URL}" CACHE STRING
    "Where the manifests say the ZIP is published (default: the homepage's releases/download/vVERSION)")
if(NOT QUORRIN_DOWNLOAD_URL AND QUORRIN_HOMEPAGE)
  set(QUORRIN_DOWNLOAD_URL "${QUORRIN_HOMEPAGE}/releases/download/v${PROJECT_VERSION}")
endif()
file(REMOVE_RECURSE ${QUORRIN_DOCS_DIR}/manifests)
if(QUORRIN_HOMEPAGE)
  set(QUORRIN_ZIP_SHA256 "@QUORRIN_ZIP_SHA256@")  # kept for manifests.py
  foreach(template scoop/quorrin.json winget/Quorrin.Quorrin.yaml winget/Quorrin.Quorrin.installer.yaml
                   winget/Quorrin.Quorrin.locale.en-US.yaml)
    get_filename_component(name ${template} NAME)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${template}.in ${QUORRIN_DOCS_DIR}/manifests/${name} @ONLY)
  endforeach()
endif()

# The installer, from the same three files, with wixl and msibuild (Debian's
# msitools). Only where they are installed.
find_program(QUORRIN_WIXL wixl)
find_program(QUORRIN_MSIBUILD msibuild)
if(QUORRIN_WIXL AND QUORRIN_MSIBUILD)
  set(msi ${PROJECT_BINARY_DIR}/${QUORRIN_PACKAGE_NAME}.msi)
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quorrin> ${QUORRIN_DOCS_DIR}/
    COMMAND ${CMAKE_COMMAND} -E env WIXL=${QUORRIN_WIXL} MSIBUILD=${QUORRIN_MSIBUILD}
            bash ${CMAKE_CURRENT_LIST_DIR}/make-msi.sh ${msi} ${PROJECT_VERSION} ${QUORRIN_DOCS_DIR}
            ${QUORRIN_ICON} ${QUORRIN_PUBLISHER} ${PROJECT_DESCRIPTION}
    DEPENDS quorrin ${QUORRIN_ICON} ${QUORRIN_DOCS_DIR}/README.txt ${QUORRIN_DOCS_DIR}/LICENSE.txt
            ${CMAKE_CURRENT_LIST_DIR}/make-msi.sh ${CMAKE_CURRENT_LIST_DIR}/quorrin.wxs
            ${CMAKE_CURRENT_LIST_DIR}/msi-stamp.py ${CMAKE_CURRENT_LIST_DIR}/source-stamp.sh
    COMMENT "Building ${QUORRIN_PACKAGE_NAME}.msi" VERBATIM)
  add_custom_target(msi DEPENDS ${msi})
endif()
