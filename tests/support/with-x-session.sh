#!/usr/bin/env bash
# with-x-session.sh COMMAND [ARG...]: runs COMMAND on a private X server
# (Xvfb, 1600x1200) under the openbox window manager, with Qt's xcb platform,
# and returns its exit status. Each call gets a display of its own, so tests
# may run in parallel. Used for what offscreen runs cannot show: window
# manager state changes, real key events, the real print dialog.
set -uo pipefail

xvfb_pid=
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

fd_file=$(mktemp)
exec 3>"$fd_file"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$fd_file" ] && break
  sleep 0.05
done
display=$(tr -d '[:space:]' <"$fd_file")
rm -f "$fd_file"
if [ -z "$display" ]; then
  echo "with-x-session: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
# The window manager is up once it has named itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

export QT_QPA_PLATFORM=xcb
"$@"
