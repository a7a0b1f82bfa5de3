# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, the POSIX-thread variant: the
# win32-thread variant of GCC 12 has no std::thread or std::mutex.
#
# TESSAMO_WINDOWS_DEPS: prefixes with the target's libraries that Debian does not ship for MinGW
# (ICU, GoogleTest, nlohmann-json), TESSAMO_WINEPREFIX: the Wine prefix that runs the programs,
# TESSAMO_WINE_HOME: the Unix home Wine sees then; scripts/windows/deps.sh makes them and names
# them in an initial cache.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSAMO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSAMO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSAMO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSAMO_MINGW_TRIPLE}-windres)

# Headers and libraries of the target only; programs (code generators, Python) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TESSAMO_MINGW_TRIPLE} ${TESSAMO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSAMO_WINDOWS_DEPS TESSAMO_WINEPREFIX
     TESSAMO_WINE_HOME)

# One self-contained .exe per program: the C and C++ run-times and winpthreads linked in, so
# nothing has to be copied beside it, for Wine or for a user.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# What CMake runs instead of a built program (CTest's tests among them): Wine, quiet, in its own
# prefix, never asking to install Mono or Gecko.
find_program(TESSAMO_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(TESSAMO_WINE64)
  set(wine_environment WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
  if(TESSAMO_WINEPREFIX)
    list(APPEND wine_environment "WINEPREFIX=${TESSAMO_WINEPREFIX}")
  endif()
  # Wine links the Windows user's folders to folders of the Unix home: the tests get an empty
  # home of their own, so nothing they do reaches a real one.
  if(TESSAMO_WINE_HOME)
    list(PREPEND wine_environment -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME
         -u XDG_DOWNLOAD_DIR)
    list(APPEND wine_environment "HOME=${TESSAMO_WINE_HOME}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${wine_environment} "${TESSAMO_WINE64}")
endif()
