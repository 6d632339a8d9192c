#!/usr/bin/env bash
# Builds what the Windows programs link, for x86_64-w64-mingw32, from Debian
# 12's own source packages, into a cache folder that is reused while the
# sources and flags stay the same:
#
#   deps.sh tools    installs the cross toolchain, wine, NSIS and the rest
#                    (as root; nothing when everything is there)
#   deps.sh libs     zlib, SQLite, libzip, pugixml, libmd (static), and the CLI11,
#                    nlohmann-json and GoogleTest sources; prints the prefix
#   deps.sh qt       Qt 6 Core, Gui and Widgets (shared); prints the prefix
#   deps.sh qt-path  prints the Qt prefix when it is built, else nothing
#                    (exit 1)
#
# Each piece lives in its own folder named after its source version and a
# hash of the flags it was built with, and holds a stamp file once it is
# complete; a piece whose stamp is there is not built again.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CACHE="${VELT_WIN_CACHE:-$HOME/.cache/velt-report-win64}"
TRIPLE=x86_64-w64-mingw32
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
JOBS="${VELT_WIN_JOBS:-$(nproc)}"
CFLAGS_WIN="-O2 -g0"
# Raise a recipe number when changing how that piece is built (flags are
# keyed by their values too): the cache then builds it afresh.
LIBS_RECIPE=2
QT_RECIPE=1

log() { printf '[windows deps] %s\n' "$*" >&2; }

