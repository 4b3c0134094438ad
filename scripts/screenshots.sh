#!/usr/bin/env bash
# Photographs every window of SelvanoR and cardpush for the user guide, headless, into
# docs/screenshots/. Run again when a window changes, and commit the pictures. cardpush's
# windows show the people and terminals of the test PDKS database (a throwaway MariaDB server
# with the seed of card_loader/sql, started and stopped here).
# Usage: scripts/screenshots.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
# The windows' Turkish letters need a font that has them (grep reads all of fc-list: with -q it
# would stop early and fail the pipe).
fc-list | grep -i dejavu >/dev/null || { echo "screenshots: install fonts-dejavu-core" >&2; exit 1; }
cmake -S . -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target selvanor-screenshots cardpush-screenshots
# A desktop where every window opens at its designed size (the offscreen default is 800x600),
# the window tests' own.
export QT_QPA_PLATFORM=offscreen:configfile=$PWD/tests/terminal_tool/ui/screen-1920x1080.json LANG=C.UTF-8
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
SERVER=$(mktemp -d /tmp/selvano-screenshots.XXXXXX)
trap 'bash scripts/mariadb-test-server.sh stop "$SERVER" >/dev/null 2>&1 || true; rm -rf "$XDG_RUNTIME_DIR" "$SERVER"' EXIT
bash scripts/mariadb-test-server.sh start "$SERVER/db" >/dev/null
# shellcheck disable=SC1091
. "$SERVER/db/server.env"
mkdir -p "$SERVER/cardpush"
printf '[Login]\r\nServer=%s\r\nDatabase=%s\r\n\r\n[MySql]\r\nUser=%s\r\nPassword=%s\r\nPort=%s\r\n' \
  "$HOST" "$DATABASE" "$USER" "$PASSWORD" "$PORT" >"$SERVER/cardpush/Settings.ini"
"$BUILD/bin/selvanor-screenshots" docs/screenshots
"$BUILD/bin/cardpush-screenshots" docs/screenshots "$SERVER/cardpush"
# Smaller files for the repository, when optipng is there.
if command -v optipng >/dev/null; then optipng -quiet -o2 docs/screenshots/*.png; fi
ls -l docs/screenshots
