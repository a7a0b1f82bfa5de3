#!/usr/bin/env bash
# What the Windows cross-build needs beyond Debian's packages, built once per machine into a cache
# that outlives build trees (`make clean` keeps it): ICU from Debian's own source package (Debian
# has no ICU for MinGW, and Wine's IdnToAscii is IDNA 2003, so it is no substitute), GoogleTest
# from Debian's googletest sources, nlohmann-json's headers, and a Wine prefix. Each entry is
# named after the versions it was made from, so an upgrade makes a new one, and is moved into
# place only when complete, so an interrupted run starts that entry again.
#
# Usage: deps.sh <build folder>   gives the build folder a Wine prefix of its own and a CMake
# initial cache (-C), windows-deps.cmake, naming what it uses.
# TESSAMO_WINDOWS_CACHE chooses the cache folder (default: ~/.cache/tessamo-windows).
set -euo pipefail

build=${1:?usage: deps.sh <build folder>}
mkdir -p "$build"
build=$(cd "$build" && pwd)
cache=${TESSAMO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessamo-windows}
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
cxx=$triple-g++-posix
wine64=/usr/lib/wine/wine64
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

mkdir -p "$cache"
# Engineers and CI on one machine share the cache: one builder at a time.
exec 9>"$cache/.lock"
flock 9

source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
log() { echo "windows-deps: $*" >&2; }

gcc_version=$("$cc" -dumpfullversion)
icu_key="icu-$(source_version libicu-dev)-gcc$gcc_version"
gtest_key="googletest-$(source_version googletest)-gcc$gcc_version"
json_key="nlohmann-json-$(source_version nlohmann-json3-dev)"
wine_key="wine-prefix-$(source_version wine64)"

# fresh <key>: an empty folder to build <key> in, removed again if the build does not finish.
fresh() {
  local work="$cache/$1.partial"
  rm -rf "$work"
  mkdir -p "$work"
  echo "$work"
}

# Debian's source of ICU, the version the native build uses; `apt-get source` needs a deb-src
# entry, which install-deps.sh adds.
build_icu() {
  local work version
  work=$(fresh "$icu_key")
  version=$(source_version libicu-dev)
  log "building ICU $version for Windows (once per machine; several minutes)"
  (
    cd "$work"
    apt-get source --download-only "icu=$version" >/dev/null 2>&1 ||
      apt-get source --download-only "icu=$version"
    dpkg-source -x icu_*.dsc src >/dev/null
    # The cross build runs ICU's tools (icupkg, pkgdata) on this machine: Debian's own, of the
    # same source version (icu-devtools), stand in for a build of ICU for this machine.
    mkdir -p host/config host/bin host/lib cross
    {
      echo "CROSS_ICU_VERSION=${version%%-*}"
      echo "TOOLEXEEXT="
      echo 'TOOLBINDIR=$(cross_buildroot)/bin'
      echo 'TOOLLIBDIR=$(cross_buildroot)/lib'
      echo "INVOKE="
      echo "PKGDATA_INVOKE="
    } >host/config/icucross.mk
    echo "CURR_FULL_DIR?=\$(shell pwd | sed 's/ /\\\\ /g')" >host/config/icucross.inc
    dpkg -L icu-devtools | grep -E '^/usr/s?bin/' | while read -r tool; do
      ln -s "$tool" host/bin/
    done
    # Static libraries, the full data library linked in: one .exe with nothing beside it.
    (cd cross && ../src/source/configure --host=$triple --with-cross-build="$work/host" \
      --prefix="$work/prefix" --enable-static --disable-shared --disable-tools --disable-tests \
      --disable-samples --disable-extras --disable-layoutex --disable-icuio \
      --with-data-packaging=static CC="$cc" CXX="$cxx" CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" \
      >configure.log && make -j"$jobs" >make.log 2>&1 && mkdir -p "$work/prefix/bin" &&
      make install >install.log 2>&1) ||
      { tail -40 cross/make.log cross/configure.log >&2; exit 1; }
  )
  # MinGW's static ICU libraries are called libsicu*; CMake's FindICU looks for the usual names.
  local final="$work/final"
  mkdir -p "$final/lib"
  cp -r "$work/prefix/include" "$final/"
  cp "$work/prefix/lib/libsicuuc.a" "$final/lib/libicuuc.a"
  cp "$work/prefix/lib/libsicuin.a" "$final/lib/libicuin.a"
  cp "$work/prefix/bin/sicudt.a" "$final/lib/libicudt.a"
  mv "$final" "$cache/$icu_key"
  rm -rf "$work"
}

