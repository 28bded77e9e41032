#!/usr/bin/env bash
# Runs one command on a private Xvfb server (24-bit screen, GLX through Mesa) and passes on
# its exit code. -displayfd lets the server pick a free display, so many of these can run at
# once (ctest -j) without racing for a display number.
#
# Listing a test executable's tests (--gtest_list_tests, CTest's discovery) needs no
# display: it runs the command directly, without a server.
set -u
# --wm NAME first: a window manager (openbox) runs on the server, as on an operator's
# desktop, so stacking and focus follow its rules. It has taken the screen before the
# command starts.
wm=""
if [ "${1:-}" = "--wm" ]; then
  wm=${2:-}
  shift 2
fi
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }
fifo=$(mktemp -u /tmp/corvanto-xvfb.XXXXXX)
mkfifo "$fifo"
# The server writes nothing to the test's output: CTest waits for the output to close, and a
# server that outlived its script would hold it open.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
wm_pid=""
# Ends a child of this script: SIGTERM, then SIGKILL when it is still there after 10 s. An X
# server now and then ignores SIGTERM at shut-down; waiting for it without a bound would hold
# a passed test until CTest's time limit and report it as timed out.
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state:0:1}" != Z ]
}
stop_child() {
  local pid=$1 name=$2
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    alive "$pid" || break
    sleep 0.1
  done
  if alive "$pid"; then
    echo "run-under-xvfb.sh: $name did not end within 10 s of SIGTERM; killed" >&2
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  return 0
}
stop_server() {
  [ -n "$wm_pid" ] && stop_child "$wm_pid" "$wm"
  stop_child "$xvfb_pid" Xvfb
}
trap 'stop_server; exit 143' TERM INT HUP
display=""
# A server is ready within a second on a warm machine; on a cold one (GLX loads Mesa's
# software renderer from disk while other servers start beside it) it can take longer.
read -r -t 60 display <"$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
  stop_server
  echo "Xvfb did not start within 60 s" >&2
  exit 2
fi
export DISPLAY=":$display"
if [ -n "$wm" ]; then
  command -v "$wm" >/dev/null || { stop_server; echo "$wm is not installed" >&2; exit 2; }
  "$wm" >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
fi
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
# GTK's settings (the file chooser's, for one) stay in memory: a test leaves the user's
# own settings alone and needs no session bus to store them.
export GSETTINGS_BACKEND=memory
"$@"
rc=$?
stop_server
exit $rc
