#!/usr/bin/env bash
# Builds the Debian package and its debug-symbols package, checks both with lintian (an error
# or a warning that is not overridden fails), installs them as on a user's machine (dpkg -i,
# then apt-get -f install for what they depend on) and checks the installed files against the
# packages' sums; checks that the installed programs are stripped with their symbols in the
# debug package, start, find their helper, manual pages and user guide, that the collection
# unit's command collects from an emulated terminal, and removes the packages.
# Usage: scripts/package-check.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
export DEBIAN_FRONTEND=noninteractive

# The package takes what the targets below built; the install step must not build every test.
cmake -S . -B "$BUILD" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target selvanor cardpush terminal-emulator \
  selvanor-xls-reader man_pages package_docs
rm -f "$BUILD"/selvano_*.deb "$BUILD"/selvano-dbgsym_*.ddeb
(cd "$BUILD" && cpack -G DEB >/dev/null)
DEB=$(ls "$BUILD"/selvano_*.deb)
DBGSYM=$(ls "$BUILD"/selvano-dbgsym_*.ddeb)
echo "package: $DEB (debug symbols: $DBGSYM)"
dpkg-deb --field "$DEB" Maintainer Depends Recommends

fail() { echo "package check: $*" >&2; exit 1; }
# What Qt loads at run time is invisible to shlibdeps and must be named by hand.
depends=$(dpkg-deb --field "$DEB" Depends)
for loaded in libqt6sql6-sqlite libqt6sql6-mysql qt6-translations-l10n; do
  grep -q "\b$loaded\b" <<<"$depends" || fail "Depends lacks $loaded"
done
# Both packages, as one build; the findings that remain are overridden with their reason.
status=0
findings=$(lintian --fail-on error,warning --display-info --show-overrides "$DEB" "$DBGSYM") ||
  status=$?
echo "$findings"
[ "$status" -eq 0 ] || fail "lintian found errors or warnings"
# An override whose finding is gone (or no longer matches) would keep a stale reason.
! grep -Eq 'unused-override|mismatched-override' <<<"$findings" || fail "stale lintian override"
# The override of cardpush's fortify finding holds only while every file is built with it.
compiled=$(grep -c '"command":' "$BUILD/compile_commands.json")
fortified=$(grep -c '"command":.*-D_FORTIFY_SOURCE=2' "$BUILD/compile_commands.json" || true)
[ "$compiled" -eq "$fortified" ] || fail "$((compiled - fortified)) files built without fortify"
debug_files=$(dpkg-deb --contents "$DBGSYM" | grep -c '/usr/lib/debug/.build-id/.*\.debug$' || true)
[ "$debug_files" -eq 4 ] || fail "$DBGSYM holds $debug_files debug files, not the 4 programs'"

