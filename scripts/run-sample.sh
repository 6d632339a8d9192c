#!/usr/bin/env bash
# Fresh Debian 12 machine: installs what is missing, builds, and runs the
# monthly report on the bundled sample scheduler database. The performer
# classification comes from samples/associations.tsv; the filled workbook is
# written to out/ and the two report tables are printed as JSON.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELT_BUILD_DIR:-$ROOT/build}"
MONTH="${1:-11}"
YEAR="${2:-2026}"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh"
BIN="$BUILD/app/velt-report"
OUT="$ROOT/out"
mkdir -p "$OUT"
ASSOC="$OUT/associations.db"
rm -f "$ASSOC"
"$BIN" classify --associations "$ASSOC" --import "$ROOT/samples/associations.tsv"
echo "Categories of the sample scheduler:"
"$BIN" categories --folder "$ROOT/samples/scheduler"
REPORT="$OUT/report-$YEAR-$MONTH.xlsx"
"$BIN" report --folder "$ROOT/samples/scheduler" --month "$MONTH" --year "$YEAR" --all-categories \
  --associations "$ASSOC" --output "$REPORT" --force --json
echo "Report written to $REPORT"
