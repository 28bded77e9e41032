#!/usr/bin/env bash
# Checks the Debian package as CI does (as root): lintian finds no error, the package
# installs with dpkg and grants the raw-socket right to the program's link helper alone, its
# program starts from its installed place under Xvfb to "Init() ok", and the package removes
# cleanly.
#   scripts/test-deb.sh [package]   (builds it with scripts/build-deb.sh when none is given)
# The program opens raw sockets on every card: run it under the shared lock of the
# end-to-end tests (flock /tmp/corvanto-e2e.lock scripts/test-deb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root: the package is installed and removed" >&2; exit 2; }
deb=${1:-$(scripts/build-deb.sh)}
dpkg-deb --contents "$deb" >/dev/null
if lintian --fail-on error "$deb"; then :; else echo "lintian reports errors" >&2; exit 1; fi

data=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  dpkg --purge corvanto2 >/dev/null 2>&1 || true
  rm -rf "$data"
}
trap cleanup EXIT
dpkg -i "$deb" >/dev/null
/usr/sbin/getcap /usr/lib/corvanto2/corvanto2-link | grep -q cap_net_raw ||
  { echo "no CAP_NET_RAW on the installed link helper" >&2; exit 1; }
[ -z "$(/usr/sbin/getcap /usr/bin/corvanto2)" ] || { echo "the installed program carries a capability" >&2; exit 1; }
[ -f /usr/lib/udev/rules.d/70-corvanto2-pendants.rules ] || { echo "no udev rule" >&2; exit 1; }
# The update accounts: root's and the group's alone; the open settings hold no password.
accounts=/etc/corvanto2/UpdateAccounts.txt
[ "$(stat -c '%a %U %G' "$accounts")" = "640 root corvanto2" ] ||
  { echo "update accounts: $(stat -c '%a %U %G' "$accounts"), not 640 root corvanto2" >&2; exit 1; }
if runuser -u nobody -- cat "$accounts" >/dev/null 2>&1; then echo "a user outside the group reads the accounts" >&2; exit 1; fi
runuser -u nobody -g corvanto2 -- grep -q '^ReleasePassword=.' "$accounts" ||
  { echo "the group cannot read the accounts" >&2; exit 1; }
if grep -qi 'password' /etc/corvanto2/UpdateSettings.txt; then echo "a password in UpdateSettings.txt" >&2; exit 1; fi

# A data folder of an earlier run that chose English, demo mode: no dialog at start.
mkdir -p "$data/macros" "$data/backup"
for f in VariableTable.txt ToolTable.txt MappingTable.txt; do : > "$data/$f"; done
# Every start writes the users' records: an empty Users.txt beside these tables is damage.
cp tests/data/users/earlier-run-Users.txt "$data/Users.txt"
printf 'doNotAnoy_01=1\r\ndoNotAnoy_02=1\r\n' > "$data/GuiSettings.txt"
printf 'Language=English\r\nDemoMode=1\r\n' > "$data/ParameterTable.txt"
xvfb=$PWD/cmake/run-under-xvfb.sh
(cd "$data" && CORVANTO_DATA="$data" exec "$xvfb" /usr/bin/corvanto2) 2>"$data/stderr" &
pid=$!
for _ in $(seq 1 120); do
  grep -q "Init() ok" "$data/log.txt" 2>/dev/null && break
  sleep 1
done
grep -q "Init() ok" "$data/log.txt" || { echo "the installed program did not start:"; cat "$data/stderr" "$data/log.txt"; exit 1; } >&2
# The program first (it closes as on a session's end), then its X server.
for child in $(pgrep -P "$pid" || true); do kill "$child" 2>/dev/null || true; done
for _ in $(seq 1 30); do [ -z "$(pgrep -P "$pid" || true)" ] && break; sleep 1; done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

dpkg --purge corvanto2 >/dev/null
[ ! -e /usr/bin/corvanto2 ] && [ ! -e /usr/lib/corvanto2 ] && [ ! -e /usr/share/corvanto2 ] && [ ! -e /etc/corvanto2 ] ||
  { echo "the package left files behind" >&2; exit 1; }
echo "package ok: $deb"
