#!/usr/bin/env bash
# Measures the test command cold, as the developer's guide (docs/developer-guide.md)
# reports it: a clean clone of HEAD, ccache off, held to the given processors, the packages
# already installed.
#   scripts/cold-time.sh [--cpus 0,1] [--presets "release asan tsan"] [--build-only] [--keep]
# For each preset it times the build and the suite as scripts/test.sh runs them (wall time,
# and the processor time user+sys of all their processes, which a busy machine disturbs
# less), then prints the ten dearest compile units and link steps (.ninja_log) and the ten
# longest test entries. The clone is removed at the end unless --keep is given.
# The release tests, the end-to-end tests among them, run under /tmp/corvanto-e2e.lock, as on
# the shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."

cpus=0,1
presets="release asan tsan"
build_only=0
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus=$2; shift 2 ;;
    --presets) presets=$2; shift 2 ;;
    --build-only) build_only=1; shift ;;
    --keep) keep=1; shift ;;
    *) echo "unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
clone=$(mktemp -d /tmp/corvanto-cold.XXXXXX)
# Open to other users, as a checkout is: a test runs the program as nobody.
chmod 755 "$clone"
git clone -q --no-local "$PWD" "$clone"
git -C "$clone" checkout -q "$(git rev-parse HEAD)"
[ "$keep" = 1 ] || trap 'rm -rf "$clone"' EXIT
echo "clean clone of $(git rev-parse --short HEAD) in $clone, processors $cpus"

export CCACHE_DISABLE=1
summary=""
# Runs the command held to the processors; appends "<what>: wall, user+sys" to the summary.
timed() {
  local what=$1; shift
  local file
  file=$(mktemp)
  local status=""
  /usr/bin/time -f '%e %U %S' -o "$file" taskset -c "$cpus" "$@" || status=" (failed)"
  read -r wall user sys < <(tail -1 "$file")
  rm -f "$file"
  local line
  line=$(awk -v w="$wall" -v u="$user" -v s="$sys" -v what="$what" \
    'BEGIN { printf "%-16s %6.1f min wall, %6.1f min processor (user %.1f, sys %.1f)", what, w/60, (u+s)/60, u/60, s/60 }')$status
  echo "$line"
  summary+="$line"$'\n'
}

cd "$clone"
# As scripts/test.sh runs the tests (scripts/test-jobs.sh), on the processors given.
jobs=$(taskset -c "$cpus" scripts/test-jobs.sh)
for preset in $presets; do
  timed "$preset build" scripts/build.sh "$preset"
  if [ "$build_only" = 0 ]; then
    # In one run, as scripts/test.sh runs them; the release tests hold the e2e tests (one at
    # a time beside the rest, they share the network) and run under the shared lock.
    lock=()
    [ "$preset" = release ] && lock=(flock /tmp/corvanto-e2e.lock)
    timed "$preset tests" "${lock[@]}" ctest --preset "$preset" -j "$jobs" --output-on-failure -Q
  fi
  echo "-- $preset: dearest compile units and links (s)"
  # .ninja_log: start end mtime output hash, in ms; a clean build has each output once.
  awk 'NR > 1 { printf "%8.1f %s\n", ($2 - $1) / 1000, $4 }' "build/$preset/.ninja_log" | sort -rn | head -10 || true
  if [ "$build_only" = 0 ]; then
    echo "-- $preset: longest test entries (s)"
    awk '{ print $3, $1 }' "build/$preset/Testing/Temporary/CTestCostData.txt" 2>/dev/null | grep -E '^[0-9.]+ ' | sort -rn | head -10 || true
  fi
done
echo "== summary ($(git rev-parse --short HEAD), processors $cpus, $jobs test jobs)"
printf '%s' "$summary"
