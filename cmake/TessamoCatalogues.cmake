# tessamo_catalogues(<domain> PO_DIR <dir> SOURCE_DIRS <dir>... KEYWORDS <keyword>...): compiles
# <dir>/<language>.po into share/locale/<language>/LC_MESSAGES/<domain>.mo in the build tree
# (where the programs look first) and installs it; a unit test checks that every message that
# the sources pass to the keywords (gettext's xgettext syntax, "name" or "name:1,2" for plurals)
# is translated in every catalogue.
include(GNUInstallDirs)
find_program(TESSAMO_MSGFMT msgfmt REQUIRED)
find_program(TESSAMO_XGETTEXT xgettext REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(tessamo_catalogues domain)
  cmake_parse_arguments(C "" "PO_DIR" "SOURCE_DIRS;KEYWORDS" ${ARGN})
  file(GLOB po_files CONFIGURE_DEPENDS "${C_PO_DIR}/*.po")
  list(SORT po_files)
  set(compiled)
  foreach(po IN LISTS po_files)
    get_filename_component(language "${po}" NAME_WE)
    set(folder "${CMAKE_BINARY_DIR}/share/locale/${language}/LC_MESSAGES")
    add_custom_command(OUTPUT "${folder}/${domain}.mo"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND "${TESSAMO_MSGFMT}" --check -o "${folder}/${domain}.mo" "${po}"
      DEPENDS "${po}" VERBATIM)
    list(APPEND compiled "${folder}/${domain}.mo")
    install(FILES "${folder}/${domain}.mo"
            DESTINATION "${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES")
  endforeach()
  add_custom_target(${domain}_catalogues ALL DEPENDS ${compiled})
  if(BUILD_TESTING)
    set(keyword_args)
    foreach(keyword IN LISTS C_KEYWORDS)
      list(APPEND keyword_args --keyword "${keyword}")
    endforeach()
    add_test(NAME unit.${domain}_catalogues
      COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/check_catalogues.py"
              --xgettext "${TESSAMO_XGETTEXT}" ${keyword_args}
              --sources ${C_SOURCE_DIRS} --catalogues ${po_files})
    set_tests_properties(unit.${domain}_catalogues PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endfunction()

if(BUILD_TESTING AND NOT WIN32)
  add_test(NAME unit.catalogue_check
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/check_catalogues_test.py")
  set_tests_properties(unit.catalogue_check PROPERTIES LABELS unit TIMEOUT 120)
endif()
