#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts Corvanto2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
program=$PWD/build/release/src/corvanto2
helper=$PWD/build/release/src/corvanto2-link
# The program reaches its hardware modules through raw sockets, which need CAP_NET_RAW. Its
# link helper, which it starts beside it, holds them (the program itself needs no right); it
# refuses to start without them. A new build of the helper drops the file's capability, so it
# is granted again when missing, with the same rights as the package installation: as root
# directly, otherwise through sudo for this one step.
if ! /usr/sbin/getcap "$helper" | grep -q cap_net_raw; then
  grant=(/usr/sbin/setcap cap_net_raw+ep "$helper")
  granted=false
  if [ "$(id -u)" -eq 0 ]; then
    "${grant[@]}" && granted=true
  elif command -v sudo >/dev/null; then
    echo "Granting the program's link helper the raw-socket right (CAP_NET_RAW) for its hardware modules:"
    echo "  sudo ${grant[*]}"
    sudo "${grant[@]}" && granted=true
  fi
  if ! $granted; then
    echo "Could not grant the program's link helper the raw-socket right (CAP_NET_RAW), without which it does not start." >&2
    echo "Grant it as root, then run scripts/run.sh again:" >&2
    echo "  ${grant[*]}" >&2
    exit 1
  fi
fi
# The USB pendants are opened through hidraw: a udev rule lets the user open them. It is
# installed when missing or changed, with the same rights as above; without it the program
# runs, but finds no pendant.
rules=scripts/70-corvanto2-pendants.rules
installed=/etc/udev/rules.d/70-corvanto2-pendants.rules
if [ -d /etc/udev/rules.d ] && ! cmp -s "$rules" "$installed"; then
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
    echo "Installing the udev rule of the USB pendants: $installed"
    if "${as_root[@]}" install -m 0644 "$rules" "$installed"; then
      "${as_root[@]}" udevadm control --reload-rules 2>/dev/null || true
      "${as_root[@]}" udevadm trigger --subsystem-match=hidraw 2>/dev/null || true
    else
      echo "Could not install the udev rule; USB pendants can only be opened as root." >&2
    fi
  else
    echo "USB pendants need the udev rule $rules in $installed (install it as root)." >&2
  fi
fi
exec "$program" "$@"