install_tools() {
  local pkgs=(g++-mingw-w64-x86-64-posix wine wine64 nsis dpkg-dev tcl
    cmake ninja-build pkg-config zip unzip xz-utils
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    libcli11-dev nlohmann-json3-dev googletest)
  local missing=() p
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Source packages come from the same archive as the binary ones.
  local src=/etc/apt/sources.list.d/velt-report-src.sources
  local need_update=0
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    [[ $(id -u) -eq 0 ]] || { log "run as root once: a deb-src entry is needed"; exit 1; }
    local uri suites
    uri="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)"
    suites="$(sed -n 's/^Suites: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "${uri:-http://deb.debian.org/debian}" "${suites:-bookworm bookworm-updates}" >"$src"
    need_update=1
  fi
  if ((${#missing[@]} || need_update)); then
    [[ $(id -u) -eq 0 ]] || { log "run as root once to install: ${missing[*]}"; exit 1; }
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    ((${#missing[@]} == 0)) || apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # The source index may be missing while the entry is there (a machine
  # that was set up without it being fetched).
  if ! apt-cache showsrc zlib >/dev/null 2>&1 || [[ -z "$(apt-cache showsrc zlib 2>/dev/null)" ]]; then
    apt-get update -q
  fi
}

# The version of a source package as the archive has it.
src_version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -n1; }

# Unpacks a source package into $CACHE/src once; prints its folder.
fetch_source() {
  local pkg="$1" ver dir
  ver="$(src_version "$pkg")"
  dir="$CACHE/src/$pkg-$ver"
  if [[ ! -f "$dir/.unpacked" ]]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -q "$pkg=$ver" >&2)
    local unpacked
    unpacked="$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)"
    mv "$unpacked" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  printf '%s\n' "$dir"
}

short_hash() { sha256sum | cut -c1-12; }

# ---------------------------------------------------------------- libraries

LIB_PKGS=(zlib sqlite3 libzip pugixml libmd)

libs_key() {
  {
    local p
    for p in "${LIB_PKGS[@]}"; do printf '%s=%s\n' "$p" "$(src_version "$p")"; done
    dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix libcli11-dev nlohmann-json3-dev googletest
    printf '%s\n' "$CFLAGS_WIN" "$LIBS_RECIPE"
  } | short_hash
}

libs_prefix() { printf '%s/libs-%s\n' "$CACHE" "$(libs_key)"; }

build_libs() {
  local prefix
  prefix="$(libs_prefix)"
  if [[ -f "$prefix/.complete" ]]; then
    printf '%s\n' "$prefix"
    return
  fi
  log "building the libraries into $prefix"
  rm -rf "$prefix" "$CACHE/build-libs"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$CACHE/build-libs"
  local b="$CACHE/build-libs" s
  local cc="$TRIPLE-gcc-posix" ar="$TRIPLE-ar" ranlib="$TRIPLE-ranlib"
  local cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELT_WIN_PREFIXES="$prefix"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$CFLAGS_WIN" -DCMAKE_CXX_FLAGS_RELEASE="$CFLAGS_WIN"
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)

  # zlib: Debian's source drops win32/, its configure script builds the
  # static library with the cross compiler.
  s="$(fetch_source zlib)"
  cp -a "$s" "$b/zlib"
  (cd "$b/zlib" && CHOST=$TRIPLE CC=$cc AR=$ar RANLIB=$ranlib CFLAGS="$CFLAGS_WIN" \
    ./configure --static --prefix="$prefix" >&2 && make -j"$JOBS" libz.a >&2 && make install >&2)

  # SQLite: the amalgamation is generated with the build machine's tools,
  # then compiled for Windows.
  s="$(fetch_source sqlite3)"
  cp -a "$s" "$b/sqlite3"
  (cd "$b/sqlite3" && ./configure >/dev/null && make -j"$JOBS" sqlite3.c >&2)
  (cd "$b/sqlite3" && $cc $CFLAGS_WIN -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 \
    -DSQLITE_ENABLE_COLUMN_METADATA=1 -c sqlite3.c -o sqlite3.o && $ar rcs libsqlite3.a sqlite3.o)
  cp "$b/sqlite3/libsqlite3.a" "$prefix/lib/"
  cp "$b/sqlite3/sqlite3.h" "$b/sqlite3/sqlite3ext.h" "$prefix/include/"
  local sqlite_ver
  sqlite_ver="$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$prefix/include/sqlite3.h")"
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: SQLite\nDescription: SQL database engine\nVersion: %s\nLibs: -L${libdir} -lsqlite3\nCflags: -I${includedir}\n' \
    "$prefix" "$sqlite_ver" >"$prefix/lib/pkgconfig/sqlite3.pc"

  # libzip: Windows' own crypto (bcrypt), zlib only.
  s="$(fetch_source libzip)"
  cmake -S "$s" -B "$b/libzip" "${cmake_common[@]}" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF \
    -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DZLIB_ROOT="$prefix" >&2
  cmake --build "$b/libzip" -j"$JOBS" >&2
  cmake --install "$b/libzip" >&2
  # Its static link needs what the DLL would have brought along.
  sed -i 's/^Libs: \(.*\)$/Libs: \1 -lz -lbcrypt -ladvapi32/' "$prefix/lib/pkgconfig/libzip.pc"

  # libmd: the SHA-256 of the table dump's blob values; autotools.
  s="$(fetch_source libmd)"
  cp -a "$s" "$b/libmd"
  (cd "$b/libmd" && ./configure --host=$TRIPLE CC=$cc CFLAGS="$CFLAGS_WIN" --enable-static --disable-shared \
    --prefix="$prefix" >&2 && make -j"$JOBS" >&2 && make install >&2)

  s="$(fetch_source pugixml)"
  cmake -S "$s" -B "$b/pugixml" "${cmake_common[@]}" -DPUGIXML_BUILD_TESTS=OFF >&2
  cmake --build "$b/pugixml" -j"$JOBS" >&2
  cmake --install "$b/pugixml" >&2

  # Header-only libraries from Debian's -dev packages, copied with their
  # CMake files so that the build never puts all of /usr/include on its path.
  cp -a /usr/include/CLI "$prefix/include/"
  cp -a /usr/include/nlohmann "$prefix/include/"
  local d
  for d in /usr/share/cmake/CLI11 /usr/lib/cmake/CLI11 /usr/share/cmake/nlohmann_json /usr/lib/cmake/nlohmann_json; do
    [[ -d "$d" ]] || continue
    mkdir -p "$prefix/share/cmake"
    cp -a "$d" "$prefix/share/cmake/"
  done
  for d in CLI11 nlohmann_json; do
    [[ -d "$prefix/share/cmake/$d" ]] || { log "no CMake files found for $d"; exit 1; }
  done
  # GoogleTest from Debian's source copy, built static.
  cmake -S /usr/src/googletest -B "$b/googletest" "${cmake_common[@]}" -Dgtest_disable_pthreads=OFF >&2
  cmake --build "$b/googletest" -j"$JOBS" >&2
  cmake --install "$b/googletest" >&2

  rm -rf "$CACHE/build-libs"
  touch "$prefix/.complete"
  log "libraries ready in $prefix"
  printf '%s\n' "$prefix"
}

# ---------------------------------------------------------------------- Qt

# Core, Gui and Widgets only; everything the window does not use is left
# out, and every third-party library is Qt's bundled copy.
QT_FEATURES_OFF=(sql network dbus xml printsupport concurrent opengl vulkan tabletevent direct2d
  icu zstd freetype
  system_zlib system_pcre2 system_png system_jpeg system_harfbuzz system_freetype system_doubleconversion
  system_libb2 system_textmarkdownreader)

qt_key() {
  {
    src_version qt6-base
    dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix qt6-base-dev-tools
    printf '%s\n' "${QT_FEATURES_OFF[@]}" "$QT_RECIPE"
  } | short_hash
}

qt_prefix() { printf '%s/qt-%s-%s\n' "$CACHE" "$(src_version qt6-base | sed 's/[+~].*//')" "$(qt_key)"; }

build_qt() {
  local prefix
  prefix="$(qt_prefix)"
  if [[ -f "$prefix/.complete" ]]; then
    printf '%s\n' "$prefix"
    return
  fi
  local s b="$CACHE/build-qt-$(qt_key)"
  s="$(fetch_source qt6-base)"
  # Qt 6.4 with OpenGL and Direct2D off: two places use what those
  # features bring without asking for them.
  local win="$s/src/plugins/platforms/windows"
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' "$win/qwindowswindow.cpp"
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' "$win/qwindowsintegration.cpp"
  local f off=()
  for f in "${QT_FEATURES_OFF[@]}"; do off+=("-DFEATURE_$f=OFF"); done
  log "building Qt into $prefix (build folder $b)"
  if [[ ! -f "$b/build.ninja" ]]; then
    cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DINPUT_opengl=no \
      -DQT_FEATURE_widgets=ON -DQT_FEATURE_gui=ON "${off[@]}" >&2
  fi
  cmake --build "$b" -j"$JOBS" >&2
  rm -rf "$prefix"
  cmake --install "$b" >&2
  touch "$prefix/.complete"
  log "Qt ready in $prefix"
  printf '%s\n' "$prefix"
}

case "${1:-}" in
  tools) install_tools ;;
  libs) build_libs ;;
  libs-path) p="$(libs_prefix)"; [[ -f "$p/.complete" ]] && printf '%s\n' "$p" || exit 1 ;;
  qt) build_qt ;;
  qt-path) p="$(qt_prefix)"; [[ -f "$p/.complete" ]] && printf '%s\n' "$p" || exit 1 ;;
  *) echo "usage: $0 tools|libs|libs-path|qt|qt-path" >&2; exit 2 ;;
esac
