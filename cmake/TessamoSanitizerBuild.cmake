# Builds the same tree again under ASan+UBSan in <build>/asan (unit tests only) and runs its
# unit tests as one CTest test of this build, so that one `ctest` covers both.
include(ExternalProject)
ExternalProject_Add(tessamo_asan
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${CMAKE_BINARY_DIR}/asan"
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Debug
    -DTESSAMO_SANITIZE=ON
    -DTESSAMO_UNIT_ONLY=ON
    -DTESSAMO_BENCH=OFF
    -DTESSAMO_SANITIZER_TESTS=OFF
    -DTESSAMO_WERROR=${TESSAMO_WERROR}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  TEST_COMMAND ""
  USES_TERMINAL_BUILD ON)

add_test(NAME asan.unit
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${CMAKE_BINARY_DIR}/asan" -L unit --output-on-failure)
set_tests_properties(asan.unit PROPERTIES LABELS "asan" TIMEOUT 1800
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
