# The browser build's cases: the site, built with emscripten into web/ of this build dir (kept
# between runs, so that only a change rebuilds it), in headless Chromium over the DevTools
# protocol; screenshots compared with the golden screens as the tests draw them, and with the
# renderer's picture of a headless run.
add_executable(browser_tool ${CMAKE_CURRENT_LIST_DIR}/browser_tool.cpp)
# zlib unpacks Chromium's PNG screenshots.
find_package(ZLIB REQUIRED)
target_link_libraries(browser_tool PRIVATE telskar_shell telskar_shot_check ZLIB::ZLIB
                                             telskar_warnings)

set(web_dir ${CMAKE_BINARY_DIR}/web)
add_test(NAME e2e.browser.site
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-web ${PROJECT_SOURCE_DIR} ${web_dir})
set_tests_properties(e2e.browser.site PROPERTIES LABELS "e2e;browser" TIMEOUT 600
                     SKIP_RETURN_CODE 77 FIXTURES_SETUP browser_site)

telskar_e2e_suite(browser SCRIPT browser_e2e.py TIMEOUT 120 FIXTURE browser_site
                  ARGS CASE ${web_dir}/site $<TARGET_FILE:browser_tool>)

# The pages in Chromium and Firefox: the one-file page opened from a file, the site's
# index.html opened as a file, and the site with its WebAssembly late.
telskar_e2e_suite(browser_pages SCRIPT browser_pages_e2e.py LABEL browser TIMEOUT 120
                  FIXTURE browser_site ARGS CASE ${web_dir} $<TARGET_FILE:browser_tool>)
