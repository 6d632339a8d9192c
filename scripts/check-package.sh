#!/usr/bin/env bash
# Installs the Debian package that scripts/package.sh made (as root) and uses
# the installed program as an ordinary user would, in a user made for it:
#   - the version the program prints is the package's;
#   - the window, started under Xvfb through the menu entry's Exec line,
#     makes the association table in the user's XDG data folder, and a
#     report run in it (folder typed, categories ticked, the report button
#     clicked) writes the settings file to the user's XDG configuration
#     folder and hands the workbook to the desktop's opener;
#   - the command line fills the installed template from the installed
#     sample folder into the user's home, with the table in the XDG folder;
#   - desktop-file-validate passes on the installed menu entry;
#   - removing the package leaves the user's files as they were.
# The user and the package are removed at the end, whatever happened.
#
# Usage: scripts/check-package.sh [PACKAGE.deb]   (default: the one velt-report_*_amd64.deb in the root)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CHECK_USER="${VELT_CHECK_USER:-velt-check}"
SAMPLES=/usr/share/velt-report/samples
DESKTOP=/usr/share/applications/velt-report.desktop

fail() {
  echo "check-package: $*" >&2
  exit 1
}

[[ $(id -u) -eq 0 ]] || fail "must run as root (it installs the package and makes a user)"
if [[ $# -ge 1 ]]; then
  deb="$(realpath "$1")"
else
  shopt -s nullglob
  debs=("$ROOT"/velt-report_*_amd64.deb)
  shopt -u nullglob
  [[ ${#debs[@]} -eq 1 ]] || fail "expected one velt-report_*_amd64.deb in $ROOT (run scripts/package.sh), found ${#debs[@]}"
  deb="${debs[0]}"
fi
version="$(dpkg-deb -f "$deb" Version)"

work="$(mktemp -d)"
chmod 755 "$work"
cleanup() {
  userdel -r "$CHECK_USER" >/dev/null 2>&1 || true
  dpkg -r velt-report >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# What an earlier, interrupted run left behind.
userdel -r "$CHECK_USER" >/dev/null 2>&1 || true

echo "Installing $(basename "$deb") ($version)"
cp "$deb" "$work/"
# A dependency to fetch with package lists gone stale gets one more try after
# the lists are brought up to date.
install_package() { DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$work/$(basename "$deb")" >"$work/apt.log" 2>&1; }
if ! install_package; then
  apt-get update -q >/dev/null 2>&1 || true
  install_package || { cat "$work/apt.log"; fail "apt-get install failed"; }
fi
[[ "$(command -v velt-report)" == /usr/bin/velt-report ]] || fail "velt-report is not /usr/bin/velt-report"

useradd -m -s /bin/bash "$CHECK_USER"
home="$(getent passwd "$CHECK_USER" | cut -d: -f6)"
config="$home/.config/velt-report"
data="$home/.local/share/velt-report"

# The window hands the finished workbook's path to xdg-open; this one notes
# what it was given, and the file's first two bytes (a workbook is a zip
# archive: "PK"), instead of starting a spreadsheet application.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$1" >>"$work/opened.txt"
head -c 2 "\$1" >>"$work/opened.txt" 2>/dev/null
echo >>"$work/opened.txt"
EOF
chmod 755 "$work/bin/xdg-open"
touch "$work/opened.txt"
chown "$CHECK_USER" "$work/opened.txt"

# Runs a command as the user, in the user's home, with nothing of this
# process's environment but what a login would give; the user's temporary
# files (the window's workbook) stay in the home folder.
runuser -u "$CHECK_USER" -- mkdir -m 700 "$home/tmp" "$home/.runtime"
as_user() {
  (cd "$home" && runuser -u "$CHECK_USER" -- env -i HOME="$home" USER="$CHECK_USER" LOGNAME="$CHECK_USER" \
    PATH="$work/bin:/usr/local/bin:/usr/bin:/bin" LANG=C.UTF-8 TMPDIR="$home/tmp" \
    XDG_RUNTIME_DIR="$home/.runtime" "$@")
}

echo "The version"
got="$(as_user velt-report --version)"
[[ "$got" == "velt-report $version" ]] || fail "velt-report --version says '$got', the package is $version"

echo "The menu entry"
desktop-file-validate "$DESKTOP" || fail "desktop-file-validate found errors in $DESKTOP"
exec_line="$(sed -n 's/^Exec=//p' "$DESKTOP" | head -n 1)"
# Field codes (%f, %U, ...) stand for files the menu passes; it passes none here.
exec_line="$(printf '%s' "$exec_line" | sed 's/ *%[fFuUdDnNickvm]//g')"
[[ -n "$exec_line" ]] || fail "no Exec line in $DESKTOP"

echo "The window, through the Exec line: $exec_line"
# Runs under xvfb-run as the user. The positions are the window's designed
# ones (its fixed layout): the scheduler folder's box, the first category,
# the report button.
cat >"$work/window.sh" <<'EOF'
#!/bin/bash
set -u
exec_line="$1" samples="$2" config="$3" data="$4"
log() { echo "window: $*"; }
sh -c "exec $exec_line" &
pid=$!
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
wid=""
for _ in $(seq 60); do
  wid="$(xdotool search --onlyvisible --pid "$pid" --name '^Отчет в ВЕЛТ$' 2>/dev/null | head -n 1)"
  [[ -n "$wid" ]] && break
  kill -0 "$pid" 2>/dev/null || { log "the program ended before its window showed"; exit 1; }
  sleep 0.5
done
[[ -n "$wid" ]] || { log "no window 'Отчет в ВЕЛТ' within 30 s"; stop; exit 1; }
sleep 2
kill -0 "$pid" 2>/dev/null || { log "the program ended after showing its window"; exit 1; }
log "window $wid is up: $(xdotool getwindowgeometry "$wid" | tr '\n' ' ')"
[[ -f "$data/velt-report.db" ]] || { log "the window made no association table in $data"; stop; exit 1; }

xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 200 97 click --repeat 3 1
sleep 0.5
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 15 "$samples/scheduler"
# The folder's performers and categories are read as the last letter lands.
sleep 3
# The first category, then each of the others by the keyboard.
xdotool mousemove --window "$wid" 560 48 click 1
sleep 0.3
xdotool key space
for _ in 1 2 3 4 5; do xdotool key Down space; done
sleep 0.5
xdotool mousemove --window "$wid" 318 177 click 1
for _ in $(seq 120); do
  [[ -s "$config/velt-report.ini" ]] && break
  sleep 0.5
done
sleep 1
stop
[[ -s "$config/velt-report.ini" ]] || { log "no settings file in $config after the report run"; exit 1; }
log "the report run wrote $config/velt-report.ini"
EOF
chmod 755 "$work/window.sh"
as_user xvfb-run -a -s "-screen 0 1024x768x24" "$work/window.sh" "$exec_line" "$SAMPLES" "$config" "$data" ||
  fail "the window check failed"
grep -qx "Basepath=$SAMPLES/scheduler" "$config/velt-report.ini" ||
  fail "the settings file does not hold the folder of the run: $(cat "$config/velt-report.ini")"
grep -qx "Shape=VELT_Report.xltx" "$config/velt-report.ini" || fail "the settings file holds no template name"
opened="$(head -n 1 "$work/opened.txt")"
[[ "$opened" == "$home/tmp/"*.xlsx ]] || fail "the window handed no workbook to xdg-open (got '$opened')"
[[ "$(sed -n 2p "$work/opened.txt")" == PK ]] || fail "what the window handed to xdg-open is no workbook: $opened"
echo "the window's run handed $opened to the desktop"

echo "The command line, on the installed sample folder"
rm -f "$data/velt-report.db"
as_user velt-report classify --import "$SAMPLES/associations.tsv"
[[ -f "$data/velt-report.db" ]] || fail "classify --import made no table at $data/velt-report.db"
as_user velt-report report --folder "$SAMPLES/scheduler" --month 11 --year 2026 --all-categories \
  --output "$home/report-2026-11.xlsx" 2>"$work/report.err"
[[ ! -s "$work/report.err" ]] || { cat "$work/report.err"; fail "the report run printed warnings"; }
[[ -s "$home/report-2026-11.xlsx" ]] || fail "no workbook at $home/report-2026-11.xlsx"
as_user velt-report paths | tee "$work/paths.txt"
grep -qx "settings: $config/velt-report.ini" "$work/paths.txt" || fail "paths does not name $config/velt-report.ini"
grep -qx "associations: $data/velt-report.db" "$work/paths.txt" || fail "paths does not name $data/velt-report.db"
grep -qx "template: /usr/share/velt-report/VELT_Report.xltx" "$work/paths.txt" || fail "paths names another template"

echo "The user's files belong to the user, and nothing was made next to the program"
for f in "$config/velt-report.ini" "$data/velt-report.db" "$home/report-2026-11.xlsx"; do
  [[ "$(stat -c %U "$f")" == "$CHECK_USER" ]] || fail "$f is not the user's"
done
[[ "$(stat -c %a "$config")" == 700 && "$(stat -c %a "$data")" == 700 ]] || fail "the user's folders are not 0700"
[[ ! -e /usr/bin/velt-report.ini && ! -e /usr/bin/velt-report.db ]] || fail "files were made next to the program"

echo "Removing the package"
sums="$(cd "$home" && find . -type f ! -path './.cache/*' ! -path './.runtime/*' -print0 | sort -z | xargs -0 md5sum)"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q velt-report >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove failed"; }
[[ ! -e /usr/bin/velt-report ]] || fail "/usr/bin/velt-report is still there after the removal"
after="$(cd "$home" && find . -type f ! -path './.cache/*' ! -path './.runtime/*' -print0 | sort -z | xargs -0 md5sum)"
[[ "$sums" == "$after" ]] || fail "the user's files changed with the removal"
echo "the user's files are as they were: $(echo "$after" | wc -l) files"
echo "Package check passed"
