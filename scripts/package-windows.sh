#!/usr/bin/env bash
# Builds the Windows packages on Debian 12 (run as root the first time: it
# installs the cross toolchain, wine and NSIS):
#   out/velt-report-<version>-win64.zip     the portable folder
#   out/velt-report-<version>-setup.exe     the installer
# The libraries and Qt for Windows are built once into the cache folder
# (${VELT_WIN_CACHE:-~/.cache/velt-report-win64}); Qt takes about 35 minutes
# on two cores the first time, its log in that folder's qt-build.log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
CACHE="${VELT_WIN_CACHE:-$HOME/.cache/velt-report-win64}"
BUILD="$ROOT/build-win-package"
OUT="$ROOT/out"
VERSION="$(sed -n 's/^project(velt-report VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
NAME="velt-report-$VERSION-win64"

bash scripts/windows/deps.sh tools
nice -n 5 bash scripts/windows/deps.sh libs >/dev/null
if ! bash scripts/windows/deps.sh qt-path >/dev/null; then
  mkdir -p "$CACHE"
  echo "building Qt for Windows once; the log is $CACHE/qt-build.log"
  nice -n 10 bash scripts/windows/deps.sh qt >"$CACHE/qt-build.log" 2>&1 ||
    { tail -n 30 "$CACHE/qt-build.log"; exit 1; }
fi
QT="$(bash scripts/windows/deps.sh qt-path)"
VELT_WIN_BUILD="$BUILD" VELT_WIN_TESTS=OFF nice -n 5 bash scripts/windows/build.sh

# The portable folder.
STAGE="$BUILD/stage/$NAME"
rm -rf "$BUILD/stage"
mkdir -p "$STAGE/platforms" "$STAGE/styles" "$STAGE/translations" "$STAGE/samples"
cp "$BUILD/app/velt-report.exe" "$BUILD/app/velt-report-window.exe" "$STAGE/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$QT/bin/$dll.dll" "$STAGE/"; done
cp "$QT/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
if [[ -f "$QT/plugins/styles/qwindowsvistastyle.dll" ]]; then
  cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
fi
# The compiler's runtime, which Qt's libraries use.
GCCLIB="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
cp "$GCCLIB/libstdc++-6.dll" "$GCCLIB/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$STAGE/"
# Without their symbol tables (the compiler's runtime carries its debugging
# information): a third of the size.
x86_64-w64-mingw32-strip --strip-unneeded "$STAGE"/*.exe "$STAGE"/*.dll "$STAGE"/*/*.dll
# Qt looks for its plugins and translations beside the program.
printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' >"$STAGE/qt.conf"
cp /usr/share/qt6/translations/qtbase_ru.qm "$STAGE/translations/"
cp output/template/VELT_Report.xltx "$STAGE/"
cp -r samples/scheduler "$STAGE/samples/"
cp samples/associations.tsv "$STAGE/samples/"
cp packaging/windows/velt-report.ico "$STAGE/"
# Windows' Notepad: a byte order mark and CRLF line ends.
{
  printf '\xef\xbb\xbf'
  sed 's/$/\r/' "packaging/windows/Как начать.txt"
} >"$STAGE/Как начать.txt"
EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
find "$STAGE" -exec touch -d "@$EPOCH" {} +

mkdir -p "$OUT"
rm -f "$OUT/$NAME.zip" "$OUT/velt-report-$VERSION-setup.exe"
# libarchive (through CMake) marks the names as UTF-8, which Windows'
# own unzipping reads; Info-ZIP here leaves "Как начать.txt" to be read in
# the OEM code page.
(cd "$BUILD/stage" && LC_ALL=C.UTF-8 cmake -E tar cf "$OUT/$NAME.zip" --format=zip \
  --mtime="$(date -u -d "@$EPOCH" '+%Y-%m-%d %H:%M:%S') UTC" -- "$NAME")

# The installer: what it removes on uninstalling is exactly what it put in.
UNLIST="$BUILD/stage/uninstall-files.nsh"
(
  cd "$STAGE"
  find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|'
  find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|'
) >"$UNLIST"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DUNLIST="$UNLIST" \
  -DICON="$ROOT/packaging/windows/velt-report.ico" -DOUTFILE="$OUT/velt-report-$VERSION-setup.exe" \
  packaging/windows/installer.nsi

ls -l "$OUT/$NAME.zip" "$OUT/velt-report-$VERSION-setup.exe"
