# The Windows build (cmake/mingw-w64-x86_64.cmake, `make test-windows`): what it builds today, and
# how its tests run under Wine.

# Resource scripts (windres).
enable_language(RC)

# What CMake found in an earlier cache of the dependencies is forgotten when they move.
if(NOT "${TESSAMO_WINDOWS_DEPS}" STREQUAL "${TESSAMO_WINDOWS_DEPS_SEEN}")
  get_cmake_property(cached CACHE_VARIABLES)
  foreach(variable IN LISTS cached)
    if(variable MATCHES "^(ICU_|_ICU_|GTest_DIR$|nlohmann_json_DIR$)")
      unset(${variable} CACHE)
    endif()
  endforeach()
  set(TESSAMO_WINDOWS_DEPS_SEEN "${TESSAMO_WINDOWS_DEPS}" CACHE INTERNAL "")
endif()

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(WARNING "no wine64: the Windows tests cannot run here")
endif()

# Parts that need the operating system behind a seam whose Windows side does not exist yet:
# single instance (D-Bus, Unix sockets), the oauth listener (POSIX sockets), the report
# downloads' file code (src/), the executable's own path (the app family, so the shell and the
# headless back-end), and everything built on them. The toolkit back-end (GTK) and the tests
# that drive it are Linux's; the benchmarks compare against Linux programs.
list(APPEND TESSAMO_SKIP_PARTS
  platform/gtk
  platform/core/shell
  platform/headless
  platform/services/single_instance
  platform/services/oauth
  platform/services/tests
  platform/js
  config
  src
  tests
  bench)
set(TESSAMO_BENCH OFF)
set(TESSAMO_SANITIZER_TESTS OFF)

# tessamo_windows_display_test(name SOURCES ... LIBS ...): a unit test that needs a desktop with
# a keyboard, labelled `display` as well as `unit`: it needs DISPLAY (make test-windows runs the
# tests on an Xvfb display, scripts/windows/with-xvfb.sh) and fails without one.
function(tessamo_windows_display_test name)
  tessamo_unit_test(${ARGV})
  set_tests_properties(unit.${name} PROPERTIES LABELS "unit;display")
  # Alone on the desktop: no other program's window may take the focus while keys go in.
  set_property(TEST unit.${name} PROPERTY RUN_SERIAL TRUE)
endfunction()
