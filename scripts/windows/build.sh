#!/usr/bin/env bash
# Cross-builds velt-report for 64-bit Windows into build-win/ (VELT_WIN_BUILD
# names another folder) from the libraries in the cache (deps.sh builds them
# when they are missing). The window is built when Qt is in the cache;
# without it the command line and the tests are built and the script says
# that the window was left out.
#
#   build.sh            configure and build
#   build.sh --test     and run the tests under wine (CTest)
#
# VELT_WIN_TESTS=OFF leaves the test programs out (the packages).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${VELT_WIN_BUILD:-$ROOT/build-win}"
JOBS="${VELT_WIN_JOBS:-$(nproc)}"
cd "$ROOT"

bash scripts/windows/deps.sh tools
LIBS="$(bash scripts/windows/deps.sh libs)"
prefixes="$LIBS"
gui=OFF
qt_args=()
if QT="$(bash scripts/windows/deps.sh qt-path)"; then
  echo "windows: the window is built (Qt from $QT)"
  prefixes="$prefixes;$QT"
  gui=ON
  qt_args=(-DQt6_DIR="$QT/lib/cmake/Qt6" -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
else
  echo "windows: the window is NOT built: Qt for Windows is not in the cache" \
    "(bash scripts/windows/deps.sh qt builds it, about 35 minutes on two cores)"
fi

# The libraries' pkg-config files only, never the build machine's.
export PKG_CONFIG_LIBDIR="$LIBS/lib/pkgconfig" PKG_CONFIG_PATH=
# wine: quiet, and no offer to install its .NET or HTML engines.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# VELT_WIN_QUICK=1: -O1, for a test run that should not wait on the
# optimiser (CI); the packages are always built at -O3.
level=-O3
[[ "${VELT_WIN_QUICK:-0}" == 1 ]] && level=-O1
opt=(-DCMAKE_C_FLAGS_RELEASE="$level -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$level -DNDEBUG")
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DVELT_WIN_PREFIXES="$prefixes" -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DCMAKE_BUILD_TYPE=Release -DVELT_BENCH=OFF -DVELT_WITH_GUI=$gui "${opt[@]}" \
  -DVELT_WERROR="${VELT_WERROR:-OFF}" -DBUILD_TESTING="${VELT_WIN_TESTS:-ON}" \
  "${launcher[@]}" "${qt_args[@]}"
cmake --build "$BUILD" -j"$JOBS"

if [[ "${1:-}" == --test ]]; then
  # The first run of wine makes its prefix (a minute on a new machine).
  wine cmd /c exit >/dev/null 2>&1 || true
  (cd "$BUILD" && ctest --output-on-failure --timeout 900)
fi
