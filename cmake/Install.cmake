# What `cmake --install` and the Debian package put on a user's machine: the program, its manual
# page, and the desktop entry and icon that let a desktop's menu offer it.
include(GNUInstallDirs)

install(TARGETS telskar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/telskar.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/telskar.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/telskar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package: `make package` (or `cpack` in the build dir) writes telskar_<version>_<arch>.deb
# there. Its dependencies come from the libraries the binary really loads (dpkg-shlibdeps), so no
# development package is in. SDL2 is loaded only when a window opens, which dpkg-shlibdeps cannot
# see: its runtime package is named here (2.0.18 brought SDL_GetTicks64, the newest we call).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telskar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TELSKAR developers")
set(CPACK_PACKAGE_CONTACT "TELSKAR developers <telskar@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adjust a monitor with an alignment pattern and a colour chart")
# The first line of the control file's description is the summary; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "From a full-screen menu it offers an alignment pattern (thin white lines, crosses
and sample words on a 640 x 200 two-colour screen) to judge geometry, convergence
and sharpness, and a chart of all 128 colour pairs of the 80 x 25 text mode to set
brightness, tint, colour and contrast. It runs on an emulated PC display of its
own, shown in a window or in the terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET telskar_window)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.18)")
endif()
# The DEB generator installs under /usr by default, which is what a package wants.
set(CPACK_STRIP_FILES ON)
# A source package holds the sources alone, not build trees or the repository.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/_CPack_Packages/")
include(CPack)
