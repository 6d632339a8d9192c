#!/usr/bin/env bash
# Fresh Debian 12 machine: installs what is missing, builds, and runs the
# monthly report on the bundled sample scheduler database. The performer
# classification comes from samples/associations.tsv. The filled workbook
# and the report as JSON (both tables, the period and the plays left out)
# are written to out/; the script ends with the report's summary (each
# group's plays and play time, the period, the plays left out) and the
# paths of the two files.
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
JSON="$OUT/report-$YEAR-$MONTH.json"
RUN=("$BIN" report --folder "$ROOT/samples/scheduler" --month "$MONTH" --year "$YEAR" --all-categories
  --associations "$ASSOC")
"${RUN[@]}" --json > "$JSON"
echo
echo "Report for $MONTH/$YEAR (plays, play time; the period; plays left out, and of how many performers or songs):"
"${RUN[@]}" --output "$REPORT" --force
echo
echo "Workbook: $REPORT"
echo "JSON:     $JSON"
