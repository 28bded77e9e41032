#!/usr/bin/env bash
# Runs one command on a private Xvfb server (24-bit screen, GLX through Mesa) and passes on
# its exit code. -displayfd lets the server pick a free display, so many of these can run at
# once (ctest -j) without racing for a display number.
set -u
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }
fifo=$(mktemp -u /tmp/corvanto-xvfb.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
display=""
read -r -t 20 display <"$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
  kill "$xvfb_pid" 2>/dev/null
  echo "Xvfb did not start" >&2
  exit 2
fi
export DISPLAY=":$display"
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
"$@"
rc=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $rc
