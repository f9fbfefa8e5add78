# Run by CPack while it stages the Debian package: the files every Debian package carries in
# /usr/share/doc/<package>, the copyright and the compressed changelog, which an installation by
# `cmake --install` has no use for, and TELSKAR.COM, the program for the PC itself, to copy to a
# DOS disk from /usr/share/telskar. Install.cmake fills in the folders.
# file(INSTALL) puts DESTDIR, the staging folder, before the path itself.
set(doc_dir "${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/telskar")
file(INSTALL "@PROJECT_SOURCE_DIR@/packaging/copyright"
     "@PROJECT_BINARY_DIR@/packaging/changelog.gz"
     DESTINATION "${doc_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)

# The package always carries TELSKAR.COM: a build without the DOS tools cannot make it.
set(dos_com "@TELSKAR_DOS_COM@")
if(NOT EXISTS "${dos_com}")
  message(FATAL_ERROR "The package needs ${dos_com}: install the DOS tools (scripts/install-deps "
                      "package) and build again")
endif()
file(INSTALL "${dos_com}" DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/share/telskar"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)
