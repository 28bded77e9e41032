#!/usr/bin/env bash
# Runs the release suite while the processors are kept busy, to find tests that pass only
# on a quiet machine:
#   scripts/stress-test.sh [--runs N] [--load N] [--no-build] [-- <ctest arguments>...]
# --runs N     run the suite N times in a row (default 1); every run is run to its end
# --load N     processes stress-ng keeps busy (default twice the processors, nproc)
# --no-build   take build/release as it is
# The ctest arguments pick the tests, e.g. `-- -LE e2e` or `-- -L gui -R config`; the suite
# runs as the test command runs it (`ctest --preset release`, as many at once as
# scripts/test-jobs.sh says). Each run's output is kept in
# build/release/stress/<start>/run-<n>.log; the summary names every test that
# failed and in which runs. The exit code is 0 only when every run was green.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1
load=$(( 2 * $(nproc) ))
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --) shift; break ;;
    *) echo "unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
if [ "$build" = 1 ]; then
  scripts/build.sh release
fi

out=build/release/stress/$(date +%Y%m%d-%H%M%S)-$$
mkdir -p "$out"
echo "the runs' output: $out"

# The load: busy loops at normal priority, as a parallel compile beside the suite would be.
stress-ng --cpu "$load" --cpu-method ackermann --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT
sleep 5

failed_runs=0
declare -A failures=()
for n in $(seq 1 "$runs"); do
  log=$out/run-$n.log
  start=$(date +%s)
  rc=0
  # Under the end-to-end tests' lock, as the test command runs the suite.
  flock /tmp/corvanto-e2e.lock ctest --preset release -j "$(scripts/test-jobs.sh)" "$@" >"$log" 2>&1 || rc=$?
  read -r load1 _ </proc/loadavg
  echo "run $n of $runs: $(( $(date +%s) - start )) s, load $load1, $(grep -aE 'tests passed|No tests were found' "$log" | tail -1)"
  if [ "$rc" -ne 0 ]; then
    failed_runs=$(( failed_runs + 1 ))
    # CTest's summary lists each failed entry as "<number> - <name> (<reason>)".
    while read -r name; do
      failures[$name]="${failures[$name]:-}${failures[$name]:+, }$n"
      echo "  failed: $name"
    done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(.*\)$/\1/p')
    # The tests that failed inside a whole executable's entry, as GoogleTest names them.
    grep -aoE '^\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/]+' "$log" | sort -u | sed 's/^/  in an executable: /' || true
  fi
done

echo "$(( runs - failed_runs )) of $runs runs green under a load of $load busy processes"
for name in "${!failures[@]}"; do
  echo "failed under load: $name (runs ${failures[$name]})"
done
[ "$failed_runs" -eq 0 ]
