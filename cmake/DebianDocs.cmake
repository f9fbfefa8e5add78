# Run by CPack while it stages the Debian package: the files every Debian package carries in
# /usr/share/doc/<package>, the copyright and the compressed changelog, which an installation by
# `cmake --install` has no use for, and TELSKAR.COM, the program for the PC itself, to copy to a
# DOS disk from /usr/share/telskar, with TELSKAR.IMG beside it, the floppy that boots it on a PC
# without DOS. Install.cmake fills in the folders.
# file(INSTALL) puts DESTDIR, the staging folder, before the path itself.
set(doc_dir "${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/telskar")
file(INSTALL "@PROJECT_SOURCE_DIR@/packaging/copyright"
     "@PROJECT_BINARY_DIR@/packaging/changelog.gz"
     DESTINATION "${doc_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)

# The package always carries TELSKAR.COM and TELSKAR.IMG: a build without the DOS tools cannot
# make them.
set(dos_files "@TELSKAR_DOS_COM@" "@TELSKAR_DOS_IMG@")
foreach(dos_file IN LISTS dos_files)
  if(NOT EXISTS "${dos_file}")
    message(FATAL_ERROR "The package needs ${dos_file}: install the DOS tools (scripts/install-deps "
                        "package) and build again")
  endif()
endforeach()
file(INSTALL ${dos_files} DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/share/telskar"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)
