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

# The seam's Windows side (platform/os/windows) part by part: what needs a part that is not
# written yet stays out of the build, and comes in by itself once the part's file is there.
#   program  (the executable's path): the core plug-ins, so the shell and the headless back-end
#   loopback (sockets): the oauth listener, and the plug-ins' argument tests that link it
#   files    (exclusive creation): the report downloads (src/)
# The shell (src/) and its grants (config/) need all three. The toolkit back-end (GTK) and the
# tests that drive it are Linux's; the benchmarks compare against Linux programs.
set(TESSAMO_WINDOWS_SEAM_MISSING "")
foreach(part program loopback files)
  if(NOT EXISTS "${CMAKE_CURRENT_LIST_DIR}/../platform/os/windows/${part}.cpp")
    list(APPEND TESSAMO_WINDOWS_SEAM_MISSING ${part})
  endif()
endforeach()
if(TESSAMO_WINDOWS_SEAM_MISSING)
  message(STATUS "Windows seam parts not written yet: ${TESSAMO_WINDOWS_SEAM_MISSING}")
endif()
if("program" IN_LIST TESSAMO_WINDOWS_SEAM_MISSING)
  list(APPEND TESSAMO_SKIP_PARTS platform/core/plugins platform/core/shell platform/headless)
endif()
if("loopback" IN_LIST TESSAMO_WINDOWS_SEAM_MISSING)
  list(APPEND TESSAMO_SKIP_PARTS platform/plugins/oauth platform/plugins/tests)
endif()
if(TESSAMO_WINDOWS_SEAM_MISSING)
  list(APPEND TESSAMO_SKIP_PARTS config src)
endif()
list(APPEND TESSAMO_SKIP_PARTS platform/gtk platform/js tests bench)
# Until a web view back-end for Windows exists, the program runs on the headless one.
set(TESSAMO_BACKEND headless)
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
