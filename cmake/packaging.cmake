# Install rules and the Debian package (`make deb`, or `cpack -G DEB` in the build folder).
#
# Installed layout, relative to the prefix (/usr in the package):
#   bin/quorvel, bin/quorvel-scan               the programs on the PATH
#   lib/quorvel/quorvel-worker                  the engine worker, found from bin/ by its path
#   share/applications, share/metainfo, share/icons/hicolor   menu entry, AppStream, icon
#   share/man/man1                              manual pages
#   share/quorvel/samples                       sample pictures with their expected texts
set(QUORVEL_APP_ID org.quorvel.Quorvel)
set(QUORVEL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QUORVEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS quorvel quorvel-scan RUNTIME DESTINATION bin)
install(TARGETS quorvel-worker RUNTIME DESTINATION ${QUORVEL_WORKER_INSTALL_DIR})

install(FILES ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.desktop DESTINATION share/applications)
configure_file(${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.metainfo.xml
               ${QUORVEL_GENERATED_DIR}/${QUORVEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${QUORVEL_GENERATED_DIR}/${QUORVEL_APP_ID}.metainfo.xml DESTINATION share/metainfo)

install(FILES ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.svg
        DESTINATION share/icons/hicolor/scalable/apps)
# A bitmap for menus that do not draw SVG, rendered from the same drawing.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
    set(QUORVEL_ICON_PNG ${QUORVEL_GENERATED_DIR}/${QUORVEL_APP_ID}.png)
    add_custom_command(OUTPUT ${QUORVEL_ICON_PNG}
        COMMAND ${RSVG_CONVERT} --width 256 --height 256
                --output ${QUORVEL_ICON_PNG} ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.svg
        DEPENDS ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.svg
        COMMENT "Rendering the 256 x 256 icon")
    add_custom_target(quorvel-icon ALL DEPENDS ${QUORVEL_ICON_PNG})
    install(FILES ${QUORVEL_ICON_PNG} DESTINATION share/icons/hicolor/256x256/apps)
else()
    message(STATUS "rsvg-convert not found: the package carries the SVG icon only")
endif()

# Debian keeps manual pages compressed.
set(QUORVEL_MAN_PAGES quorvel quorvel-scan)
set(QUORVEL_MAN_OUTPUTS "")
foreach(page ${QUORVEL_MAN_PAGES})
    configure_file(${QUORVEL_PACKAGING_DIR}/man/${page}.1 ${QUORVEL_GENERATED_DIR}/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${QUORVEL_GENERATED_DIR}/${page}.1.gz
        COMMAND gzip -9 -n -f -k ${QUORVEL_GENERATED_DIR}/${page}.1
        DEPENDS ${QUORVEL_GENERATED_DIR}/${page}.1)
    list(APPEND QUORVEL_MAN_OUTPUTS ${QUORVEL_GENERATED_DIR}/${page}.1.gz)
endforeach()
add_custom_target(quorvel-man-pages ALL DEPENDS ${QUORVEL_MAN_OUTPUTS})
install(FILES ${QUORVEL_MAN_OUTPUTS} DESTINATION share/man/man1)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples/ DESTINATION share/quorvel/samples
        FILES_MATCHING PATTERN "*.png" PATTERN "*.txt")
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/quorvel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvel developers <developers@quorvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live reader of barcodes and 2D codes for webcams")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvel turns a webcam into a live reader of barcodes and 2D codes: EAN/UPC,\n"
    "Code-39, Code-93, Code-128, Codabar, ITF, QR Code, Data Matrix, Aztec and PDF417.\n"
    "The window shows the mirrored live picture with an outline over each code read,\n"
    "keeps a history and can log every read to a daily CSV file. quorvel-scan reads\n"
    "pictures, videos and cameras from the command line. The interface is Japanese.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The shared libraries the programs link, as dpkg-shlibdeps finds them; the fonts the window
# draws its Japanese labels with; the toolkit's Japanese texts of its own dialogs and buttons;
# Qt's SQLite driver, a plugin that keeps the lasting history.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk | fonts-ipafont-gothic, fonts-liberation, qt6-translations-l10n, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "v4l-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
