# The one place where tests are marked slow. A GoogleTest case whose test-suite name ends in "Slow"
# (KernelSlow.HundredThousandDigits, Paths/EngineSlow.X/Avx2) gets the ctest label "slow", which the fast
# test set leaves out; one whose suite name ends in "VerySlow" gets "very_slow" as well, which the sanitized
# test sets leave out too (those cases take minutes under the sanitizers). A whole test executable or script
# that is slow gets the same labels on its add_test.
include_guard(GLOBAL)
include(GoogleTest)

# vellomar_discover_tests(<gtest executable> <label>): every case of the executable becomes a ctest test
# with <label>, and "slow" (and "very_slow") by its suite name as above.
function(vellomar_discover_tests target label)
  set(list_var vellomar_${target}_tests)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${list_var} PROPERTIES LABELS ${label})
  # gtest_discover_tests' PROPERTIES cannot carry a list, so the slow labels are set once its file has run.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_slow_labels.cmake)
  file(CONFIGURE OUTPUT ${labels_file} @ONLY CONTENT [=[
foreach(test IN LISTS @list_var@)
  if(test MATCHES "^([A-Za-z0-9_]+/)?[A-Za-z0-9_]*VerySlow\\.")
    set_tests_properties("${test}" PROPERTIES LABELS "@label@;slow;very_slow")
  elseif(test MATCHES "^([A-Za-z0-9_]+/)?[A-Za-z0-9_]*Slow\\.")
    set_tests_properties("${test}" PROPERTIES LABELS "@label@;slow")
  endif()
endforeach()
]=])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
