#!/usr/bin/env bash
# Builds the Debian package velt-report_<version>_amd64.deb into the
# repository's root folder: a Release tree in build-package/ (tests and
# benchmark left out) with Debian's hardening flags, CPack's DEB generator,
# then lintian, which must find no error. Extra arguments go to cmake's
# configure step (e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELT_PACKAGE_BUILD_DIR:-$ROOT/build-package}"
bash "$ROOT/scripts/install-deps.sh"

# Debian's own compiler and linker flags with every hardening feature
# (fortify, stack protector, PIE, relro, bind-now), as a package built by its
# tools would have them. CMake reads no CPPFLAGS, so those go with the
# compile flags; given on the command line, they also replace what an earlier
# configure of the same tree cached.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# The optimisation level is Debian's (-O2, in those flags): the Release type
# adds only NDEBUG. VELT_WERROR=ON in the environment (as CI sets it) makes
# warnings errors here too.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELT_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DVELT_WERROR="${VELT_WERROR:-OFF}" \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  "$@"
cmake --build "$BUILD" -j"$(nproc)"
rm -f "$BUILD"/velt-report_*.deb
(cd "$BUILD" && cpack -G DEB)

debs=("$BUILD"/velt-report_*_amd64.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "package.sh: expected one velt-report_*_amd64.deb in $BUILD, found: ${debs[*]}" >&2
  exit 1
fi
rm -f "$ROOT"/velt-report_*_amd64.deb
deb="$ROOT/$(basename "${debs[0]}")"

# CPack gives any package with a shared object under usr/lib a postinst and
# a postrm that call ldconfig. The window's module there is no library that
# anything links, and dpkg's trigger runs ldconfig anyway: the package is
# made again from the same files without those two scripts, so that it has
# no maintainer scripts at all.
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -R "${debs[0]}" "$unpacked/pkg"
for script in postinst postrm; do
  if [[ -f $unpacked/pkg/DEBIAN/$script ]]; then
    grep -q '^[[:space:]]*ldconfig$' "$unpacked/pkg/DEBIAN/$script" ||
      { echo "package.sh: unexpected $script from CPack:" >&2; cat "$unpacked/pkg/DEBIAN/$script" >&2; exit 1; }
    rm "$unpacked/pkg/DEBIAN/$script"
  fi
done
dpkg-deb --root-owner-group -b "$unpacked/pkg" "$deb" >/dev/null

echo "lintian $(basename "$deb"):"
lintian --fail-on error --display-info "$deb"
echo "Package: $deb"
