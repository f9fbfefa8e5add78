# What `cmake --install` and the Debian package put on a user's machine: the program, its manual
# page, and the desktop entry and icon that let a desktop's menu offer it.
include(GNUInstallDirs)

# Manual pages and changelogs are installed compressed, as man and Debian expect: -n leaves the
# name and time out, so the same source always gives the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(pair "telskar.1;telskar.1.gz" "changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/packaging/${source})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9nc ${PROJECT_SOURCE_DIR}/packaging/${source}
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/${target} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS telskar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/telskar.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
set(CPACK_PACKAGE_CONTACT "TELSKAR developers <developers@telskar.example>")
# A native package, made by the project from its own sources: its version is the program's, with
# no Debian revision, and its changelog is packaging/changelog, whose newest entry names the same.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adjust a monitor with an alignment pattern and a colour chart")
# The first line of the control file's description is the summary; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "From a full-screen menu it offers an alignment pattern (thin white lines,
crosses and sample words on a 640 x 200 two-colour screen) to judge geometry,
convergence and sharpness, and a chart of all 128 colour pairs of the 80 x 25
text mode to set brightness, tint, colour and contrast. It runs on an emulated
PC display of its own, shown in a window or in the terminal; and, copied from
/usr/share/telskar/TELSKAR.COM to a DOS disk or booted from the floppy image
TELSKAR.IMG beside it, on a real PC (a 386 or later).")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET telskar_window)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.18)")
endif()
# The DEB generator installs under /usr by default, which is what a package wants.
set(CPACK_STRIP_FILES ON)
# The copyright and changelog that Debian wants in /usr/share/doc/telskar, in the package only.
configure_file(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake ${PROJECT_BINARY_DIR}/DebianDocs.cmake
               @ONLY)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/DebianDocs.cmake)
# A source package holds the sources alone, not build trees or the repository.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/_CPack_Packages/")
include(CPack)
