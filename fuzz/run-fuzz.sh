#!/bin/sh
# Usage: fuzz/run-fuzz.sh TARGET SECONDS
#        fuzz/run-fuzz.sh --list          (names of the fuzz targets)
# Builds the clang fuzz tree (build-fuzz/ beside this folder's parent) and runs
# TARGET (e.g. paradox_fuzz) for SECONDS on a scratch copy of its seed corpus,
# so the repository is not modified. Crashes land in the scratch folder.
set -eu
if [ "${1:-}" = --list ]; then
  echo paradox_fuzz xlsx_fuzz
  exit 0
fi
target=${1:?usage: run-fuzz.sh TARGET SECONDS}
seconds=${2:?usage: run-fuzz.sh TARGET SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${VELT_FUZZ_BUILD:-$root/build-fuzz}
corpus_name=${target%_fuzz}

# VELT_WERROR=ON in the environment (as in CI) makes clang's warnings errors.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELT_FUZZ=ON -DVELT_WITH_GUI=OFF \
  -DVELT_BENCH=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELT_WERROR="${VELT_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target "$target" -j2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velt-fuzz-$target.XXXXXX")
mkdir -p "$scratch/corpus" "$scratch/crashes"
cp "$here/corpus/$corpus_name"/* "$scratch/corpus/" 2>/dev/null || true
# The third-party reference tables make good seeds too (not copied into the repo).
if [ "$corpus_name" = paradox ] && [ -d "$root/../shared/paradox-samples" ]; then
  find "$root/../shared/paradox-samples" -iname '*.db' -size -40k -exec cp {} "$scratch/corpus/" \;
fi
echo "corpus and findings: $scratch"
cd "$scratch"
"$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=10 \
  -artifact_prefix="$scratch/crashes/" corpus
