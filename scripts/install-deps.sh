#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the shell need. Only missing
# packages are installed, so on a machine that has them all this touches no network.
set -euo pipefail

# The one list of what the project needs from Debian; add a package here when a part of the
# build or a test starts to need it.
PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libxtst-dev libenchant-2-dev
  # the translations: msgfmt compiles them, xgettext checks them against the sources
  gettext
  # run time: the engine captures the microphone through GStreamer's PulseAudio source; the
  # English dictionary that spell checking falls back to
  gstreamer1.0-pulseaudio hunspell-en-us
  # tests, demo and screenshots
  xvfb x11-xkb-utils openbox xdotool x11-utils wmctrl xauth dbus-x11 imagemagick
  curl chromium python3 python3-gi nodejs dbus xdg-desktop-portal hunspell-de-de openssl
  pulseaudio pulseaudio-utils espeak-ng xclip poppler-utils
  strace
  # GNOME's settings schemas for its custom shortcuts (the quick action offers to add one)
  gnome-settings-daemon-common dconf-gsettings-backend dconf-service libglib2.0-bin
  # tests under Wayland compositors: Xwayland, keys for sway (wtype), its screen (grim), KWin's
  # fake-input protocol for the key tool built with the tests
  xwayland wtype grim plasma-wayland-protocols libwayland-dev
  # packaging and its checks
  lintian desktop-file-utils appstream
)
# `--windows`: what the Windows cross-build and its tests under Wine need as well (MinGW-w64's
# POSIX-thread variant: the win32 one has no std::thread in GCC 12; windres comes with it). ICU
# and GoogleTest are built from Debian's sources by scripts/windows/deps.sh.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 python3-pefile dpkg-dev googletest
  libicu-dev icu-devtools nlohmann-json3-dev xvfb xdotool)
# The window managers of Xfce, GNOME and KDE for the quick window's tests (about 36 MB to
# download), and the Wayland compositors of GNOME (mutter), KDE and sway with the portals their
# desktops have, without what they recommend: KWin's would bring the whole Plasma desktop. A print
# server for the printing tests (each runs one of its own; none is started as a service).
WITHOUT_RECOMMENDS=(xfwm4 mutter kwin-x11 kwin-wayland xdg-desktop-portal-kde sway
  xdg-desktop-portal-gnome cups-daemon cups-client)

windows=false
if [[ "${1:-}" == --windows ]]; then
  windows=true
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system (no dpkg-query); install these by hand: ${PACKAGES[*]}" >&2
  exit 1
fi

missing_from() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    if [[ "$status" != installed ]]; then
      echo "$package"
    fi
  done
}
# `apt-get source` (ICU for Windows) needs deb-src entries: the same mirrors as the deb ones.
needs_source_entries() {
  $windows && ! apt-get source --print-uris icu >/dev/null 2>&1
}

if $windows; then
  # Wine's recommendations (fonts, GStreamer, ...) are for desktop use; the tests need none.
  missing=()
  mapfile -t missing_bare < <(missing_from "${WINDOWS_PACKAGES[@]}")
  what="packages for the Windows build"
  count=${#WINDOWS_PACKAGES[@]}
else
  mapfile -t missing < <(missing_from "${PACKAGES[@]}")
  mapfile -t missing_bare < <(missing_from "${WITHOUT_RECOMMENDS[@]}")
  what="packages"
  count=$((${#PACKAGES[@]} + ${#WITHOUT_RECOMMENDS[@]}))
fi

if ((${#missing[@]} == 0 && ${#missing_bare[@]} == 0)) && ! needs_source_entries; then
  echo "install-deps: all $count $what are installed"
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing ${missing[*]} ${missing_bare[*]}; run as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

if needs_source_entries; then
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${as_root[@]}" tee /etc/apt/sources.list.d/tessamo-deb-src.sources >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${as_root[@]}" tee /etc/apt/sources.list.d/tessamo-deb-src.list >/dev/null
  else
    echo "install-deps: no apt sources to take deb-src entries from" >&2
    exit 1
  fi
  echo "install-deps: added deb-src entries for Debian's sources"
fi

echo "install-deps: installing ${missing[*]} ${missing_bare[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
if ((${#missing[@]} > 0)); then
  "${as_root[@]}" apt-get install -y "${missing[@]}"
fi
if ((${#missing_bare[@]} > 0)); then
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing_bare[@]}"
fi
