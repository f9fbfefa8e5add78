# The browser's static site: the page, its script and what emcc made of the program, in site/
# of the build dir. Nothing else is loaded: no third-party script, no network request beyond
# these files.
set(TELSKAR_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(page_dir ${PROJECT_SOURCE_DIR}/display/frontends/browser)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TELSKAR_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_dir}/index.html ${page_dir}/page.js
          $<TARGET_FILE_DIR:telskar>/telskar.js $<TARGET_FILE_DIR:telskar>/telskar.wasm
          ${TELSKAR_SITE_DIR}
  DEPENDS telskar ${page_dir}/index.html ${page_dir}/page.js
  COMMENT "Writing the browser's site into ${TELSKAR_SITE_DIR}"
  VERBATIM)

# The same page in one file, for a browser that opens it from a disk with no web server.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TELSKAR_ONE_FILE_PAGE ${CMAKE_BINARY_DIR}/telskar.html)
set(one_file_script ${PROJECT_SOURCE_DIR}/scripts/one-file-page)
add_custom_command(OUTPUT ${TELSKAR_ONE_FILE_PAGE}
  COMMAND Python3::Interpreter ${one_file_script} ${TELSKAR_SITE_DIR} ${TELSKAR_ONE_FILE_PAGE}
  DEPENDS site telskar ${one_file_script} ${page_dir}/index.html ${page_dir}/page.js
  COMMENT "Writing the page in one file, ${TELSKAR_ONE_FILE_PAGE}"
  VERBATIM)
add_custom_target(one_file_page ALL DEPENDS ${TELSKAR_ONE_FILE_PAGE})