WORK=$(mktemp -d /tmp/selvano-package.XXXXXX)
EMULATOR=
cleanup() {
  if [ -n "$EMULATOR" ]; then
    kill "$EMULATOR" 2>/dev/null || true
    wait "$EMULATOR" 2>/dev/null || true
  fi
  dpkg -r selvano-dbgsym selvano >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

dpkg -i "$DEB" || true
apt-get -f install -y -qq
dpkg-query -W -f='${Status}\n' selvano | grep -q 'install ok installed' || fail "not installed"
dpkg -i "$DBGSYM" >/dev/null
# Every installed file as its package lists it (md5sums by the paths in the package).
dpkg --verify selvano selvano-dbgsym || fail "installed files differ from the packages' sums"

for program in selvanor cardpush selvano-terminal-emulator /usr/libexec/selvano/selvanor-xls-reader; do
  path=$program
  [ "${program#/}" != "$program" ] || path=/usr/bin/$program
  [ -x "$path" ] || fail "$path missing"
  file -L "$path" | grep -q ', stripped' || fail "$path is not stripped"
  # gdb finds the symbols by the program's build id.
  id=$(readelf -n "$path" | sed -n 's/^ *Build ID: //p')
  [ -f "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debug symbols for $path"
done
[ ! -e /usr/bin/selvanor-xls-reader ] || fail "the workbook reader is in /usr/bin"
for program in selvanor cardpush selvano-terminal-emulator; do
  # Taken whole first: grep -q leaving early would cut a program writing in two pieces.
  help=$("$program" --help) || fail "$program --help failed"
  grep -q "$program" <<<"$help" || fail "$program --help"
  page=/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page $program(1)"
  # Made under a UTF-8 locale: Turkish letters, not question marks (the emulator's has none).
  text=$(zcat "$page")
  ! grep -q '??' <<<"$text" || fail "$program(1) holds '??'"
  [ "$program" = selvano-terminal-emulator ] || grep -q '[çğıöşüİ]' <<<"$text" ||
    fail "$program(1) lost its Turkish letters"
done
for file in applications/selvanor.desktop applications/cardpush.desktop \
  icons/hicolor/scalable/apps/selvanor.svg doc/selvano/kullanim-kilavuzu.md \
  doc/selvano/kullanim-kilavuzu.html doc/selvano/copyright doc/selvano/changelog.gz; do
  [ -f "/usr/share/$file" ] || fail "/usr/share/$file missing"
done
# The programs carry the guide themselves (their Yardım menu shows it); the installed HTML, for
# a browser and the documentation index, has the pictures it shows beside it.
for program in selvanor cardpush; do
  ! grep -qF "$PWD" <<<"$(strings -el "/usr/bin/$program")$(strings -a "/usr/bin/$program")" ||
    fail "$program holds a path of the build machine ($PWD)"
done
for picture in $(grep -o '<img src="[^"]*"' /usr/share/doc/selvano/kullanim-kilavuzu.html |
  sed 's/^<img src="//; s/"$//'); do
  [ -f "/usr/share/doc/selvano/$picture" ] || fail "the guide's picture $picture is missing"
done
[ -f /usr/lib/systemd/user/selvanor-collect.timer ] || [ -f /lib/systemd/user/selvanor-collect.timer ] ||
  fail "timer unit missing"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/selvanor.desktop /usr/share/applications/cardpush.desktop
fi

# Both windows as the desktop entries start them (no --folder), for a user with a fresh home:
# still running after two seconds (timeout's 124) is a start.
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
for entry in selvanor cardpush; do
  command=$(sed -n 's/^Exec=//p' "/usr/share/applications/$entry.desktop")
  status=0
  timeout 2 $command >"$WORK/$entry.out" 2>&1 || status=$?
  [ "$status" -eq 124 ] || { cat "$WORK/$entry.out"; fail "$entry window ended with $status"; }
done
[ -f "$HOME/.local/share/selvanor/Data.db" ] || fail "no terminal list in the user's folder"
[ "$(stat -c %a "$HOME/.local/share/selvanor/Data.db")" = 600 ] ||
  fail "the terminal list (passwords) is readable by others"

# The installed conversion finds its workbook reader under /usr/libexec.
selvanor convert --folder "$WORK/convert" tests/data/xls/records-date-cells.xls >"$WORK/convert.out" 2>&1 ||
  { cat "$WORK/convert.out"; fail "conversion with the installed reader"; }
[ -s "$WORK/convert/veri.txt" ] || fail "the conversion wrote no veri.txt"

# The collection unit's command against an emulated terminal, in the folder the unit uses.
FOLDER="$HOME/.local/share/selvanor"
echo '{"device_number": 1, "password": "0", "users": [], "records": []}' >"$WORK/state.json"
selvano-terminal-emulator --state "$WORK/state.json" --listen 127.0.0.1:0 --generate-records 50 \
  >"$WORK/emulator.out" &
EMULATOR=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$WORK/emulator.out" && break
  sleep 0.1
done
PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$WORK/emulator.out" | head -n1)
[ -n "$PORT" ] || fail "the emulated terminal did not start"
selvanor terminal --folder "$FOLDER" add --name Merkez --type ethernet --ip 127.0.0.1 \
  --port "$PORT" --number 1 --password 0 >/dev/null
UNIT=$(ls /usr/lib/systemd/user/selvanor-collect.service /lib/systemd/user/selvanor-collect.service 2>/dev/null | head -n1)
command=$(sed -n 's/^ExecStart=//p' "$UNIT" | sed "s|\${SELVANOR_FOLDER}|$FOLDER|")
$command || fail "collection exited with $?"
[ "$(wc -l <"$FOLDER/veri.txt")" -eq 50 ] || fail "veri.txt does not hold the 50 records"

dpkg -r selvano-dbgsym selvano >/dev/null
[ ! -e /usr/bin/selvanor ] || fail "selvanor left after removal"
echo "package check: passed"
