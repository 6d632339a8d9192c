#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and run velt-report.
# Safe to run repeatedly; does nothing when everything is present.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6widgets6 libqt6test6 libgl-dev
  qt6-translations-l10n           # Qt's own dialogs and menus in Russian
  libsqlite3-dev libzip-dev zipcmp zlib1g-dev libpugixml-dev
  libcli11-dev nlohmann-json3-dev libmd-dev
  libgtest-dev libgmock-dev
  pxlib-dev libxlsxwriter-dev   # the benchmark's peers
  clang libclang-rt-14-dev clang-format git
  python3 python3-openpyxl
  libreoffice-calc-nogui
  poppler-utils
  xvfb xauth fonts-dejavu-core xdotool
  dpkg-dev file lintian desktop-file-utils librsvg2-bin
  locales
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
