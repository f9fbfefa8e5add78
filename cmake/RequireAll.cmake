# Where TELSKAR_REQUIRE_ALL is on (the ci preset), configuring fails without a tool the tests
# use, rather than building less and reporting the tests that need it as skipped. What to
# require is the test profile of scripts/install-deps, asked for the packages it lacks.
if(NOT TELSKAR_REQUIRE_ALL)
  return()
endif()
execute_process(
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/install-deps --missing test
  OUTPUT_VARIABLE telskar_missing_packages ERROR_VARIABLE telskar_missing_error
  RESULT_VARIABLE telskar_missing_status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT telskar_missing_status EQUAL 0)
  message(FATAL_ERROR "TELSKAR_REQUIRE_ALL: cannot tell which packages of the test profile are "
                      "missing:\n${telskar_missing_error}")
endif()
if(telskar_missing_packages)
  string(REPLACE "\n" " " telskar_missing_packages "${telskar_missing_packages}")
  message(FATAL_ERROR "TELSKAR_REQUIRE_ALL: these Debian packages of the test profile are "
                      "missing: ${telskar_missing_packages}. scripts/install-deps test (or make "
                      "deps) installs them.")
endif()
