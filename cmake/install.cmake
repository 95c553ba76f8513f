# Install rules and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]     the program, its desktop entry, icons,
#                                            AppStream metainfo, manual page, licence
#   cpack --config BUILD/CPackConfig.cmake   kakemato_VERSION_ARCH.deb (installs to /usr)
#
# Included from the top-level CMakeLists.txt after every add_subdirectory, so that
# the program's target is known here. Without Qt there is no program; the rest
# is installed all the same.
include(GNUInstallDirs)

set(KAKEMATO_APP_ID io.github.kakemato.Kakemato)
set(KAKEMATO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KAKEMATO_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(KAKEMATO_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kakemato)

if(TARGET kakemato)
  install(TARGETS kakemato RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${KAKEMATO_PACKAGING_DIR}/${KAKEMATO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KAKEMATO_PACKAGING_DIR}/${KAKEMATO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The 32 x 32 artwork and its nearest-neighbour enlargements.
foreach(size 32 64 128 256)
  if(size EQUAL 32)
    set(icon ${PROJECT_SOURCE_DIR}/assets/icon/kakemato.png)
  else()
    set(icon ${PROJECT_SOURCE_DIR}/assets/icon/kakemato-${size}.png)
  endif()
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kakemato.png)
endforeach()

# The manual page carries the version and is installed compressed, byte for byte
# the same at every build (gzip -n: no name, no time stamp).
configure_file(${KAKEMATO_PACKAGING_DIR}/kakemato.6.in ${KAKEMATO_PACKAGING_OUT}/kakemato.6 @ONLY)
find_program(KAKEMATO_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${KAKEMATO_PACKAGING_OUT}/kakemato.6.gz
  COMMAND ${KAKEMATO_GZIP} -9 -n -c ${KAKEMATO_PACKAGING_OUT}/kakemato.6 > ${KAKEMATO_PACKAGING_OUT}/kakemato.6.gz
  DEPENDS ${KAKEMATO_PACKAGING_OUT}/kakemato.6
  COMMENT "Compressing the manual page")
add_custom_target(kakemato_manpage ALL DEPENDS ${KAKEMATO_PACKAGING_OUT}/kakemato.6.gz)
install(FILES ${KAKEMATO_PACKAGING_OUT}/kakemato.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The licence, and the same text as a Debian copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KAKEMATO_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" KAKEMATO_LICENSE_BODY "${KAKEMATO_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" KAKEMATO_LICENSE_BODY "${KAKEMATO_LICENSE_BODY}")
string(REGEX REPLACE "\n\n" "\n.\n" KAKEMATO_LICENSE_BODY "${KAKEMATO_LICENSE_BODY}")
string(REGEX REPLACE "\n" "\n " KAKEMATO_LICENSE_BODY "${KAKEMATO_LICENSE_BODY}")
file(CONFIGURE OUTPUT ${KAKEMATO_PACKAGING_OUT}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kakemato

Files: *
Copyright: 2026 The Kakemato developers
License: MIT

License: MIT
 ${KAKEMATO_LICENSE_BODY}
" @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${KAKEMATO_PACKAGING_OUT}/copyright DESTINATION ${KAKEMATO_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kakemato)
set(CPACK_PACKAGE_VENDOR "The Kakemato developers")
set(CPACK_PACKAGE_CONTACT "Kakemato developers <kakemato@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mounted archery game on the desktop")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Kakemato is a small game of mounted archery played on the desktop itself.\n"
  "A horse and rider gallop along the bottom of the screen; every left press\n"
  "looses an arrow straight up at three diamond targets that hang from the\n"
  "top edge. Each sprite is shown through a shaped, always-on-top window, so\n"
  "the rest of the desktop stays visible and usable.\n"
  "\n"
  "It needs an X11 desktop, or XWayland on a Wayland session.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries come from dpkg-shlibdeps (Qt's X11 platform plug-in comes
# with libqt6gui6); the fonts of the texts, which Qt finds only at run time, on top.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-mincho, fonts-ipafont-gothic, fonts-liberation")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/")
include(CPack)
