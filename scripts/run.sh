#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts Corvanto2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
program=$PWD/build/release/src/corvanto2
# The program reaches its hardware modules through raw sockets, which need CAP_NET_RAW; it
# refuses to start without them. A new build drops the file's capability, so it is granted
# again when missing, with the same rights as the package installation: as root directly,
# otherwise through sudo for this one step.
if ! /usr/sbin/getcap "$program" | grep -q cap_net_raw; then
  grant=(/usr/sbin/setcap cap_net_raw+ep "$program")
  granted=false
  if [ "$(id -u)" -eq 0 ]; then
    "${grant[@]}" && granted=true
  elif command -v sudo >/dev/null; then
    echo "Granting the program the raw-socket right (CAP_NET_RAW) for its hardware modules:"
    echo "  sudo ${grant[*]}"
    sudo "${grant[@]}" && granted=true
  fi
  if ! $granted; then
    echo "Could not grant the program the raw-socket right (CAP_NET_RAW), without which it does not start." >&2
    echo "Grant it as root, then run scripts/run.sh again:" >&2
    echo "  ${grant[*]}" >&2
    exit 1
  fi
fi
exec "$program" "$@"
