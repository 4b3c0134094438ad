#!/usr/bin/env bash
# An X display with a window manager, for the window tests that need real window frames
# (the offscreen platform has none):
#   x-display.sh start DIR WIDTHxHEIGHT   starts Xvfb with that screen and openbox on it
#   x-display.sh stop DIR                 ends both
#   x-display.sh run DIR COMMAND...       runs COMMAND on that display, through Qt's xcb platform
# The server picks a free display number (several test runs may share the machine); DIR keeps
# the number, the logs and the process ids.
set -euo pipefail
action=${1:?action} dir=${2:?folder}

stop() {
  [ -f "$dir/pids" ] || return 0
  local pid
  for pid in $(cat "$dir/pids"); do kill "$pid" 2>/dev/null || true; done
  for pid in $(cat "$dir/pids"); do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -f "$dir/pids" "$dir/display"
}

case $action in
start)
  size=${3:?WIDTHxHEIGHT}
  stop
  mkdir -p "$dir"
  : >"$dir/display"
  # Apart from the test's process group and output, so the setup test can end while they run.
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 </dev/null &
  echo $! >"$dir/pids"
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  [ -s "$dir/display" ] || { cat "$dir/xvfb.log" >&2; echo "x-display: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(tr -d '[:space:]' <"$dir/display")
  setsid openbox --sm-disable >"$dir/openbox.log" 2>&1 </dev/null &
  echo $! >>"$dir/pids"
  # Ready once it announces itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && exit 0
    sleep 0.1
  done
  cat "$dir/openbox.log" >&2
  echo "x-display: openbox did not start on $DISPLAY" >&2
  exit 1
  ;;
stop)
  stop
  ;;
run)
  shift 2
  [ -s "$dir/display" ] || { echo "x-display: no display in $dir" >&2; exit 1; }
  export DISPLAY=:$(tr -d '[:space:]' <"$dir/display") QT_QPA_PLATFORM=xcb
  # Under AddressSanitizer: libxkbcommon-x11 hands strndup names of exactly n bytes without a
  # terminator, which strndup allows but ASan's strict string checks report (the later option
  # wins).
  if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
  exec "$@"
  ;;
*)
  echo "usage: x-display.sh start|stop|run DIR ..." >&2
  exit 2
  ;;
esac
