# The Debian package: `make package` (cpack in the build tree) writes build/tessamo_0.1.0_amd64.deb
# with /usr/bin/tessamo, the product's address built in (TESSAMO_SITE_URL). The same tree also
# has build/CPackConfig-local.cmake, the package with the local test site's address
# (tessamo-local as /usr/bin/tessamo), which the package tests install and run.

include(GNUInstallDirs)

set(TESSAMO_PACKAGE_CONTACT "tessamo@larkspindale.health" CACHE STRING
    "e-mail address of the package's maintainer")
set(TESSAMO_HOMEPAGE "https://app.tessamo.ai/" CACHE STRING "the product's home page")
set(TESSAMO_SCREENSHOT_URL "https://app.tessamo.ai/desktop/screenshot.png" CACHE STRING
    "where the AppStream screenshot (docs/screenshot.png) is published")
# The summary and version are the built-in configuration's package information.
file(READ "${PROJECT_SOURCE_DIR}/config/tessamo.conf.json" configuration)
string(JSON TESSAMO_PACKAGE_SUMMARY GET "${configuration}" package description)
string(JSON configured_version GET "${configuration}" package version)
if(NOT configured_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "config/tessamo.conf.json says version ${configured_version}, "
                      "CMakeLists.txt ${PROJECT_VERSION}: the package would contradict the program")
endif()

set(packaging "${PROJECT_SOURCE_DIR}/packaging")
set(generated "${CMAKE_BINARY_DIR}/packaging")
set(doc "${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME}")

configure_file("${packaging}/health.larkspindale.tessamo.metainfo.xml.in"
               "${generated}/health.larkspindale.tessamo.metainfo.xml" @ONLY)
configure_file("${packaging}/changelog" "${generated}/changelog" @ONLY)

# Debian wants the changelog and manual page compressed, without a time stamp in the header.
find_program(TESSAMO_GZIP gzip REQUIRED)
set(compressed)
foreach(pair "${generated}/changelog;changelog.gz" "${packaging}/tessamo.1;tessamo.1.gz")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(OUTPUT "${generated}/${name}"
    COMMAND "${TESSAMO_GZIP}" -9nc "${source}" > "${generated}/${name}"
    DEPENDS "${source}" VERBATIM)
  list(APPEND compressed "${generated}/${name}")
endforeach()
add_custom_target(tessamo_package_files ALL DEPENDS ${compressed})

install(FILES "${generated}/health.larkspindale.tessamo.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${packaging}/copyright" "${generated}/changelog.gz" DESTINATION "${doc}")
install(FILES "${generated}/tessamo.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${packaging}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME ${PROJECT_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR larkspindale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TESSAMO_PACKAGE_SUMMARY}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tessamo helps pathologists write lung pathology reports. This desktop"
  "program opens the reporting application from Tessamo's site in a window"
  "of its own and adds what a browser tab cannot give:"
  " - quick dictation from anywhere with Ctrl+Shift+Space, in a small bar"
  "   that stays on top;"
  " - reports saved into the Downloads folder, never over an existing file;"
  " - sign-in through the organisation's identity provider in the system"
  "   browser."
  "One instance runs per user and display; starting it again brings the"
  "running window forward.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "larkspindale <${TESSAMO_PACKAGE_CONTACT}>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSAMO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Dictation records through GStreamer's PulseAudio source: without it the page gets no
# microphone, so it is a dependency (dpkg-shlibdeps adds the libraries to it). WebKit's spell
# checking needs a dictionary. Notifications are shown by the desktop's own service.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-pulseaudio")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-good, hunspell-en-us | hunspell-dictionary")
# Everything but the program itself, then the program with one address or the other.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;/")
include(CPack)

if(TARGET tessamo-local)
  install(PROGRAMS "$<TARGET_FILE:tessamo-local>" DESTINATION "${CMAKE_INSTALL_BINDIR}"
          RENAME ${PROJECT_NAME} COMPONENT local_site EXCLUDE_FROM_ALL)
  file(WRITE "${CMAKE_BINARY_DIR}/CPackConfig-local.cmake"
       "include(\"${CMAKE_BINARY_DIR}/CPackConfig.cmake\")\n"
       "set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};local_site;/\")\n"
       "set(CPACK_PACKAGE_DIRECTORY \"${CMAKE_BINARY_DIR}/package-local\")\n")
endif()
