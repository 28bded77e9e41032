#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts Corvanto2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
program=build/release/src/corvanto2
# The program reaches its hardware modules through raw sockets, which need CAP_NET_RAW.
# A new build drops the file's capability, so it is granted again when missing, with the
# same rights as the package installation.
if ! /usr/sbin/getcap "$program" | grep -q cap_net_raw; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" /usr/sbin/setcap cap_net_raw+ep "$program"
fi
exec "$program" "$@"
