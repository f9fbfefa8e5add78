# Run by CPack while it stages the Debian package: the files every Debian package carries in
# /usr/share/doc/<package>, the copyright and the compressed changelog, which an installation by
# `cmake --install` has no use for. Install.cmake fills in the folders.
# file(INSTALL) puts DESTDIR, the staging folder, before the path itself.
set(doc_dir "${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/telskar")
file(INSTALL "@PROJECT_SOURCE_DIR@/packaging/copyright"
     "@PROJECT_BINARY_DIR@/packaging/changelog.gz"
     DESTINATION "${doc_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)
