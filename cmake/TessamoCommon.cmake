# Shared build settings: dependencies, warnings, sanitizers and small helpers that every part uses.

find_package(Threads REQUIRED)
if(WIN32)
  # ICU's static libraries (scripts/windows/deps.sh): the data library comes with them, in link
  # order, and the headers must not declare ICU's functions as imported from a DLL.
  find_package(ICU REQUIRED COMPONENTS uc i18n data)
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data)
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
  set_property(TARGET ICU::i18n APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)
else()
  find_package(PkgConfig REQUIRED)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
endif()
find_package(nlohmann_json 3 REQUIRED)
if(NOT TESSAMO_UNIT_ONLY AND NOT WIN32)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(WEBKIT_EXT REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst)
endif()
if(NOT WIN32)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
endif()
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TESSAMO_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Warnings for our own targets only; third-party headers come in as system includes.
add_library(tessamo_warnings INTERFACE)
target_compile_options(tessamo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  $<$<BOOL:${TESSAMO_WERROR}>:-Werror>)

if(TESSAMO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Folders (relative to the project root) to leave out of the build, e.g. while one is rewritten.
set(TESSAMO_SKIP_PARTS "" CACHE STRING "project folders to leave out of the build")

function(tessamo_part_wanted dir out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  if(rel IN_LIST TESSAMO_SKIP_PARTS)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# tessamo_add_parts(dir...): add_subdirectory for each folder that has a CMakeLists.txt.
function(tessamo_add_parts)
  foreach(dir IN LISTS ARGN)
    tessamo_part_wanted("${dir}" wanted)
    if(wanted AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()

# tessamo_add_subfolders(): add every direct subfolder that has a CMakeLists.txt, so that
# independent parts (benchmarks, end-to-end suites) add themselves without editing a list.
function(tessamo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    tessamo_part_wanted("${child}" wanted)
    if(wanted AND IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# tessamo_unit_test(name SOURCES ... LIBS ...): a GoogleTest program registered as one CTest
# test named unit.<name>; it runs from the source root so that ../shared resolves as in CI.
function(tessamo_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main tessamo_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME unit.${name} COMMAND ${name} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  set_tests_properties(unit.${name} PROPERTIES LABELS unit TIMEOUT 600)
endfunction()