build_gtest() {
  local work
  work=$(fresh "$gtest_key")
  log "building GoogleTest for Windows from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" >"$work/configure.log" ||
    { cat "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" -j "$jobs" >"$work/build.log" || { tail -40 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >/dev/null
  mv "$work/prefix" "$cache/$gtest_key"
  rm -rf "$work"
}

# Header-only, but its CMake package from /usr would put /usr/include before MinGW's headers.
copy_json() {
  local work
  work=$(fresh "$json_key")
  mkdir -p "$work/include" "$work/share/cmake"
  cp -r /usr/include/nlohmann "$work/include/"
  cp -r /usr/share/cmake/nlohmann_json "$work/share/cmake/"
  mv "$work" "$cache/$json_key"
}

# A Wine prefix of its own, without the Mono and Gecko installers, and without the crash dialog
# (under Xvfb it would wait for a click until a test's time-out).
make_wine_prefix() {
  local work
  work=$(fresh "$wine_key")
  log "making a Wine prefix"
  (
    # Wine links the user's folders to the Unix home: an empty one of its own here.
    mkdir -p "$work.home"
    export HOME="$work.home" WINEPREFIX="$work" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    "$wine64" wineboot --init >/dev/null 2>&1
    "$wine64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
  )
  rm -rf "$work.home"
  mv "$work" "$cache/$wine_key"
}

[[ -d "$cache/$icu_key" ]] || build_icu
[[ -d "$cache/$gtest_key" ]] || build_gtest
[[ -d "$cache/$json_key" ]] || copy_json
[[ -d "$cache/$wine_key" ]] || make_wine_prefix

# The build tree's own Wine prefix, so that its wineserver and registry are its own: the cache's
# prefix with its system DLLs hard-linked (Wine never writes them) and the rest copied (Wine
# rewrites its registry files in place).
prefix="$build/wine-prefix"
if [[ ! -d "$prefix" ]]; then
  rm -rf "$prefix.partial"
  mkdir -p "$prefix.partial"
  (
    cd "$cache/$wine_key"
    find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$prefix.partial/" \;
    mkdir -p "$prefix.partial/drive_c"
    find drive_c -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$prefix.partial/drive_c/" \;
    mkdir -p "$prefix.partial/drive_c/windows"
    for entry in drive_c/windows/*; do
      case "${entry##*/}" in
        system32 | syswow64) cp -al "$entry" "$prefix.partial/drive_c/windows/" ;;
        *) cp -a "$entry" "$prefix.partial/drive_c/windows/" ;;
      esac
    done
  )
  # The user's folders are links to the Unix home: made real folders here, so that nothing a test
  # saves to Downloads or Documents lands in a home.
  find "$prefix.partial/drive_c/users" -type l -print0 |
    while IFS= read -r -d '' link; do rm "$link" && mkdir "$link"; done
  mv "$prefix.partial" "$prefix"
fi
# And the Unix home that Wine sees while the tests run (it links known folders it makes again
# there): empty, the build tree's own, never the home of whoever runs the tests.
mkdir -p "$build/wine-home"

cat >"$build/windows-deps.cmake" <<CMAKE
# Written by scripts/windows/deps.sh: what the Windows build finds in $cache.
set(TESSAMO_WINDOWS_DEPS "$cache/$icu_key;$cache/$gtest_key;$cache/$json_key" CACHE STRING "" FORCE)
set(TESSAMO_WINEPREFIX "$prefix" CACHE PATH "" FORCE)
set(TESSAMO_WINE_HOME "$build/wine-home" CACHE PATH "" FORCE)
CMAKE
log "ready: $cache"
